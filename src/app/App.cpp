#include "app/App.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include "actions/Text1Edit.h"
#include "app/ClipTray.h"
#include "files/TextFile.h"
#include "history/EditText.h"
#include "history/ItemOps.h"
#include "history/Move.h"
#include "history/Mars.h"
#include "history/SlotFile.h"
#include "history/StartHistory.h"
#include "log/Log.h"
#include "platform/Clipboard.h"
#include "platform/ClipboardRules.h"
#include "platform/InstanceLock.h"
#include "platform/ProgramFiles.h"
#include "platform/SoundPlayer.h"
#include "settings/Appearance.h"
#include "settings/IniStore.h"
#include "settings/Settings.h"
#include "ui/main/Layout.h"
#include "ui/main/Tessaloro.h"
#include "ui/options/Opzioni.h"

// The pictures are compiled into a static library; make sure they are linked in
// whatever program uses it (the application and the tests).
static void InitPictures() { Q_INIT_RESOURCE(resources); }

namespace tess {

const QString kStoreFailureText = QStringLiteral(
    "Non riesco a salvare i testi copiati nella cartella Dati (disco pieno o cartella non scrivibile). "
    "La cronologia resta com'era; riproverò al prossimo testo copiato.");
// The compositor of a Wayland session ended while the program kept running.
const QString kClipboardLostText = QStringLiteral(
    "Il compositore Wayland non risponde più: gli appunti si leggono ora attraverso X11.");
const QString kClipboardGoneText = QStringLiteral(
    "Il compositore Wayland non risponde più: i nuovi testi copiati non vengono registrati.");

const QString kListFailureText = QStringLiteral(
    "Non riesco a modificare la lista nella cartella Dati (disco pieno o cartella non scrivibile). "
    "L'operazione non \u00E8 stata completata.");

QString VersionCaption() {
  return QStringLiteral("Tessaloro %1.%2  Rev. %3")
      .arg(TESSALORO_VERSION_MAJOR)
      .arg(TESSALORO_VERSION_MINOR)
      .arg(TESSALORO_VERSION_REVISION);
}

QStringList MakeHints() {
  return {
      VersionCaption(),
      QStringLiteral("Disattiva Primo Piano"),
      QStringLiteral("Attiva Primo Piano"),
      QStringLiteral("Minimizza nella Tray bar"),
      QStringLiteral("Doppio click o Invio per copiare"),
      QStringLiteral("Caratteri nella clipboard:  "),
      QStringLiteral("Trascina e rilascia per spostare"),
      QStringLiteral("Rilascia e click per incollare"),
      QStringLiteral("Doppio click per copiare nel Marsupio"),
      QStringLiteral("Mostra solo Lista Clipboard"),
      QStringLiteral("Mostra solo Lista Marsupio"),
      QStringLiteral("Mostra entrambe le Liste"),
      QStringLiteral("Trascina e rilascia per incollare"),
      QStringLiteral("Doppio click per entrambe le Liste"),
      QStringLiteral("Doppio click per Lista Clipboard"),
      QStringLiteral("Doppio click per Lista Marsupio"),
      QStringLiteral("Doppio click per copiare"),
  };
}

namespace {
// The editor used when none is configured: the first of these on PATH.
QString DefaultEditor() {
  static const char* const kEditors[] = {"gnome-text-editor", "gedit", "kate", "kwrite",
                                         "mousepad", "featherpad", "xed", "pluma"};
  for (const char* name : kEditors) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return QString::fromLatin1(name);
  }
  return QStringLiteral("featherpad");
}
}  // namespace

QString App::ShippedFolder(const QString& fileName) const {
  // The sound and the help ship with the program. A portable folder holds them
  // beside it, which is the application folder; an installed program keeps the
  // user's data elsewhere, and the files stay where they were installed. A copy
  // the user put in the application folder comes first.
  if (QFileInfo::exists(history.AppDir + QLatin1Char('/') + fileName)) return history.AppDir;
  const QFileInfo shipped(ProgramDataFile(QCoreApplication::applicationDirPath(), fileName));
  if (shipped.exists()) return shipped.absolutePath();
  return history.AppDir;
}

