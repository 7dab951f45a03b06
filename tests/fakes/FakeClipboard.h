#pragma once
// A clipboard held in memory. Tests queue the statuses the next attempts report
// (for example Busy, Busy, Ok for a clipboard another program holds open) and
// count every attempt.

#include <deque>

#include <QString>
#include <QStringList>

#include "platform/Clipboard.h"

namespace tess::fake {

class FakeClipboard : public Clipboard {
 public:
  using Clipboard::Clipboard;

  // The content. A secret text reads as Secret and leaves the caller's text alone.
  QString text;
  bool secret = false;
  // Reported by the next attempts, one each, before the operation itself runs;
  // an Ok taken from here lets the attempt go ahead. Empty: every attempt works.
  std::deque<Status> nextStatuses;

  int reads = 0;   // attempts, including those answered from nextStatuses
  int puts = 0;
  int clears = 0;
  QStringList putTexts;  // every text actually put, in order

  Status ReadText(QString& out) override {
    ++reads;
    if (const Status status = TakeNextStatus(); status != Status::Ok) return status;
    if (secret) return Status::Secret;
    out = text;
    return Status::Ok;
  }

  Status PutText(const QString& in) override {
    ++puts;
    if (const Status status = TakeNextStatus(); status != Status::Ok) return status;
    text = in;
    secret = false;
    putTexts.append(in);
    return Status::Ok;
  }

  Status Clear() override {
    ++clears;
    if (const Status status = TakeNextStatus(); status != Status::Ok) return status;
    text.clear();
    secret = false;
    return Status::Ok;
  }

  // What another program does: replace the content.
  void SetExternal(const QString& newText, bool isSecret = false) {
    text = newText;
    secret = isSecret;
  }

 private:
  Status TakeNextStatus() {
    if (nextStatuses.empty()) return Status::Ok;
    const Status status = nextStatuses.front();
    nextStatuses.pop_front();
    return status;
  }
};

}  // namespace tess::fake
