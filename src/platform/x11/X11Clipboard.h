#pragma once
// The desktop clipboard (CLIPBOARD selection, never PRIMARY).
//
// Another program's clipboard is read over a connection of our own, on a thread
// of our own (ReaderThread): an owner that answers slowly, by halves or never
// cannot hold up the event loop. ReadText waits a moment for the read it starts;
// a read that takes longer goes on behind, ReadText gives Failed meanwhile (the
// caller keeps its previous value), and a later ReadText takes its outcome. A
// read that does not finish within its deadline is a failure, never an empty
// text. A content Qt holds (a text copied in our own window) is read through Qt.
//
// The program's own texts (a recall, a text kept when its owner quit) are
// served by SelectionOwner over a connection of its own; reading them back
// costs no transfer. See Clipboard::SetKeeping for when a text is kept.
//
// Reading an X11 selection copies the whole content from its owner, so reading it
// on every poll would cost as much as the clipboard is large. The text read is kept
// and fetched again only after the clipboard reports a change (Qt follows the owner
// through XFixes) or after our own put or clear. Only a text or a secret mark is
// kept: an empty result is read again each time, which costs one small request.
//
// An owner may also change its content without taking the selection again, so no
// change is reported: the XWayland bridge of a Wayland compositor keeps one owner
// window for every text a Wayland program copies. Each read therefore also asks the
// owner for its TIMESTAMP target (four bytes, which ICCCM owners keep for as long as
// they hold one content) and fetches again when it differs from the one asked
// before the last fetch. The owner is asked no more, until the next reported
// change, when its stamp is not stable (two asks in a row differ, so every poll
// would turn into a full read) or when it is slow to answer.
// X11 has no "held open" state, so Busy is never returned; an owner that does not
// answer in time gives Failed, and is not asked again until the clipboard reports
// a change.

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Clipboard.h"
#include "platform/ClipboardKeeper.h"
#include "platform/x11/ReaderThread.h"

class QClipboard;
class QTimer;

namespace tess {

class SelectionOwner;

class X11Clipboard : public Clipboard {
  Q_OBJECT
 public:
  // Uses the application's clipboard; needs a QGuiApplication. Without one, every
  // operation reports Failed.
  explicit X11Clipboard(QObject* parent = nullptr);
  ~X11Clipboard() override;

  Status ReadText(QString& text) override;
  Status PutText(const QString& text) override;
  Status Clear() override;
  void SetKeeping(bool on) override;
  void Keep(const QString& text) override;

  // How many times the content was actually fetched from the clipboard.
  int FetchCount() const { return state_.fetchCount; }

 private:
  // The content changed (another owner, or our own put or clear): what was
  // known of it goes, and a read under way is called off.
  void Changed();
  // Our own content, or no connection of our own: through Qt.
  Status ReadThroughQt(QString& text);
  Status Current(QString& text) const;
  // A read has ended: its outcome becomes what is known.
  void Took(SelectionState&& read);
  // The owner quitting asks us to take its text over (request id): read it
  // afresh, then answer, then own the clipboard with it.
  // A secret read is remembered; a text once read as a secret reads as one again.
  void TellSecret();
  // Puts back the text of an owner that quit without handing it over, unless
  // another program has taken the clipboard since.
  void PutBack(const QString& text);
  void PutBackLate();
  void TakeOver(uint64_t id);
  void TakeOverStep();
  void FinishTakeOver();

  QPointer<QClipboard> clipboard_;
  std::unique_ptr<ReaderThread> reader_;  // null when not on X11
  SelectionState state_;
  uint64_t changes_ = 0;     // counts the clipboard's changes; tags the read started for the current one
  bool reading_ = false;     // a read of this generation is under way
  std::unique_ptr<SelectionOwner> owner_;  // null when not on X11
  ClipboardKeeper keeper_;
  uint64_t ownerCountAtRead_ = 0;  // the keeper's count of owners (Generation) at the last read
  uint64_t saveId_ = 0;          // the hand-over under way, 0 when none
  QTimer* takeOverTimer_ = nullptr;
  bool otherManagerTold_ = false;
  QTimer* putBackTimer_ = nullptr;
  std::optional<QString> putBack_;  // waiting for another manager to go first
  uint64_t putBackAt_ = 0;          // the keeper's owner count it waits at
};

}  // namespace tess
