#pragma once
// The desktop clipboard (CLIPBOARD selection, never PRIMARY) through QClipboard.
//
// Reading an X11 selection copies the whole content from its owner, so reading it
// on every poll would cost as much as the clipboard is large. The text read is kept
// and fetched again only after the clipboard reports a change (Qt follows the owner
// through XFixes) or after our own put or clear. Only a text or a secret mark is
// kept: an empty result is read again each time, which costs one small request.
// X11 has no "held open" state, so Busy is never returned; an owner that does not
// answer in time gives Failed.

#include <QPointer>
#include <QString>

#include "platform/Clipboard.h"

class QClipboard;

namespace tess {

class X11Clipboard : public Clipboard {
  Q_OBJECT
 public:
  // Uses the application's clipboard; needs a QGuiApplication. Without one, every
  // operation reports Failed.
  explicit X11Clipboard(QObject* parent = nullptr);

  Status ReadText(QString& text) override;
  Status PutText(const QString& text) override;
  Status Clear() override;

  // How many times the content was actually fetched from the clipboard.
  int FetchCount() const { return fetchCount_; }

 private:
  void Fetch();
  bool SelectionHasOwner();

  QPointer<QClipboard> clipboard_;
  bool dirty_ = true;
  Status status_ = Status::Ok;
  QString text_;
  int fetchCount_ = 0;
  quint32 clipboardAtom_ = 0;  // looked up once
};

}  // namespace tess