App::App(Platform platform, const QString& appDir, QObject* parent)
    : QObject(parent), platform_(std::move(platform)) {
  InitPictures();
  history.AppDir = appDir;
  shell.Hints = QStringList(17, QString());
  ShowWarning = [this](const QString& title, const QString& text) {
    // The texts separate their lines with CR alone; Qt breaks lines at LF.
    QString shown = text;
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Over a shown main window, which may stay on top of every other: the box
    // belongs to it, so that the window manager keeps it above its owner.
    QWidget* owner = main_ && main_->isVisible() ? main_.data() : nullptr;
    QMessageBox box(QMessageBox::Warning, title, shown, QMessageBox::Ok, owner);
    // The main window may stay on top of others (also a running instance's, when
    // this is the second-instance message): a warning must not open under it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
  };
  ShowTrayMessage = [this](const QString& title, const QString& text) {
    if (tray_ && tray_->TrayIcon()) tray_->TrayIcon()->showMessage(title, text, QSystemTrayIcon::Warning);
  };
  WaitPass = [] {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  };
}

App::~App() {
  delete options_.data();
  delete main_.data();
  delete tray_;
}

// ---------------------------------------------------------------- start-up

bool App::StartUp() {
  const QString appDir = history.AppDir;
  if (!platform_.instanceLock->TryAcquire(appDir)) {
    ShowWarning(QStringLiteral("Tessaloro"), QStringLiteral("Tessaloro è già in esecuzione !!"));
    return false;
  }

  tray_ = new ClipTray(*this);
  tray_->AddIcon(VersionCaption());
  connect(platform_.clipboard.get(), &Clipboard::ConnectionLost, this, [this](bool fellBack) {
    ShowTrayMessage(QStringLiteral("Tessaloro"), fellBack ? kClipboardLostText : kClipboardGoneText);
  });

  main.Rapp = 0.17f;

  // From here a step that fails leaves its target as it was and the next one runs.
  shell.IniPath = appDir + QStringLiteral("/Clip.ini");
  IniStore ini(shell.IniPath);
  RemovePartialFiles(appDir);
  // A settings file far beyond any the program writes is not one of ours to
  // parse at every start and quit: it is kept for the user under another name
  // and the defaults apply.
  if (SettingsFileTooLarge(ini.IniPath)) {
    qCWarning(lcSettings) << "settings file too large, set aside:" << ini.IniPath;
    static_cast<void>(RenameFile(ini.IniPath, ini.IniPath + QStringLiteral(".scartato")));
  }
  // Any name at all, a dangling link included, counts as existing: a link is
  // never replaced by a new file here.
  if (!NameTaken(ini.IniPath)) {
    static_cast<void>(RemoveFile(appDir + QStringLiteral("/Sorla.ini")));
    // A folder that takes no file leaves the defaults; the failure is logged.
    static_cast<void>(WriteFileAtomic(ini.IniPath, QByteArray()));
  }
  static_cast<void>(ini.LoadIni());  // unreadable: the defaults, logged
  history.MemoCount = ReadMemoCount(ini);
  shell.EditorPath = ReadEditorPath(ini, DefaultEditor());
  main.ListMode = ReadListMode(ini);
  shell.SoundOn = ReadSoundOn(ini);
  shell.MantieniAppunti = ReadMantieniAppunti(ini);
  platform_.sound->Open(ReadSoundPath(ini, ShippedFolder(QStringLiteral("Clip.wav"))));
  platform_.sound->Play();  // once at every start, whatever SoundOn holds
  // The watcher starts at the end of start-up, unless suspended.
  shell.Suspended = ReadSuspended(ini);
  tray_->MnuSospendi->setChecked(shell.Suspended);

  static_cast<void>(StartHistory(history));

  shell.Hints = MakeHints();
  SetTrayOpenItems(true, false);
  SetWatcher(!Suspended());
  UpdateKeeping();
  return true;
}

// ---------------------------------------------------------------- shutdown

void App::QuitApp() {
  if (quitting_) return;
  // A signal or the session manager can ask this from inside a tick, a capture or
  // the main window's load, whose code still uses the window and the files on
  // return: the quit waits for the outermost of them to end.
  if (busy_ > 0) {
    quitPending_ = true;
    return;
  }
  quitting_ = true;
  if (tray_) tray_->RemoveIcon();
  UnloadOptions();
  UnloadMainWindow();
  UnloadClipTray();
  QCoreApplication::quit();
}

