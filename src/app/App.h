#pragma once
// The application object: owns the program-wide state records, the platform
// facilities, the hidden host form ClipTray and, while it is loaded, the main
// window. Everything runs on the user-interface thread.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "actions/ActionsHost.h"
#include "history/Capture.h"
#include "history/ClipCache.h"
#include "history/HistoryState.h"
#include "history/WatcherPause.h"
#include "platform/Platform.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainState.h"
#include "ui/options/OptionsHost.h"

namespace tess {

class ClipTray;
class Opzioni;
class Tessaloro;

// The application shell's share of the program-wide state.
struct ShellState {
  QString IniPath;           // application folder + "/Clip.ini"
  QString EditorPath;        // program started by the editor hand-off
  int16_t SoundOn = 0;       // capture sound: 1 on, 0 off
  QStringList Hints;         // 17 status-bar texts; 0 is the version caption
  int32_t TrayFrame = 0;     // tray animation picture 0..3 last shown
  bool Suspended = false;    // "Sospendi": the watcher stays off; the tray item shows it
  int64_t EditorTask = 0;    // process of the editor the hand-off started, 0 when none runs
  bool EditorHandedOver = false;  // that editor passed its work to an instance already running
  bool MantieniAppunti = true;    // a copied text stays on the clipboard when its program quits
};

// Told through the tray icon when a captured text cannot be stored.
extern const QString kStoreFailureText;
// Told through the tray icon when a change to a list could not be made.
extern const QString kListFailureText;

// "Tessaloro 2.3  Rev. 1"
QString VersionCaption();
// The 17 hint texts, element 0 the version caption.
QStringList MakeHints();

class App : public QObject, public CaptureHost, public MainHost, public OptionsHost, public ActionsHost {
  Q_OBJECT
 public:
  App(Platform platform, const QString& appDir, QObject* parent = nullptr);
  ~App() override;

  // ---- start-up and shutdown
  // The load handler of ClipTray. False when another instance runs (the message
  // has been shown and nothing was touched): the caller ends the program.
  bool StartUp();
  void QuitApp() override;            // ends the event loop after the orderly shutdown
  void UnloadClipTray();     // saves "Sospendi", closes the player, unloads the windows
  void UnloadMainWindow() override;  // saves section "Window" and deletes the window, when loaded

  // ---- program-wide state
  HistoryState history;
  ShellState shell;
  MainState main;
  Platform& platform() { return platform_; }
  // Shows the program's own warnings (title, text); tests replace it.
  std::function<void(const QString&, const QString&)> ShowWarning;
  // Shows a balloon message at the tray icon (title, text); tests replace it.
  std::function<void(const QString&, const QString&)> ShowTrayMessage;
  // One bounded pass of a wait (the editor hand-off's): runs the event loop for
  // about 20 ms. Tests replace it, to count passes or to fire a tick inside.
  std::function<void()> WaitPass;
  ClipTray* tray() const { return tray_; }

  // ---- watcher and clipboard rules
  // Timer1 is switched in one place only, SetWatcher. It runs while the program is
  // not suspended, except during a tick and inside a WatcherPause.
  void Tick();
  void ReadClipboard();
  // The one way the program puts its own text on the clipboard (recall, join, edit
  // commit, pouch paste): kind says whether the watcher is to store it (see
  // OwnText); LastClipText is set here, before the put, so no caller can forget.
  // Once the text is on the clipboard slot 0 holds it too (so does an emptied
  // clipboard's empty text, ClearClipboardText).
  // Returns the clipboard's status once it is no longer busy.
  [[nodiscard]] Clipboard::Status PutOwnText(const QString& text, OwnText kind) override;
  // One attempt of PutOwnText, its three pump passes first: for the recall, which
  // reads its entry again before every attempt while the clipboard is busy.
  [[nodiscard]] Clipboard::Status PutOwnTextOnce(const QString& text, OwnText kind) override;
  [[nodiscard]] Clipboard::Status ClearClipboardText() override;
  void AnimateMinBttn();
  void PauseWatcher() override;
  void ResumeWatcher() override;
  // "Sospendi": the state, its check mark in the tray menu, and the watcher with it.
  void SetSuspended(bool suspended);
  bool Suspended() const { return shell.Suspended; }
  // The clipboard keeps a text whose program quits while the setting asks for
  // it and the watcher is not suspended.
  void UpdateKeeping();

  // ---- tray actions
  void ShowMainWindow() override;
  void HideMainWindow() override;
  void AnimateTrayIcon();
  void OpenHelp() override;
  void GoToDefaultPos();     // through the main window (creates it when needed)
  void SetTrayOpenItems(bool apriEnabled, bool minimizzaEnabled) override;

  // ---- the main window: created hidden and loaded on first use
  Tessaloro* MainWindow();
  Tessaloro* LoadedMainWindow() const;
  ItemView* ItemWindow() override;
  ItemView* LoadedItemWindow() const override;
  MainView* LoadedMainView() const override;
  // Called by the window's unload handler when it has finished saving.
  void MainWindowUnloaded() override;

  // ---- the options dialog, one at a time
  void ShowOptions() override;  // opens it beside the main window, or brings it forward
  void ShowOptionsFromTray();   // the tray item: the main window comes back first
  void UnloadOptions();         // runs its closing sequence, when open
  Opzioni* OptionsDialog() const;
  void MainWindowUnloading() override;

