#include "platform/x11/SelectionReader.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "log/Log.h"
#include "platform/SeenSecrets.h"

namespace tess {

namespace {

// Everything one read asks of the owner must be done by then (progress buys a
// big text more: SelectionText).
constexpr int64_t kReadDeadlineMs = 10000;
// An owner slower than this to give four bytes is not asked at every poll.
constexpr qint64 kSlowStampMs = 500;

class Read {
 public:
  Read(SelectionText& selection, SelectionState& state) : selection_(selection), s_(state) {}

  void Run() {
    if (!s_.dirty) CheckStamp();
    if (s_.dirty && !s_.ownerHung) Fetch();
  }

 private:
  // A stamp that differs from the one before the last fetch marks the content dirty.
  void CheckStamp() {
    if (!s_.trustStamp) return;
    const QByteArray stamp = AskStamp();
    if (stamp.isEmpty() || stamp == s_.stamp) return;
    s_.dirty = true;
    s_.newStamp = stamp;
  }

  // What the owner offers, asked once per content; nullopt when it did not say.
  std::optional<SelectionText::Offer> AskOffer() {
    if (s_.offer) return s_.offer;
    SelectionText::Offer offer;
    const SelectionText::Outcome outcome = selection_.Offered(offer);
    if (outcome == SelectionText::Outcome::Text) s_.offer = offer;
    return s_.offer;
  }

  // The owner's TIMESTAMP answer; empty when it has none or answers too slowly.
  QByteArray AskStamp() {
    if (!s_.trustStamp) return {};
    const std::optional<SelectionText::Offer> offer = AskOffer();
    // No answer from an owner that holds the selection: it let the ask run
    // out, and asking it for the content too would wait as long again.
    if (!offer && OwnerOrUnknown()) s_.ownerHung = true;
    if (!offer || !offer->stamp) return {};
    QElapsedTimer timer;
    timer.start();
    QByteArray stamp;
    static_cast<void>(selection_.ReadStamp(stamp));
    if (timer.elapsed() > kSlowStampMs) {
      s_.trustStamp = false;
      return {};
    }
    return stamp;
  }

  void Fetch() {
    s_.dirty = false;
    ++s_.fetchCount;
    // Asked before the content: a copy made between the two is then seen at the next read.
    s_.stamp = AskStamp();
    if (s_.ownerHung) {
      s_.dirty = true;
      return;
    }
    // A stamp that moves between two asks in a row says nothing about the content.
    if (!s_.newStamp.isEmpty() && s_.stamp != s_.newStamp) s_.trustStamp = false;
    s_.newStamp.clear();
    FetchContent();
  }

  void FetchContent() {
    const std::optional<SelectionText::Offer> offer = AskOffer();
    if (!offer && OwnerOrUnknown()) return Failed();
    if (offer && offer->secret) {
      s_.status = Clipboard::Status::Secret;
      s_.text.clear();
      s_.secretDigest = SecretDigest(*offer);
      return;
    }
    QString text;
    // Only an offered text counts; a picture alone reads as the empty text.
    if (offer && offer->text) {
      switch (selection_.ReadText(*offer, text)) {
        case SelectionText::Outcome::Text:
        case SelectionText::Outcome::Refused:  // the owner said no, or went: Qt reads ""
          break;
        case SelectionText::Outcome::TimedOut:
          return Failed();
        case SelectionText::Outcome::TooBig:
          qCWarning(lcClipboard) << "the clipboard's text is over" << (kLargestTextBytes >> 20)
                                 << "MiB: not read, not stored";
          return Failed();
      }
    }
    s_.status = Clipboard::Status::Ok;
    s_.text = std::move(text);
    // An empty result is not kept: reading it again costs next to nothing.
    if (s_.text.isEmpty()) s_.dirty = true;
  }

  // No answer could also mean no owner; a connection that broke tells nothing.
  bool OwnerOrUnknown() { return !selection_.Connected() || selection_.HasOwner(); }

  // A secret's text is read only to be digested here, on the reading thread,
  // and dropped at once: its digest knows it again should another owner offer
  // it without the mark. Empty when it cannot be read.
  QByteArray SecretDigest(const SelectionText::Offer& offer) {
    if (!offer.text || s_.secretKey.isEmpty()) return {};
    QString text;
    if (selection_.ReadText(offer, text) != SelectionText::Outcome::Text) return {};
    return text.isEmpty() ? QByteArray() : SeenSecrets::Digest(s_.secretKey, text);
  }

  // The owner did not give a whole answer in time. That is a failed read, not
  // an empty clipboard; the owner is asked again only once the clipboard
  // changes, as each ask would run as long again.
  void Failed() {
    s_.status = Clipboard::Status::Failed;
    s_.text.clear();
    s_.dirty = true;
    s_.ownerHung = true;
  }

  SelectionText& selection_;
  SelectionState& s_;
};

}  // namespace

SelectionReader::SelectionReader(QByteArray displayName) : selection_(std::move(displayName)) {
  // Made here, on the GUI thread (see SelectionText); a failure is told at the first read.
  static_cast<void>(selection_.Connect());
  thread_ = std::thread([this] { Run(); });
}

SelectionReader::~SelectionReader() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    cancel_ = true;
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void SelectionReader::Start(const SelectionState& state, uint64_t generation) {
  {
    const std::lock_guard lock(mutex_);
    cancel_ = true;  // the read under way, if any; the thread clears it for the next
    result_.reset();
    // A connection that broke is made anew here, on the GUI thread, while the
    // thread leaves the object alone. One busy with an earlier read meets the
    // broken connection and fails this read; the next one reconnects.
    if (!busy_ && !selection_.Connected() && !selection_.Connect()) {
      SelectionState none = state;
      none.noServer = true;
      result_.emplace(std::move(none), generation);
      job_.reset();
      done_.notify_all();
      return;
    }
    job_.emplace(state, generation);
  }
  wake_.notify_all();
}

bool SelectionReader::Take(int waitMs, uint64_t generation, SelectionState& state) {
  std::unique_lock lock(mutex_);
  const bool ready = done_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return result_ && result_->second == generation;
  });
  if (!ready) return false;
  state = std::move(result_->first);
  result_.reset();
  return true;
}

void SelectionReader::CallOff() {
  const std::lock_guard lock(mutex_);
  cancel_ = true;
  job_.reset();
  result_.reset();
}

void SelectionReader::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || job_; });
    if (stop_) return;
    auto [state, generation] = std::move(*job_);
    job_.reset();
    cancel_ = false;
    busy_ = true;
    lock.unlock();
    const bool began = selection_.Begin(QDeadlineTimer::current().deadline() + kReadDeadlineMs, &cancel_);
    if (began) {
      Read(selection_, state).Run();
    } else {
      // The connection broke after the read was asked for: failed, and asked
      // again at the next poll, when Start makes a new connection.
      state.status = Clipboard::Status::Failed;
      state.dirty = true;
    }
    lock.lock();
    // A read called off meanwhile is dropped; so is one that a newer job replaced.
    if (!cancel_ && !job_) {
      result_.emplace(std::move(state), generation);
      done_.notify_all();
    }
    if (began) {
      // Its outcome handed over, the read lets an answer it left open finish.
      lock.unlock();
      selection_.End(&quit_);
      lock.lock();
    }
    busy_ = false;
  }
}

}  // namespace tess