void App::UnloadClipTray() {
  if (!tray_) return;
  tray_->RemoveIcon();
  SetWatcher(false);
  // Quitting goes on whatever the file does; a failure is logged.
  IniStore ini(shell.IniPath);
  static_cast<void>(ini.LoadIni());
  ini.SetIniValue(ini::kGenerali, ini::kSospendi, BoolText(Suspended()));
  static_cast<void>(ini.SaveIni());
  platform_.sound->Close();
  UnloadMainWindow();
}

void App::UnloadMainWindow() {
  // The window deletes itself later: "Esci" in its own menu runs this while the
  // window's handlers are still on the stack.
  if (main_) main_->Unload();
}

// ---------------------------------------------------------------- watcher

bool App::CaptureClipText() { return tess::CaptureClipText(history, clipCache_, *this); }

void App::EnterBusy() { ++busy_; }

void App::LeaveBusy() {
  if (--busy_ == 0 && quitPending_) QTimer::singleShot(0, this, &App::QuitApp);
}

void App::Tick() {
  const BusyScope busy(*this);
  if (main.MainShown) {
    AnimateMinBttn();
    if (tray_) tray_->ShowFrame(2);
  } else {
    AnimateTrayIcon();
  }
  SetWatcher(false);
  ReadClipboard();
  // A text that could not be stored is not tried again at every tick (the sound
  // would play each time); the next different text is, and so is this one once
  // a capture has succeeded in between.
  if (history.ClipText != history.LastClipText && !quitPending_ &&
      (failedText_.isNull() || history.ClipText != failedText_)) {
    // A failure is told through the capture host, which remembers the text.
    static_cast<void>(CaptureClipText());
  }
  // What may be put back should this content's owner quit: the text now held as
  // the newest entry; nothing for a secret, a clipboard without text or a text
  // that could not be stored.
  if (readStatus_ == Clipboard::Status::Ok || readStatus_ == Clipboard::Status::Secret) {
    const bool stored = readStatus_ == Clipboard::Status::Ok && history.ClipText == history.LastClipText &&
                        (failedText_.isNull() || history.ClipText != failedText_);
    platform_.clipboard->Keep(stored ? history.ClipText : QString());
  }
  // Every other place that restarts the watcher honours "Sospendi"; so does the tick,
  // in case the item was checked while the tick was pumping events.
  if (!Suspended()) SetWatcher(true);
}

void App::ReadClipboard() {
  QString text;
  readStatus_ = ReadWithRetry(*platform_.clipboard, text, [this] { PumpEvents(); });
  // A secret from a password manager is never read into the history.
  if (readStatus_ == Clipboard::Status::Ok) history.ClipText = text;
}

Clipboard::Status App::PutOwnText(const QString& text, OwnText kind) {
  if (kind == OwnText::Handled) history.LastClipText = text;
  return Mirrored(PutWithRetry(*platform_.clipboard, text, [this] { PumpEvents(); }), text);
}

Clipboard::Status App::PutOwnTextOnce(const QString& text, OwnText kind) {
  for (int i = 0; i < 3; ++i) PumpEvents();
  if (kind == OwnText::Handled) history.LastClipText = text;
  return Mirrored(platform_.clipboard->PutText(text), text);
}

Clipboard::Status App::ClearClipboardText() {
  return Mirrored(ClearWithRetry(*platform_.clipboard, [this] { PumpEvents(); }), QString());
}

Clipboard::Status App::Mirrored(Clipboard::Status status, const QString& text) {
  // A failure is logged; the clipboard holds the text all the same.
  if (status == Clipboard::Status::Ok) static_cast<void>(MirrorClipboard(history, text));
  return status;
}

void App::PlayCaptureSound() {
  platform_.sound->Prev();
  platform_.sound->Play();
}

void App::AnimateMinBttn() {
  main.MinBttnFrame = (main.MinBttnFrame + 1) % 4;
  if (main_) main_->AnimateMinBttn(main.MinBttnFrame);
}

void App::PauseWatcher() {
  SetWatcher(false);
  SetBusyPointer(true);
}

void App::ResumeWatcher() {
  if (!Suspended()) SetWatcher(true);
  SetBusyPointer(false);
}

