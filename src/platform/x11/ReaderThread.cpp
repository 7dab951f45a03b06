#include "platform/x11/ReaderThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include "log/Log.h"
#include "platform/SeenSecrets.h"

namespace tess {

namespace {

// Everything one read asks of the owner must be done by then (progress buys a
// big text more: SelectionRequestor).
constexpr int64_t kReadDeadlineMs = 10000;
// An owner slower than this to give four bytes is not asked at every poll.
constexpr qint64 kSlowStampMs = 500;

// One read: asks the owner what the state lacks (its stamp, what it offers, the
// content) and writes the answers into the state.
class ReadJob {
 public:
  ReadJob(SelectionRequestor& requestor, SelectionState& state) : requestor_(requestor), state_(state) {}

  void Run() {
    if (!state_.dirty) CheckStamp();
    if (state_.dirty && !state_.ownerHung) Fetch();
  }

 private:
  // A stamp that differs from the one before the last fetch marks the content dirty.
  void CheckStamp() {
    if (!state_.trustStamp) return;
    const QByteArray stamp = AskStamp();
    if (stamp.isEmpty() || stamp == state_.stamp) return;
    state_.dirty = true;
    state_.newStamp = stamp;
  }

  // What the owner offers, asked once per content; nullopt when it did not say.
  std::optional<SelectionRequestor::Offer> AskOffer() {
    if (state_.offer) return state_.offer;
    SelectionRequestor::Offer offer;
    const SelectionRequestor::Outcome outcome = requestor_.Offered(offer);
    if (outcome == SelectionRequestor::Outcome::Done) state_.offer = offer;
    return state_.offer;
  }

  // The owner's TIMESTAMP answer; empty when it has none or answers too slowly.
  QByteArray AskStamp() {
    if (!state_.trustStamp) return {};
    const std::optional<SelectionRequestor::Offer> offer = AskOffer();
    // No answer from an owner that holds the selection: it let the ask run
    // out, and asking it for the content too would wait as long again.
    if (!offer && OwnerOrUnknown()) state_.ownerHung = true;
    if (!offer || !offer->stamp) return {};
    QElapsedTimer timer;
    timer.start();
    QByteArray stamp;
    static_cast<void>(requestor_.ReadStamp(stamp));
    if (timer.elapsed() > kSlowStampMs) {
      state_.trustStamp = false;
      return {};
    }
    return stamp;
  }

  void Fetch() {
    state_.dirty = false;
    ++state_.fetchCount;
    // Asked before the content: a copy made between the two is then seen at the next read.
    state_.stamp = AskStamp();
    if (state_.ownerHung) {
      state_.dirty = true;
      return;
    }
    // A stamp that moves between two asks in a row says nothing about the content.
    if (!state_.newStamp.isEmpty() && state_.stamp != state_.newStamp) state_.trustStamp = false;
    state_.newStamp.clear();
    FetchContent();
  }

  void FetchContent() {
    const std::optional<SelectionRequestor::Offer> offer = AskOffer();
    if (!offer && OwnerOrUnknown()) return Failed();
    if (offer && offer->secret) {
      state_.status = Clipboard::Status::Secret;
      state_.text.clear();
      state_.secretDigest = SecretDigest(*offer);
      return;
    }
    QString text;
    // Only an offered text counts; a picture alone reads as the empty text.
    if (offer && offer->text) {
      switch (requestor_.ReadText(*offer, text)) {
        case SelectionRequestor::Outcome::Done:
        case SelectionRequestor::Outcome::Refused:  // the owner said no, or went: Qt reads ""
          break;
        case SelectionRequestor::Outcome::TimedOut:
          return Failed();
        case SelectionRequestor::Outcome::TooBig:
          qCWarning(lcClipboard) << "the clipboard's text is over" << (kLargestTextBytes >> 20)
                                 << "MiB: not read, not stored";
          return Failed();
      }
    }
    state_.status = Clipboard::Status::Ok;
    state_.text = std::move(text);
    // An empty result is not kept: reading it again costs next to nothing.
    if (state_.text.isEmpty()) state_.dirty = true;
  }

