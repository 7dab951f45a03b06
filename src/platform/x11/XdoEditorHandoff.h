#pragma once
// The editor hand-off on X11: windows found by _NET_WM_PID or by class and
// activated through the window manager, the keystroke typed with XTEST, all by
// libxdo on a display connection of its own.

#include <memory>

#include "platform/EditorHandoff.h"

namespace tess {

class XdoEditorHandoff : public EditorHandoff {
 public:
  XdoEditorHandoff();
  ~XdoEditorHandoff() override;

  Pid Start(const QString& program) override;
  bool Running(Pid pid) override;
  WindowId FindWindow(Pid pid) override;
  WindowId FindProgramWindow(const QString& program) override;
  bool Activate(WindowId window) override;
  bool IsActive(WindowId window) override;
  bool ModifiersReleased() override;
  bool SendPaste() override;

 private:
  struct Connection;
  // Opened on first use, so a program that never hands off never connects.
  Connection* Xdo();
  std::unique_ptr<Connection> xdo_;
};

}  // namespace tess