void App::SetSuspended(bool suspended) {
  shell.Suspended = suspended;
  if (tray_ && tray_->MnuSospendi->isChecked() != suspended) tray_->MnuSospendi->setChecked(suspended);
  SetWatcher(!suspended);
  UpdateKeeping();
}

void App::UpdateKeeping() { platform_.clipboard->SetKeeping(shell.MantieniAppunti && !Suspended()); }

// ---------------------------------------------------------------- tray actions

void App::SetTrayOpenItems(bool apriEnabled, bool minimizzaEnabled) {
  if (!tray_) return;
  tray_->MnuApri->setEnabled(apriEnabled);
  tray_->MnuMinimizza->setEnabled(minimizzaEnabled);
}

void App::ShowMainWindow() {
  SetTrayOpenItems(false, true);
  Tessaloro* w = MainWindow();
  w->ShowMinBttnPicture(0);
  w->show();
  main.MainShown = true;
  w->raise();
  w->activateWindow();
  w->FocusGrid();
}

void App::HideMainWindow() {
  SetTrayOpenItems(true, false);
  if (main_) {
    main_->hide();
    main_->ResetButtonStrip();
  }
  main.MainShown = false;
}

void App::AnimateTrayIcon() {
  shell.TrayFrame = (shell.TrayFrame + 1) % 4;
  if (tray_) tray_->ShowFrame(shell.TrayFrame);
}

void App::OpenHelp() {
  const QString help = ShippedFolder(QStringLiteral("ClipHelp.chm")) + QStringLiteral("/ClipHelp.chm");
  if (QFileInfo::exists(help)) QDesktopServices::openUrl(QUrl::fromLocalFile(help));
}

void App::GoToDefaultPos() { MainWindow()->GoToDefaultPos(); }

// ---------------------------------------------------------------- main window

Tessaloro* App::MainWindow() {
  if (!main_) {
    const BusyScope busy(*this);
    // Registered before its load runs, so that the capture inside the load
    // reaches this same window.
    main_ = new Tessaloro(*this);
    InstallEditAndDrag(*this, *main_);
    main_->Load();
  }
  return main_;
}

Tessaloro* App::LoadedMainWindow() const { return main_.data(); }
ItemView* App::ItemWindow() { return MainWindow(); }
ItemView* App::LoadedItemWindow() const { return LoadedMainWindow(); }

MainView* App::LoadedMainView() const { return LoadedMainWindow(); }

// ---------------------------------------------------------------- options dialog

void App::ShowOptions() {
  if (options_) {
    options_->raise();
    options_->activateWindow();
    return;
  }
  // The dialog places itself beside the main window and previews on it.
  if (!main_) ShowMainWindow();
  options_ = new Opzioni(*this);
  options_->Open();
}

void App::ShowOptionsFromTray() {
  Tessaloro* w = MainWindow();
  if (w->isMinimized()) w->showNormal();
  ShowMainWindow();
  ShowOptions();
}

void App::UnloadOptions() {
  if (options_) options_->Unload();
}

Opzioni* App::OptionsDialog() const { return options_.data(); }

void App::MainWindowUnloading() {
  UnloadOptions();
  main.MainShown = false;
  main.EditMode = false;
}

// ---------------------------------------------------------------- MainHost

void App::Text1Changed() {
  main.TextChanged = true;
  // The end of the pause turns the watcher on again, which may let a tick re-enter
  // a capture that set this text; that is expected.
  WatcherPause pause(*this);
  FollowClipTextInMars(history);
}

void App::SetColours(const Appearance& a) { CopyColours(a, main); }

void App::SetDefaultPlace(const layout::Rect& place, float rapp) {
  main.DefaultLeft = place.left;
  main.DefaultTop = place.top;
  main.DefaultWidth = place.width;
  main.DefaultHeight = place.height;
  main.DefaultRapp = rapp;
}

void App::StartSplitterDrag() {
  main.SplitterArmed = false;
  main.SplitterDrag = true;
}

void App::EndSplitterDrag(float rapp) {
  main.Rapp = rapp;
  main.SplitterDrag = false;
}

