#pragma once
// An editor hand-off that records every step. Tests say which steps work and
// when the editor's window shows up.

#include <QString>
#include <QStringList>

#include "platform/EditorHandoff.h"

namespace tess::fake {

class FakeEditorHandoff : public EditorHandoff {
 public:
  // What the fake desktop does.
  bool startWorks = true;
  Pid nextPid = 100;
  int windowAfterPolls = 0;       // FindWindow answers 0 this many times after a start
  bool quitsAtOnce = false;       // the started process hands over and ends
  WindowId programWindow = 0;     // what FindProgramWindow finds
  bool activateWorks = true;
  int heldModifierPolls = 0;      // ModifiersReleased answers false this many times
  bool pasteWorks = true;

  // The desktop's state.
  Pid runningPid = 0;             // the one editor process, 0 when none
  WindowId active = 0;
  QStringList steps;              // "start featherpad", "activate 7", "paste 7", ...
  int starts = 0;
  int pastes = 0;

  static constexpr WindowId kEditorWindow = 7;

  Pid Start(const QString& program) override {
    steps << QStringLiteral("start ") + program;
    if (!startWorks) return 0;
    ++starts;
    pollsSinceStart_ = 0;
    runningPid = quitsAtOnce ? 0 : nextPid;
    return nextPid++;
  }
  bool Running(Pid pid) override { return pid != 0 && pid == runningPid; }
  WindowId FindWindow(Pid pid) override {
    if (!Running(pid)) return 0;
    return pollsSinceStart_++ < windowAfterPolls ? 0 : kEditorWindow;
  }
  WindowId FindProgramWindow(const QString&) override { return programWindow; }
  bool Activate(WindowId window) override {
    steps << QStringLiteral("activate %1").arg(window);
    if (!activateWorks) return false;
    active = window;
    return true;
  }
  bool IsActive(WindowId window) override { return window != 0 && active == window; }
  bool ModifiersReleased() override { return heldModifierPolls <= 0 || --heldModifierPolls < 0; }
  bool SendPaste() override {
    steps << QStringLiteral("paste %1").arg(active);
    if (pasteWorks) ++pastes;
    return pasteWorks;
  }

  // The user closes the editor.
  void CloseEditor() {
    runningPid = 0;
    if (active == kEditorWindow) active = 0;
  }

 private:
  int pollsSinceStart_ = 0;
};

}  // namespace tess::fake
