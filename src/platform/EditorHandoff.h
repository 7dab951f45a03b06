#pragma once
// Handing a text to an external editor: start it, find and activate its window,
// and type the paste keystroke there. Each step reports whether it worked, so
// the hand-off can stop before sending a keystroke to the wrong window. Nothing
// here waits: the caller polls these steps between its own bounded pump passes.

#include <QString>
#include <cstdint>

namespace tess {

class EditorHandoff {
 public:
  using Pid = int64_t;         // 0: none
  using WindowId = uint64_t;   // 0: none

  virtual ~EditorHandoff() = default;

  // Starts program with no arguments and no shell: a path, or a name looked up
  // on PATH. 0 when it does not exist, is not executable or cannot be started.
  [[nodiscard]] virtual Pid Start(const QString& program) = 0;
  // The process still runs.
  [[nodiscard]] virtual bool Running(Pid pid) = 0;
  // A shown top-level window of the process; 0 when it has none (yet).
  [[nodiscard]] virtual WindowId FindWindow(Pid pid) = 0;
  // A shown window of the program found by its window class, for an editor whose
  // started process handed the work to an instance already running and quit.
  [[nodiscard]] virtual WindowId FindProgramWindow(const QString& program) = 0;
  // Asks the window manager to bring the window to the front with the focus.
  [[nodiscard]] virtual bool Activate(WindowId window) = 0;
  // The window is the active one now.
  [[nodiscard]] virtual bool IsActive(WindowId window) = 0;
  // The user holds no modifier key (a Ctrl of Ctrl+E would turn the paste into another key).
  [[nodiscard]] virtual bool ModifiersReleased() = 0;
  // Types Ctrl+V into the active window.
  [[nodiscard]] virtual bool SendPaste() = 0;
};

}  // namespace tess
