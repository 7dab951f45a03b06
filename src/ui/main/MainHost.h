#pragma once
// What the main window needs from the program: the state records it shares, the
// settings file, and the few program actions its controls start. The window
// reads its share of the state and changes it only through the named operations
// below. The application object implements it, so the window never includes app/.

#include <QMargins>
#include <QString>
#include <cstdint>

#include "history/WatcherPause.h"

namespace tess {

struct Appearance;
struct HistoryState;
struct MainState;
namespace layout {
struct Rect;
}

class MainHost : public virtual WatcherSwitch {
 public:
  // The window's own share of the state; it outlives the window.
  virtual const MainState& Main() const = 0;
  // The colours of Text1, the edit-mode label and the two list columns, as the
  // appearance gives them (its fonts belong to the window's controls).
  virtual void SetColours(const Appearance& a) = 0;
  // Characters shown per cell.
  virtual void SetRowChars(int32_t chars) = 0;
  // The fraction of the inner height given to Text1.
  virtual void SetShare(float rapp) = 0;
  // The default place (outer geometry, twips) and share that the window returns to.
  virtual void SetDefaultPlace(const layout::Rect& place, float rapp) = 0;
  // The list mode shown: 1 Lista Clipboard, 2 Lista Marsupio, 3 both.
  virtual void SetListMode(int32_t mode) = 0;
  // The splitter: armed while the pointer rests over its zone; a press there
  // starts a drag, whose release gives the new share.
  virtual void SetSplitterArmed(bool armed) = 0;
  virtual void StartSplitterDrag() = 0;
  virtual void EndSplitterDrag(float rapp) = 0;
  // Text1's text changed: it counts as changed since it was last committed, and
  // MarsRow follows the clipboard text to the pouch row holding it (the watcher
  // paused meanwhile).
  virtual void Text1Changed() = 0;
  // The window manager's frame around the client area, as last seen (pixels).
  virtual void SetFrameMargins(const QMargins& margins) = 0;
  // The window's load has finished: it is meant to be on screen.
  virtual void MainWindowLoaded() = 0;
  // The lists, read-only: the window fills its columns from them. They change
  // through the core's routines, run by the program (the capture below).
  virtual const HistoryState& History() const = 0;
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
  // that the window's always-on-top state is its own again when it is saved;
  // the window is no longer meant to be on screen
  // nor in edit mode.
  virtual void MainWindowUnloading() = 0;
  // The window's unload has finished saving; the next use loads a new window.
  virtual void MainWindowUnloaded() = 0;
};

}  // namespace tess
