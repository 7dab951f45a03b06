#pragma once
// The common start of the tests that drive the application: an App over the
// fake platform in a folder of its own, its lists prepared and filled as the
// test asks. A step that fails ends the test program (Must): a QVERIFY in a
// constructor would only return from the constructor and let the test run on
// a half-made folder.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/App.h"
#include "fakes/FakePlatform.h"
#include "fakes/Must.h"
#include "fakes/Rows.h"
#include "history/SlotFile.h"

namespace tess::fake {

// An application and its fakes. Tests' fixtures derive from it and keep these names.
struct TestApp {
  QTemporaryDir dir;
  FakePlatform fakes = MakeFakePlatform();
  FakeClipboard* clipboard = fakes.clipboard;
  FakeSoundPlayer* sound = fakes.sound;
  FakeInstanceLock* lock = fakes.instanceLock;
  FakeEditorHandoff* editor = fakes.editor;
  std::unique_ptr<App> app;
  QStringList warnings;                   // "title|text" of each warning shown
  std::function<void()> onWarning;        // runs once, at the next warning
  QStringList trayMessages;               // "title|text" of each tray message
  int waitPasses = 0;                     // passes of the editor hand-off's wait
  std::function<void()> onWaitPass;       // runs once, at the next pass

  TestApp() = default;
  TestApp(const TestApp&) = delete;
  TestApp& operator=(const TestApp&) = delete;
};

// How far the application is brought before the test takes over.
enum class Start {
  Bare,      // only made: the test runs the start-up itself
  Prepared,  // the lists prepared by hand with memoCount slots, the window's state set
  StartUp,   // the program's own start-up, which reads Clip.ini
};

// What the application starts from. Unset parts stay as App makes them.
struct AppSetup {
  QString appDir = {};                             // the application's folder; else the TestApp's own
  std::optional<QByteArray> settings = std::nullopt;  // the bytes of Clip.ini, written before the App exists
  Start start = Start::Prepared;
  int memoCount = 10;                              // Start::Prepared: slots per list
  QStringList clip = {};                           // rows 1.. of the Lista Clipboard
  QStringList mars = {};                           // rows 1.. of the pouch
  std::optional<QString> current = std::nullopt;   // ClipText, LastClipText, slot 0 and the clipboard
  int listMode = 3;
  float rapp = 0.3f;
  QString editorPath = {};
  bool recordWarnings = true;                      // else the program's own message boxes show
  bool recordWaits = false;                        // the hand-off's wait counts passes instead of waiting
  QStringList captured = {};                       // texts other programs copy after the start, one tick each

  // Makes t.app in appDir, else in t.dir. Tray messages are recorded, never shown.
  void Into(TestApp& t) const {
    const QString folder = appDir.isEmpty() ? t.dir.path() : appDir;
    if (settings) {
      QFile f(folder + QStringLiteral("/Clip.ini"));
      Must(f.open(QIODevice::WriteOnly) && f.write(*settings) == settings->size(), "write Clip.ini");
    }
    t.app = std::make_unique<App>(std::move(t.fakes.platform), folder);
    App& app = *t.app;
    if (recordWarnings) {
      app.ShowWarning = [&t](const QString& title, const QString& text) {
        t.warnings << title + QLatin1Char('|') + text;
        if (auto hook = std::exchange(t.onWarning, nullptr)) hook();
      };
    }
    app.ShowTrayMessage = [&t](const QString& title, const QString& text) {
      t.trayMessages << title + QLatin1Char('|') + text;
    };
    if (recordWaits) {
      app.WaitPass = [&t] {
        ++t.waitPasses;
        if (auto hook = std::exchange(t.onWaitPass, nullptr)) hook();
      };
    }
    HistoryState& h = app.history;
    if (start == Start::StartUp) Must(app.StartUp(), "StartUp");
    if (start == Start::Prepared) {
      app.shell.IniPath = folder + QStringLiteral("/Clip.ini");
      h.MemoCount = memoCount;
      Must(PrepareClipSlots(h), "PrepareClipSlots");
      Must(PrepareMarsSlots(h), "PrepareMarsSlots");
      app.shell.Hints = MakeHints();
      app.main.ListMode = listMode;
      app.main.Rapp = rapp;
    }
    if (!editorPath.isEmpty()) app.shell.EditorPath = editorPath;
    for (int i = 0; i < clip.size(); ++i) Must(WriteSlot(h.ClipFiles.at(i + 1), clip.at(i)), "WriteSlot");
    for (int i = 0; i < mars.size(); ++i) Must(WriteSlot(h.MarsFiles.at(i + 1), mars.at(i)), "WriteSlot");
    if (current) {
      Must(WriteSlot(h.ClipFiles.at(0), *current), "WriteSlot");
      h.ClipText = h.LastClipText = *current;
      t.clipboard->text = *current;
    }
    for (const QString& text : captured) {
      t.clipboard->SetExternal(text);
      app.Tick();
    }
  }
};

}  // namespace tess::fake
