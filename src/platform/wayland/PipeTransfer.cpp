#include "platform/wayland/PipeTransfer.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tess {

namespace {

// Bytes read or written at a time: a pipe's own buffer is 64 KiB.
constexpr int kChunk = 64 * 1024;
// Bytes read by one Drain at most.
constexpr qsizetype kDrainBytes = qsizetype{4} << 20;

void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

PipeReader::PipeReader(int fd, Encoding encoding, int stallMs, int totalMs, qsizetype largestBytes)
    : fd_(fd), encoding_(encoding), largestBytes_(largestBytes), stallMs_(stallMs), stall_(stallMs), total_(totalMs) {
  SetNonBlocking(fd_);
}

PipeReader::~PipeReader() {
  if (fd_ >= 0) ::close(fd_);
}

PipeReader::State PipeReader::Drain() {
  if (state_ != State::Reading) return state_;
  char buffer[kChunk];
  for (qsizetype drained = 0; drained < kDrainBytes;) {
    const ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got > 0) {
      drained += got;
      bytes_ += got;
      if (bytes_ > largestBytes_) {
        Fail(State::TooBig);
        return state_;
      }
      if (encoding_ == Encoding::Utf8)
        utf8_.Add(buffer, static_cast<int>(got));
      else
        latin1_.append(QLatin1StringView(buffer, got));
      last_ = buffer[got - 1];
      stall_.setRemainingTime(stallMs_);
      continue;
    }
    if (got == 0) {
      state_ = State::Ended;
      ::close(fd_);
      fd_ = -1;
      return state_;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) Fail(State::Failed);
    break;
  }
  if (state_ == State::Reading && (stall_.hasExpired() || total_.hasExpired())) Fail(State::Failed);
  return state_;
}

void PipeReader::Fail(State why) {
  state_ = why;
  utf8_.Finish();
  latin1_.clear();
  ::close(fd_);
  fd_ = -1;
}

QString PipeReader::Take() {
  if (state_ != State::Ended) return QString();
  QString text = encoding_ == Encoding::Utf8 ? utf8_.Finish() : std::exchange(latin1_, QString());
  // Some owners end a string with a NUL, which is no part of the text.
  if (last_ == '\0') text.chop(1);
  return text;
}

PipeWriter::PipeWriter(int fd, QByteArray bytes, int stallMs, QObject* parent)
    : QObject(parent), fd_(fd), bytes_(std::move(bytes)) {
  SetNonBlocking(fd_);
  stall_.setSingleShot(true);
  stall_.setInterval(stallMs);
  connect(&stall_, &QTimer::timeout, this, &PipeWriter::Finish);
  Write();
}

PipeWriter::~PipeWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void PipeWriter::Write() {
  while (written_ < bytes_.size()) {
    const qsizetype left = bytes_.size() - written_;
    const ssize_t put = ::write(fd_, bytes_.constData() + written_, static_cast<size_t>(std::min<qsizetype>(left, kChunk)));
    if (put > 0) {
      written_ += put;
      stall_.start();
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno == EAGAIN) {
      // The reader has not taken the last piece yet: wait for room in the pipe.
      if (notifier_ == nullptr) {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
        connect(notifier_, &QSocketNotifier::activated, this, &PipeWriter::Write);
      }
      if (!stall_.isActive()) stall_.start();
      return;
    }
    break;  // the reader closed its end (EPIPE) or the pipe failed
  }
  Finish();
}

void PipeWriter::Finish() {
  if (notifier_ != nullptr) notifier_->setEnabled(false);
  stall_.stop();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  deleteLater();
}

}  // namespace tess
