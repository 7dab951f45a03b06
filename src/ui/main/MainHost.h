#pragma once
// What the main window needs from the program: the state records it shares, the
// settings file, and the few program actions its controls start. The
// application object implements it, so the window never includes app/.

#include <QString>

#include "history/WatcherPause.h"

namespace tess {

struct HistoryState;
struct MainState;

class MainHost : public virtual WatcherSwitch {
 public:
  // The window's own share of the state; it outlives the window.
  virtual MainState& Main() = 0;
  // The lists: the window fills its columns from them and its load captures into them.
  virtual HistoryState& History() = 0;
  // A capture of the clipboard text last read (ClipText); false when a file step failed.
  [[nodiscard]] virtual bool CaptureClipText() = 0;
  // The settings file; each settings operation loads, changes and saves its own document.
  virtual QString SettingsPath() const = 0;
  virtual QString Hint(int index) const = 0;  // status panel text, "" when out of range
  virtual void HideMainWindow() = 0;
  virtual void OpenHelp() = 0;
  virtual void QuitApp() = 0;
  virtual void SetTrayOpenItems(bool apriEnabled, bool minimizzaEnabled) = 0;
  // The options dialog: opened beside the window, or brought forward when open.
  virtual void ShowOptions() = 0;
  // The window's unload is about to save: the options dialog closes first, so
  // that the window's always-on-top state is its own again when it is saved,
  // and a drag in the window ends.
  virtual void MainWindowUnloading() = 0;
  // The window's unload has finished saving; the next use loads a new window.
  virtual void MainWindowUnloaded() = 0;
};

}  // namespace tess
