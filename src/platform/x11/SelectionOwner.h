#pragma once
// The program's own side of the X11 clipboard: owns CLIPBOARD with a text and
// serves it to every program that asks, owns CLIPBOARD_MANAGER so that a program
// quitting with the clipboard can hand its content over first, and reports when
// the clipboard's owner goes away. It talks to the X server over a connection of
// its own, whose events are handled from the event loop, so serving a big text
// never holds up the window: texts over a few hundred KiB go out in pieces
// (INCR), one piece each time the reader has taken the last, with a transfer
// state per reader, bounds on how many run at once (in all, and for one
// program) and on how long a reader may stall. Events are handled a batch at
// a time, so a crowd of readers never keeps the event loop from the window.
// Requests that name a window of our own connection are refused: the window
// that gives us server times must keep its events whatever a requestor does.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/x11/XConnection.h"

struct xcb_selection_request_event_t;
class QSocketNotifier;
class QTimer;

namespace tess {

class SelectionOwner : public QObject {
  Q_OBJECT
 public:
  // displayName as for XOpenDisplay; empty for $DISPLAY. Connects at once; see Connected().
  explicit SelectionOwner(const QByteArray& displayName, QObject* parent = nullptr);
  ~SelectionOwner() override;
  SelectionOwner(const SelectionOwner&) = delete;
  SelectionOwner& operator=(const SelectionOwner&) = delete;

  bool Connected() const;

  // Takes CLIPBOARD with text; false when no connection or the server would not give it.
  [[nodiscard]] bool Own(const QString& text);
  // Takes CLIPBOARD with text for the owner that went away last (OwnerGone),
  // only while no one has taken it since: false when someone holds it now or
  // took it after that owner went, even in the moment between the two.
  [[nodiscard]] bool PutBack(const QString& text);
  // Sets CLIPBOARD's owner to none, whoever holds it.
  [[nodiscard]] bool Clear();
  bool Owns() const { return owns_; }
  const QString& Text() const { return text_; }

  // Handles every event the server sent before this call, so what the owner
  // reported (Owns(), the signals) is up to date with it.
  void Sync();

  enum class Manager { Taken, HeldByOther, Failed };
  // Becomes the clipboard manager, unless another program is.
  Manager TakeManager();
  void ReleaseManager();
  // Whether another program holds CLIPBOARD_MANAGER now.
  bool ManagerHeldByOther();
  // The answer to SaveRequested(id): saved says the text is taken over. False
  // when that hand-over is no longer waiting (answered for want of time, or
  // replaced by a newer one from the clipboard's owner): nothing was sent.
  [[nodiscard]] bool AnswerSave(uint64_t id, bool saved);

  // Pieces a big text goes out in, and from which size on it does.
  static constexpr int kIncrPieceBytes = 64 << 10;
  static constexpr int kIncrFromBytes = 256 << 10;
  // Transfers in pieces running at once: in all, and for one program (X
  // client). They share the text's bytes, so a place costs next to nothing;
  // the bound in all is the X server's default number of clients.
  static constexpr int kMaxTransfers = 256;
  static constexpr int kMaxTransfersPerClient = 4;
  // How long a transfer may wait for its reader.
  static constexpr int kStalledTransferMs = 10000;
  // How long a program quitting is kept waiting for the answer to its hand-over.
  static constexpr int kSaveAnswerMs = 4000;

 signals:
  // Another program took CLIPBOARD, or it was emptied on purpose.
  void OwnerChanged();
  // CLIPBOARD's owner went away (its window or connection ended) without handing over.
  void OwnerGone();
  // The owner of CLIPBOARD is quitting and asks us to take its content first;
  // answer with AnswerSave(id, ...) while it waits. Only the program that owns
  // CLIPBOARD when it asks is heard; a newer request from the owner replaces
  // one still waiting, which is answered "not saved".
  void SaveRequested(uint64_t id);

 private:
  struct Transfer {
    uint32_t requestor = 0;
    uint32_t property = 0;
    uint32_t type = 0;
    QByteArray bytes;  // shared with the text owned when it started
    qsizetype sent = 0;
    int64_t lastMs = 0;
  };
  struct PendingSave {
    uint64_t id = 0;
    uint32_t requestor = 0;
    uint32_t selection = 0;
    uint32_t target = 0;
    uint32_t property = 0;
    uint32_t time = 0;
  };
  using EventPtr = XConnection::Event;

  bool Connect();
  void DropText();
  // A current server time, from a property change on our own window.
  uint32_t ServerTime();
  uint32_t OwnerOf(uint32_t selection);
  // The X client a window belongs to: its id without the part a client picks.
  uint32_t ClientOf(uint32_t window) const { return window & ~resourceMask_; }
  // Takes CLIPBOARD as of time; false when the server would not give it.
  bool OwnAt(const QString& text, uint32_t time);
  // queued: what xcb has read already, but requests for pieces; otherwise a batch.
  void Dispatch(bool queued = false);
  // Events xcb read into its queue during a round trip do not wake the socket notifier.
  void DispatchSoon();
  void Handle(const void* event);
  // The text in the form a target asks for, encoded once per text.
  const QByteArray& Encoded(uint32_t target);
  void HandleRequest(const xcb_selection_request_event_t& request);
  void HandleSelectionNotice(const void* event);
  bool ServeClipboard(const xcb_selection_request_event_t& request, uint32_t property);
  bool ServeManager(const xcb_selection_request_event_t& request, uint32_t property);
  bool SendBytes(uint32_t requestor, uint32_t property, uint32_t type, const QByteArray& bytes);
  bool StartTransfer(uint32_t requestor, uint32_t property, uint32_t type, const QByteArray& bytes);
  void Advance(uint32_t window, uint32_t property);
  void EndTransfer(size_t index);
  // The reader's window is gone: its transfers end, with nothing to send.
  void ForgetReader(uint32_t window);
  void DropStalled();
  void Notify(uint32_t requestor, uint32_t selection, uint32_t target, uint32_t property, uint32_t time);
  void Flush();

  XConnection x_;
  QSocketNotifier* notifier_ = nullptr;
  QTimer* stallTimer_ = nullptr;
  QTimer* saveTimer_ = nullptr;
  uint32_t window_ = 0;
  uint32_t root_ = 0;
  uint32_t resourceMask_ = 0;  // the bits of a resource id that a client picks
  uint8_t xfixesEvent_ = 0;  // first event code of XFixes; 0 when the server has none
  bool dispatching_ = false;
  bool dispatchQueued_ = false;
  std::deque<EventPtr> stashed_;  // taken aside while waiting for a time stamp

  uint32_t clipboard_ = 0, manager_atom_ = 0, targets_ = 0, timestamp_ = 0,
           saveTargets_ = 0, incr_ = 0, utf8String_ = 0, text_atom_ = 0, textPlain_ = 0,
           textPlainUtf8_ = 0, stampProperty_ = 0, null_ = 0, managerMessage_ = 0;

  qsizetype incrFrom_ = kIncrFromBytes;  // lowered where the server takes smaller requests
  bool owns_ = false;
  uint32_t ownTime_ = 0;
  uint32_t goneTime_ = 0;  // when the last owner went away without handing over; 0 for none
  QString text_;
  QByteArray utf8_, latin1_;  // encoded at the first request for each
  bool manager_ = false;
  uint32_t managerTime_ = 0;
  std::vector<Transfer> transfers_;
  std::vector<PendingSave> saves_;  // at most one
  uint64_t nextSaveId_ = 1;
};

}  // namespace tess
