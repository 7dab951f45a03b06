#pragma once
// Capture of a new clipboard text into the Lista Clipboard, and the rotation
// that makes room for it.

#include <QString>

namespace tess {

struct ClipCache;
struct HistoryState;

// What the capture needs from the watcher and the main window. The window may not
// exist yet: the first call that touches it (ShowText1) creates it, and its load
// runs a capture of its own before ShowText1 returns. Any call that pumps events
// can re-enter CaptureClipText from a nested watcher tick.
class CaptureHost {
 public:
  virtual ~CaptureHost() = default;
  virtual bool WatcherOn() const = 0;          // Timer1 enabled
  virtual void SetWatcher(bool on) = 0;
  virtual void SetBusyPointer(bool busy) = 0;
  virtual bool EditMode() const = 0;
  // Text1 := text (already cut to 32000 characters); runs Text1's change handler.
  virtual void ShowText1(const QString& text) = 0;
  virtual void ShowCaptureFlash() = 0;         // pictures 4 and 6 of the minimise button
  virtual bool SoundOn() const = 0;            // SoundOn == 1
  virtual void PlayCaptureSound() = 0;
  virtual void PumpEvents() = 0;               // one message-pump pass
  // Column 1 refilled; known holds what the capture has just learnt of the files.
  virtual void FillClipColumn(const ClipCache& known) = 0;
  virtual void ScrollToCurrentRow() = 0;
  virtual void ResetButtonStrip() = 0;
  virtual bool MainVisible() const = 0;        // the main window exists and is visible
  virtual void SetMainShown(bool shown) = 0;
  // Around every capture, nested ones included; ok is the capture's result.
  virtual void CaptureBegins() {}
  virtual void CaptureEnds(bool /*ok*/) {}
};

// Text1 shows at most this many characters of a text.
inline constexpr int kText1MaxChars = 32000;
QString Text1Part(const QString& text);

// Stores h.ClipText as the newest entry unless an entry already holds it.
// Returns false when a file step failed (the capture then ended at that step);
// the watcher and the pointer are restored in every case.
// What it learns of the files goes to cache, and what it knows there saves it work.
[[nodiscard]] bool CaptureClipText(HistoryState& h, ClipCache& cache, CaptureHost& host);
// Drops slot MemoCount, moves slots 1..MemoCount-1 one place down, and gives slot 0's
// file the name of slot 1 as well (a hard link; a copy where links are not possible).
// A step that fails undoes the steps before it: false then means every entry is
// where it was.
[[nodiscard]] bool RotateClipSlots(HistoryState& h, ClipCache& cache);
// Finishes a rotation that was cut short (the new entry and the oldest parked in
// dataDir, one hole in the list), or drops the parked new entry when no slot had
// moved yet. Start-up runs it before the slots are prepared. False when a parked
// file could not be placed or deleted.
[[nodiscard]] bool RepairRotation(const QString& dataDir, int memoCount);

// First row 1..MemoCount of the pouch whose entry equals text (size test first), 0 when none.
int FindInMars(const HistoryState& h, const QString& text);
// MarsRow := the pouch row that holds ClipText, 0 when none: Text1's change handler.
void FollowClipTextInMars(HistoryState& h);

}  // namespace tess
