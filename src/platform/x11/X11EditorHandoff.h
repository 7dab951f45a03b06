#pragma once
// The editor hand-off on X11. Windows are found and activated over an X
// connection of the program's own: the window manager's client list with each
// client's pid and class, read again only after the root window reports a change
// to the list. Windows vanish at any moment, so every reply is checked and a
// window that is gone is simply not found. Only the keystroke goes through libxdo.

#include <memory>

#include "platform/EditorHandoff.h"

namespace tess {

class X11EditorHandoff : public EditorHandoff {
 public:
  X11EditorHandoff();
  ~X11EditorHandoff() override;

  Pid Start(const QString& program) override;
  bool Running(Pid pid) override;
  WindowId FindWindow(Pid pid) override;
  WindowId FindProgramWindow(const QString& program) override;
  bool Activate(WindowId window) override;
  bool IsActive(WindowId window) override;
  bool ModifiersReleased() override;
  bool SendPaste() override;

 private:
  class Desktop;
  struct Keyboard;
  // Both opened on first use, so a program that never hands off never connects.
  Desktop* Windows();
  Keyboard* Keys();
  std::unique_ptr<Desktop> desktop_;
  std::unique_ptr<Keyboard> keys_;
};

}  // namespace tess
