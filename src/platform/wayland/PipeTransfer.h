#pragma once
// The two ends of a clipboard transfer on Wayland, where the owner writes the
// content into a pipe that the reader gave it.
//
// PipeReader reads another program's content into one text as it arrives,
// without ever blocking: the caller lets it wait a few milliseconds at a time
// and pumps the program's events in between. PipeWriter serves our own content
// from the event loop, as fast as the reader takes it.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include "platform/Utf8Pieces.h"

class QSocketNotifier;

namespace tess {

class PipeReader {
 public:
  enum class Encoding { Utf8, Latin1 };
  enum class State {
    Reading,  // the owner has not finished
    Ended,    // the owner closed its end: the text is whole unless the owner died
    Failed,   // too slow, or the pipe failed: what was read is thrown away
    TooBig,   // more than largestBytes came: what was read is thrown away
  };
  // Takes the read end of the pipe. stallMs bounds the wait for each piece,
  // totalMs the whole transfer, largestBytes its size.
  PipeReader(int fd, Encoding encoding, int stallMs, int totalMs, qsizetype largestBytes);
  ~PipeReader();
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;

  int Fd() const { return fd_; }
  // Reads what the pipe holds now, up to a few MiB, so that a writer that
  // never pauses does not hold up the caller; then checks the bounds.
  State Drain();
  State state() const { return state_; }
  // The text once Ended; the reader is empty afterwards.
  QString Take();

 private:
  void Fail(State why);

  int fd_;
  Encoding encoding_;
  State state_ = State::Reading;
  Utf8Pieces utf8_;
  QString latin1_;
  char last_ = 1;  // the last byte read: a trailing NUL is dropped
  qsizetype bytes_ = 0;
  qsizetype largestBytes_;
  int stallMs_;
  QDeadlineTimer stall_;
  QDeadlineTimer total_;
};

class PipeWriter : public QObject {
  Q_OBJECT
 public:
  // Takes the write end of the pipe and starts writing; deletes itself when the
  // content is written, the reader went away or stopped reading for stallMs.
  PipeWriter(int fd, QByteArray bytes, int stallMs, QObject* parent);
  ~PipeWriter() override;

 private:
  void Write();
  void Finish();

  int fd_;
  QByteArray bytes_;
  qsizetype written_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  QTimer stall_;
};

}  // namespace tess
