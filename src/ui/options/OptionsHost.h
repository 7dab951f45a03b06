#pragma once
// What the options dialog needs from the program: the values it edits, as
// values with named changes, the settings file, the capture-sound player, the
// main window's view and the tray items it switches. The application object
// implements it, so the dialog includes nothing of app/ and writes no field of
// the program's state itself.

#include <QString>
#include <cstdint>

#include "history/ItemOps.h"

namespace tess {

class SoundPlayer;
class MainView;

class OptionsHost {
 public:
  virtual int32_t MemoCount() const = 0;
  // The history's new length: the lists made again for it (see ResizeHistory).
  [[nodiscard]] virtual ListRefresh ResizeHistory(int32_t memo) = 0;
  virtual int32_t RowChars() const = 0;     // characters shown per cell
  virtual void SetRowChars(int32_t chars) = 0;
  // The settings file; each settings operation loads, changes and saves its own document.
  virtual QString SettingsPath() const = 0;
  virtual SoundPlayer& Sound() = 0;
  virtual int16_t SoundOnFlag() const = 0;  // 1 on, 0 off
  virtual void SetSoundOnFlag(int16_t on) = 0;
  virtual QString EditorProgram() const = 0;
  virtual void SetEditorProgram(const QString& path) = 0;
  // "MantieniAppunti"; a change applies at once.
  virtual bool KeepClipboard() const = 0;
  virtual void SetKeepClipboard(bool on) = 0;
  virtual void PlayCaptureSound() = 0;
  // The main window when it is loaded, else null; the dialog never creates it.
  virtual MainView* LoadedMainView() const = 0;
  virtual void ShowMainWindow() = 0;
  virtual void UnloadMainWindow() = 0;
  // The tray items "Apri" and "Minimizza", and "Opzioni".
  virtual void SetTrayOpenItems(bool apriEnabled, bool minimizzaEnabled) = 0;
  virtual void SetTrayOptionsItem(bool enabled) = 0;
  // "Tessaloro 2.3  Rev. 1"
  virtual QString VersionText() const = 0;
  // The dialog has run its closing sequence; the next opening creates a new one.
  virtual void OptionsUnloaded() = 0;

 protected:
  ~OptionsHost() = default;
};

}  // namespace tess