  // ---- OptionsHost
  SoundPlayer& Sound() override { return *platform_.sound; }
  int32_t MemoCount() const override { return history.MemoCount; }
  [[nodiscard]] ListRefresh ResizeHistory(int32_t memo) override { return tess::ResizeHistory(history, memo); }
  int32_t RowChars() const override { return main.RowChars; }
  void SetRowChars(int32_t chars) override { main.RowChars = chars; }
  int16_t SoundOnFlag() const override { return shell.SoundOn; }
  void SetSoundOnFlag(int16_t on) override { shell.SoundOn = on; }
  void SetEditorProgram(const QString& path) override { shell.EditorPath = path; }
  bool KeepClipboard() const override { return shell.MantieniAppunti; }
  void SetKeepClipboard(bool on) override {
    shell.MantieniAppunti = on;
    UpdateKeeping();
  }
  QString VersionText() const override { return VersionCaption(); }
  void SetTrayOptionsItem(bool enabled) override;
  void OptionsUnloaded() override;

  // ---- MainHost
  const MainState& Main() const override { return main; }
  void SetColours(const Appearance& a) override;
  void SetShare(float rapp) override { main.Rapp = rapp; }
  void SetDefaultPlace(const layout::Rect& place, float rapp) override;
  void SetListMode(int32_t mode) override { main.ListMode = mode; }
  void SetSplitterArmed(bool armed) override { main.SplitterArmed = armed; }
  void StartSplitterDrag() override;
  void EndSplitterDrag(float rapp) override;
  void Text1Changed() override;
  void SetFrameMargins(const QMargins& margins) override;
  void MainWindowLoaded() override { main.MainShown = true; }
  const HistoryState& History() const override { return history; }
  [[nodiscard]] bool CaptureClipText() override;
  QString SettingsPath() const override { return shell.IniPath; }
  QString Hint(int index) const override { return shell.Hints.value(index); }

  // ---- ActionsHost
  [[nodiscard]] RecallResult RecallEntry(SlotList list, const std::function<int()>& row,
                                         const PutAttempt& put) override;
  [[nodiscard]] MarsResult CopyToMars(int source) override;
  [[nodiscard]] MarsResult InsertIntoMars(const QString& text, int target, InsertedIs kind) override;
  [[nodiscard]] MarsResult PasteIntoMars(int target) override;
  [[nodiscard]] bool DeleteClipEntry(int row, const std::function<bool()>& clearClipboard) override;
  [[nodiscard]] bool DeleteMarsEntry(int row) override;
  [[nodiscard]] bool ClearList(SlotList list) override;
  [[nodiscard]] int MoveEntry(SlotList list, int source, int target) override;
  QString CommitEdit(const QString& text1) override;
  QString PastePending(int selStart, int selLength, const QString& entry) override;
  QString JoinClipEntries() override;
  void ReloadClipText() override;
  void Warn(const QString& title, const QString& text) override { ShowWarning(title, text); }
  void WaitOnePass() override { WaitPass(); }
  int32_t ListMode() const override { return main.ListMode; }
  void EditModeBegins() override { main.EditMode = true; }
  void EditModeEnds() override { main.EditMode = false; }
  bool TextChanged() const override { return main.TextChanged; }
  void Text1Unchanged() override { main.TextChanged = false; }
  bool SplitterDrag() const override { return main.SplitterDrag; }
  bool MainShown() const override { return main.MainShown; }
  Colours EditColours() const override { return {main.EdForeColor, main.EdBackColor}; }
  Colours NormalColours() const override { return {main.NormForeColor, main.NormBackColor}; }
  EditorHandoff* Editor() override { return platform_.editor.get(); }
  QString EditorProgram() const override { return shell.EditorPath; }
  int64_t EditorTask() const override { return shell.EditorTask; }
  void EditorStarted(int64_t task) override { shell.EditorTask = task; }
  void EditorEnded() override { shell.EditorTask = 0; }
  bool EditorHandedOver() const override { return shell.EditorHandedOver; }
  void EditorHandOverSeen(bool handedOver) override { shell.EditorHandedOver = handedOver; }

  // ---- CaptureHost
  bool WatcherOn() const override;
  void SetWatcher(bool on) override;
  void SetBusyPointer(bool busy) override;
  bool EditMode() const override;
  void ShowText1(const QString& text) override;
  void ShowCaptureFlash() override;
  bool SoundOn() const override;
  void PlayCaptureSound() override;
  void PumpEvents() override;
  void FillClipColumn(const ClipCache& known) override;
  void ScrollToCurrentRow() override;
  void ResetButtonStrip() override;
  bool MainVisible() const override;
  void SetMainShown(bool shown) override;
  void CaptureBegins() override;
  void CaptureEnds(bool ok) override;

  // ---- the item actions: a change to a list ended (see ActionsHost)
  void ListOperationEnds(bool ok) override;

  // Ticks, captures, the main window's load and the editor hand-off count as
  // busy (ActionsHost::BusyScope): QuitApp waits for them. A quit asked
  // meanwhile is pending.
  void EnterBusy() override;
  void LeaveBusy() override;
  bool QuitPending() const override { return quitPending_; }

 private:

  // Slot 0 := what the clipboard now holds, once a put or a clear has worked.
  Clipboard::Status Mirrored(Clipboard::Status status, const QString& text);

  // The folder that holds fileName: the application folder, else the one it was shipped in.
  QString ShippedFolder(const QString& fileName) const;

  Platform platform_;
  // What captures learnt of the Lista Clipboard's files.
  ClipCache clipCache_;
  ClipTray* tray_ = nullptr;
  QPointer<Tessaloro> main_;
  QPointer<Opzioni> options_;
  bool quitting_ = false;
  int busy_ = 0;
  bool quitPending_ = false;
  QString failedText_;            // the text whose capture failed last, null when none
  bool storeFailureTold_ = false;
  bool listFailureTold_ = false;
  Clipboard::Status readStatus_ = Clipboard::Status::Failed;  // of the last ReadClipboard
};

}  // namespace tess