void App::SetFrameMargins(const QMargins& margins) {
  main.FrameLeft = margins.left();
  main.FrameTop = margins.top();
  main.FrameRight = margins.right();
  main.FrameBottom = margins.bottom();
}

void App::SetTrayOptionsItem(bool enabled) {
  if (tray_) tray_->MnuOpzioni->setEnabled(enabled);
}

void App::OptionsUnloaded() { options_.clear(); }

void App::MainWindowUnloaded() {
  // The unloaded window is gone for every later use, even before Qt deletes it:
  // the next use loads a new one.
  main_.clear();
  main.MainShown = false;
  main.EditMode = false;
  SetTrayOpenItems(true, false);
}

// ---------------------------------------------------------------- ActionsHost: the lists

RecallResult App::RecallEntry(SlotList list, const std::function<int()>& row, const PutAttempt& put) {
  return tess::RecallEntry(history, list, row, put);
}
MarsResult App::CopyToMars(int source) { return tess::CopyToMars(history, source); }
MarsResult App::InsertIntoMars(const QString& text, int target, InsertedIs kind) {
  return tess::InsertIntoMars(history, text, target, kind);
}
MarsResult App::PasteIntoMars(int target) { return tess::PasteIntoMars(history, target); }
bool App::DeleteClipEntry(int row, const std::function<bool()>& clearClipboard) {
  return tess::DeleteClipEntry(history, row, clearClipboard);
}
bool App::DeleteMarsEntry(int row) { return tess::DeleteMarsEntry(history, row); }
bool App::ClearList(SlotList list) { return tess::ClearList(history, list); }
int App::MoveEntry(SlotList list, int source, int target) { return tess::MoveEntry(history, list, source, target); }
QString App::CommitEdit(const QString& text1) { return tess::CommitEdit(history, text1); }
QString App::PastePending(int selStart, int selLength, const QString& entry) {
  return tess::PastePending(history, selStart, selLength, entry);
}
QString App::JoinClipEntries() { return tess::JoinClipEntries(history); }
void App::ReloadClipText() { tess::ReloadClipText(history); }

// ---------------------------------------------------------------- CaptureHost

bool App::WatcherOn() const { return tray_ && tray_->Timer1->isActive(); }

void App::SetWatcher(bool on) {
  if (!tray_) return;
  if (on)
    tray_->Timer1->start();
  else
    tray_->Timer1->stop();
}

void App::SetBusyPointer(bool busy) {
  // One pointer for the whole program: busy or default, never a stack of them.
  if (busy) {
    if (QApplication::overrideCursor())
      QApplication::changeOverrideCursor(Qt::BusyCursor);
    else
      QApplication::setOverrideCursor(Qt::BusyCursor);
  } else {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
  }
}

bool App::EditMode() const { return main.EditMode; }

void App::ShowText1(const QString& text) { MainWindow()->SetText1(text); }

void App::ShowCaptureFlash() {
  if (main_) main_->ShowCaptureFlash();
}

bool App::SoundOn() const { return shell.SoundOn == 1; }

void App::PumpEvents() { QCoreApplication::processEvents(); }

void App::FillClipColumn(const ClipCache& known) {
  if (main_) main_->FillClipColumn(&known);
}

void App::ScrollToCurrentRow() {
  if (main_) main_->ScrollToCurrentRow();
}

void App::ResetButtonStrip() {
  if (main_) main_->ResetButtonStrip();
}

bool App::MainVisible() const { return main_ && main_->isVisible(); }

void App::SetMainShown(bool shown) { main.MainShown = shown; }

void App::CaptureBegins() { EnterBusy(); }

void App::CaptureEnds(bool ok) {
  if (ok) {
    failedText_ = QString();
    storeFailureTold_ = false;
  } else {
    failedText_ = history.ClipText;
    // Once, and again only after a capture has succeeded in between.
    if (!storeFailureTold_) {
      storeFailureTold_ = true;
      ShowTrayMessage(QStringLiteral("Tessaloro"), kStoreFailureText);
    }
  }
  LeaveBusy();
}

void App::ListOperationEnds(bool ok) {
  if (ok) {
    listFailureTold_ = false;
  } else if (!listFailureTold_) {
    listFailureTold_ = true;
    ShowTrayMessage(QStringLiteral("Tessaloro"), kListFailureText);
  }
}

}  // namespace tess
