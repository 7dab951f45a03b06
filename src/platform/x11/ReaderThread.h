#pragma once
// Reads the CLIPBOARD selection on a thread of its own, so that no owner, however
// slow or hostile, holds up the event loop: the main thread hands over what it
// knows of the current content (SelectionState), the thread asks the owner what
// is needed and hands the state back. A read has one overall deadline, whatever
// the owner does; a read that a clipboard change made pointless is called off,
// and its outcome is never handed back.
//
// What a read asks, on the owner's TARGETS, TIMESTAMP and text, and when it asks
// nothing, is told in X11Clipboard.h.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Clipboard.h"
#include "platform/x11/SelectionRequestor.h"

namespace tess {

// What is known of the clipboard's current content.
struct SelectionState {
  std::optional<SelectionRequestor::Offer> offer;  // the current owner's, once asked
  bool dirty = true;          // the content must be fetched
  Clipboard::Status status = Clipboard::Status::Ok;
  QString text;               // the content, when status is Ok
  int fetchCount = 0;         // how many times the content was fetched
  QByteArray stamp;           // the owner's TIMESTAMP asked before the last fetch
  QByteArray newStamp;        // the differing stamp that made the fetch under way
  bool trustStamp = true;     // false once the owner's stamp proved of no use
  bool ownerHung = false;     // the owner let a read run out; true until a change
  bool noServer = false;      // no connection of our own: Qt's clipboard must do
  QByteArray secretKey;       // digests a secret's text (SeenSecrets); none: not read
  QByteArray secretDigest;    // when status is Secret: its text's digest, if it could be read
};

class ReaderThread {
 public:
  // Connects (on the calling thread, the GUI one) and starts the thread.
  explicit ReaderThread(QByteArray displayName);
  // Calls off the read under way and waits for the thread (a moment).
  ~ReaderThread();
  ReaderThread(const ReaderThread&) = delete;
  ReaderThread& operator=(const ReaderThread&) = delete;

  // Starts a read of state with tag (the caller's count of changes). A read
  // still running is called off first (its outcome is dropped).
  void Start(const SelectionState& state, uint64_t tag);
  // Waits up to waitMs for the read of that tag; true with its outcome.
  [[nodiscard]] bool Take(int waitMs, uint64_t tag, SelectionState& state);
  // Calls off the read under way, if any.
  void CallOff();

 private:
  void Run();

  SelectionRequestor requestor_;  // the thread's only
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::optional<std::pair<SelectionState, uint64_t>> job_;     // waiting for the thread
  std::optional<std::pair<SelectionState, uint64_t>> result_;  // the last read's outcome
  bool stop_ = false;
  bool busy_ = false;  // the thread uses requestor_: from taking a job to the end of its read
  std::atomic<bool> cancel_{false};
  std::atomic<bool> quit_{false};  // the object is going: not even an open answer is waited for
  std::thread thread_;  // started once the connection is made
};

}  // namespace tess
