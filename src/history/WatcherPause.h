#pragma once
// The clipboard watcher's pause around an item action, as a scope guard.
//
// Every action that changes the clipboard or the slot files runs with the watcher
// paused (Timer1 off, busy pointer) and resumes it at its end (Timer1 on unless
// the program is suspended, default pointer). Holding a WatcherPause for the
// action's scope makes the resume happen on every way out, so an early return (a
// full pouch, a cancelled dialog, a failed file step) cannot leave the watcher off:
//
//   WatcherPause pause(host);
//   if (!CopyToMars(...)) return;   // resumed here as well
//
// Pauses do not nest: like the two plain halves, the end of an inner pause turns
// the watcher on again while an outer one is still held. The capture relies on
// that (Text1's change handler resumes it in the middle of a capture).

namespace tess {

// The two halves; the application object implements them, tests use a recorder.
class WatcherSwitch {
 public:
  virtual ~WatcherSwitch() = default;
  virtual void PauseWatcher() = 0;   // Timer1 off, busy pointer
  virtual void ResumeWatcher() = 0;  // Timer1 on unless suspended, default pointer
};

class [[nodiscard]] WatcherPause {
 public:
  explicit WatcherPause(WatcherSwitch& watcher) : watcher_(watcher) { watcher_.PauseWatcher(); }
  ~WatcherPause() { watcher_.ResumeWatcher(); }
  WatcherPause(const WatcherPause&) = delete;
  WatcherPause& operator=(const WatcherPause&) = delete;

 private:
  WatcherSwitch& watcher_;
};

}  // namespace tess