  // No answer could also mean no owner; a connection that broke tells nothing.
  bool OwnerOrUnknown() { return !requestor_.Connected() || requestor_.HasOwner(); }

  // A secret's text is read only to be digested here, on the reading thread,
  // and dropped at once: its digest knows it again should another owner offer
  // it without the mark. Empty when it cannot be read.
  QByteArray SecretDigest(const SelectionRequestor::Offer& offer) {
    if (!offer.text || state_.secretKey.isEmpty()) return {};
    QString text;
    if (requestor_.ReadText(offer, text) != SelectionRequestor::Outcome::Done) return {};
    return text.isEmpty() ? QByteArray() : SeenSecrets::Digest(state_.secretKey, text);
  }

  // The owner did not give a whole answer in time. That is a failed read, not
  // an empty clipboard; the owner is asked again only once the clipboard
  // changes, as each ask would run as long again.
  void Failed() {
    state_.status = Clipboard::Status::Failed;
    state_.text.clear();
    state_.dirty = true;
    state_.ownerHung = true;
  }

  SelectionRequestor& requestor_;
  SelectionState& state_;
};

}  // namespace

ReaderThread::ReaderThread(QByteArray displayName) : requestor_(std::move(displayName)) {
  // Made here, on the GUI thread (see SelectionRequestor); a failure is told at the first read.
  static_cast<void>(requestor_.Connect());
  thread_ = std::thread([this] { Run(); });
}

ReaderThread::~ReaderThread() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
    cancel_ = true;
    quit_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ReaderThread::Start(const SelectionState& state, uint64_t tag) {
  {
    const std::lock_guard lock(mutex_);
    cancel_ = true;  // the read under way, if any; the thread clears it for the next
    result_.reset();
    // A connection that broke is made anew here, on the GUI thread, while the
    // thread leaves the object alone. One busy with an earlier read meets the
    // broken connection and fails this read; the next one reconnects.
    if (!busy_ && !requestor_.Connected() && !requestor_.Connect()) {
      SelectionState none = state;
      none.noServer = true;
      result_.emplace(std::move(none), tag);
      job_.reset();
      done_.notify_all();
      return;
    }
    job_.emplace(state, tag);
  }
  wake_.notify_all();
}

bool ReaderThread::Take(int waitMs, uint64_t tag, SelectionState& state) {
  std::unique_lock lock(mutex_);
  const bool ready = done_.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
    return result_ && result_->second == tag;
  });
  if (!ready) return false;
  state = std::move(result_->first);
  result_.reset();
  return true;
}

void ReaderThread::CallOff() {
  const std::lock_guard lock(mutex_);
  cancel_ = true;
  job_.reset();
  result_.reset();
}

void ReaderThread::Run() {
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [this] { return stop_ || job_; });
    if (stop_) return;
    auto [state, tag] = std::move(*job_);
    job_.reset();
    cancel_ = false;
    busy_ = true;
    lock.unlock();
    const bool began = requestor_.Begin(QDeadlineTimer::current().deadline() + kReadDeadlineMs, &cancel_);
    if (began) {
      ReadJob(requestor_, state).Run();
    } else {
      // The connection broke after the read was asked for: failed, and asked
      // again at the next poll, when Start makes a new connection.
      state.status = Clipboard::Status::Failed;
      state.dirty = true;
    }
    lock.lock();
    // A read called off meanwhile is dropped; so is one that a newer job replaced.
    if (!cancel_ && !job_) {
      result_.emplace(std::move(state), tag);
      done_.notify_all();
    }
    if (began) {
      // Its outcome handed over, the read lets an answer it left open finish.
      lock.unlock();
      requestor_.End(&quit_);
      lock.lock();
    }
    busy_ = false;
  }
}

}  // namespace tess
