#pragma once
// What the item actions need of the program: the lists, read-only, and the
// operations that change them (each one routine of history/); the clipboard rules and the watcher; the
// main window's few shared flags, as values; the editor hand-off's facility and
// what it remembers between hand-offs; and the program's own warnings. The
// application object implements it, so actions/ includes nothing of app/.

#include <QString>
#include <cstdint>
#include <functional>

#include "history/HistoryState.h"
#include "history/ItemOps.h"
#include "history/Move.h"
#include "history/Mars.h"
#include "history/WatcherPause.h"
#include "platform/Clipboard.h"

namespace tess {

class EditorHandoff;
class ItemView;

class ActionsHost : public virtual WatcherSwitch {
 public:
  // The lists the actions read.
  virtual const HistoryState& History() const = 0;

  // ---- the operations on the lists (see the routines of the same names in history/)
  // Puts entry row() of list on the clipboard through put, reading it again before every attempt.
  [[nodiscard]] virtual RecallResult RecallEntry(SlotList list, const std::function<int()>& row,
                                                 const PutAttempt& put) = 0;
  [[nodiscard]] virtual MarsResult CopyToMars(int source) = 0;
  [[nodiscard]] virtual MarsResult InsertIntoMars(const QString& text, int target, InsertedIs kind) = 0;
  [[nodiscard]] virtual MarsResult PasteIntoMars(int target) = 0;
  // False when a file step failed.
  [[nodiscard]] virtual bool DeleteClipEntry(int row, const std::function<bool()>& clearClipboard) = 0;
  [[nodiscard]] virtual bool DeleteMarsEntry(int row) = 0;
  [[nodiscard]] virtual bool ClearList(SlotList list) = 0;
  // The row the entry landed on; 0 when nothing moved.
  [[nodiscard]] virtual int MoveEntry(SlotList list, int source, int target) = 0;
  // The texts for the clipboard that an edit commit, a pending paste and the
  // join make; ClipText and LastClipText change as those routines say.
  virtual QString CommitEdit(const QString& text1) = 0;
  virtual QString PastePending(int selStart, int selLength, const QString& entry) = 0;
  virtual QString JoinClipEntries() = 0;
  // ClipText (and LastClipText, unless a text waits to be stored) := slot 0's text.
  virtual void ReloadClipText() = 0;

  // ---- clipboard and watcher
  // The program's own text onto the clipboard; see App::PutOwnText.
  [[nodiscard]] virtual Clipboard::Status PutOwnText(const QString& text, OwnText kind) = 0;
  // One attempt of it, its pump passes first (the recall reads its entry before each).
  [[nodiscard]] virtual Clipboard::Status PutOwnTextOnce(const QString& text, OwnText kind) = 0;
  [[nodiscard]] virtual Clipboard::Status ClearClipboardText() = 0;
  // A capture of ClipText as the watcher would make it; false when a file step failed.
  [[nodiscard]] virtual bool CaptureClipText() = 0;
  virtual void PumpEvents() = 0;
  // One bounded pass (about 20 ms) of the editor hand-off's waits.
  virtual void WaitOnePass() = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  virtual bool SoundOn() const = 0;
  virtual void PlayCaptureSound() = 0;
  // The program's own warning (modal: it runs the event loop).
  virtual void Warn(const QString& title, const QString& text) = 0;
  // A change to a list (delete, clear, move, pouch copy or paste) ended: a
  // failure is told through the tray once, and again only after one succeeded.
  virtual void ListOperationEnds(bool ok) = 0;

  // ---- the main window's shared flags
  virtual int32_t ListMode() const = 0;
  virtual bool EditMode() const = 0;
  // Text1 took the focus for editing, or gave it up.
  virtual void EditModeBegins() = 0;
  virtual void EditModeEnds() = 0;
  virtual bool TextChanged() const = 0;
  // Text1 counts as unchanged from now on: its change was committed, or given up.
  virtual void Text1Unchanged() = 0;
  virtual bool SplitterDrag() const = 0;
  virtual bool MainShown() const = 0;
  // Text1's colours (foreground, background) in edit mode and at rest.
  struct Colours {
    int32_t fore = 0;
    int32_t back = 0;
  };
  virtual Colours EditColours() const = 0;
  virtual Colours NormalColours() const = 0;
  virtual QString Hint(int index) const = 0;  // status panel text, "" when out of range
  // The main window, created and loaded when needed; and the loaded one or null.
  virtual ItemView* ItemWindow() = 0;
  virtual ItemView* LoadedItemWindow() const = 0;

  // ---- the program's quit
  // While a scope is held the program counts as busy: a quit asked meanwhile
  // is put off until the scope ends, and QuitPending() tells a wait to stop.
  virtual void EnterBusy() = 0;
  virtual void LeaveBusy() = 0;
  virtual bool QuitPending() const = 0;
  struct BusyScope {
    explicit BusyScope(ActionsHost& host) : host_(host) { host_.EnterBusy(); }
    ~BusyScope() { host_.LeaveBusy(); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    ActionsHost& host_;
  };

  // ---- the editor hand-off
  virtual EditorHandoff* Editor() = 0;  // null when the desktop offers none
  virtual QString EditorProgram() const = 0;
  // The editor the last hand-off started (0 when none runs), and whether it
  // passed its work to an instance already running.
  virtual int64_t EditorTask() const = 0;
  virtual bool EditorHandedOver() const = 0;
  // The hand-off started editor task (0: it could not start).
  virtual void EditorStarted(int64_t task) = 0;
  // The editor the hand-off started is no longer running.
  virtual void EditorEnded() = 0;
  // Whether the started editor passed its work to an instance already running
  // (false also once that instance's window is gone).
  virtual void EditorHandOverSeen(bool handedOver) = 0;
};

}  // namespace tess
