#pragma once
// What the options dialog needs from the program: the state it edits, the
// settings file, the capture-sound player, the main window and the tray
// items it switches. The application object implements it, so the dialog
// includes nothing of app/.

#include <QString>
#include <cstdint>

namespace tess {

class SoundPlayer;
class Tessaloro;
struct HistoryState;
struct MainState;

class OptionsHost {
 public:
  virtual HistoryState& History() = 0;
  virtual MainState& Main() = 0;
  // The settings file; each settings operation loads, changes and saves its own document.
  virtual QString SettingsPath() const = 0;
  virtual SoundPlayer& Sound() = 0;
  virtual int16_t& SoundOnFlag() = 0;  // 1 on, 0 off
  virtual QString& EditorPath() = 0;
  // "MantieniAppunti", and applying a change of it.
  virtual bool& KeepClipboardFlag() = 0;
  virtual void KeepClipboardChanged() = 0;
  virtual void PlayCaptureSound() = 0;
  // The main window when it is loaded, else null; the dialog never creates it.
  virtual Tessaloro* LoadedMainWindow() const = 0;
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
