// Start-up, shutdown and the watcher, driven through the application object
// with fake desktop facilities and a temporary application folder.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/App.h"
#include "app/ClipTray.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/MainMenu.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteRaw(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Names, sizes and contents of every file below dir, to prove nothing was touched.
QStringList Listing(const QString& dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out << path + QLatin1Char(':') + QString::fromLatin1(ReadAll(path).toHex());
  }
  out.sort();
  return out;
}

struct Fixture : fake::TestApp {
  Fixture() { fake::AppSetup{.start = fake::Start::Bare}.Into(*this); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QString clipSlot(int n) const { return ClipSlotPath(dir.filePath("Dati"), n); }
};

}  // namespace

class TestApp : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void firstStartInEmptyFolder() {
    Fixture f;
    WriteRaw(f.path("Sorla.ini"), "old");
    QVERIFY(f.app->StartUp());

    QCOMPARE(ReadAll(f.path("Clip.ini")), QByteArray());
    QVERIFY(!QFile::exists(f.path("Sorla.ini")));
    for (int n = 0; n <= 30; ++n) {
      QCOMPARE(QFileInfo(f.clipSlot(n)).size(), 2);
      QCOMPARE(QFileInfo(MarsSlotPath(f.path("Dati"), n)).size(), 2);
    }
    QVERIFY(!QFile::exists(f.clipSlot(31)));
    QCOMPARE(f.app->history.MemoCount, 30);
    QCOMPARE(f.app->main.ListMode, 3);
    QCOMPARE(f.app->shell.SoundOn, int16_t(1));
    QCOMPARE(f.app->main.Rapp, 0.17f);
    QVERIFY(f.app->history.ClipText.isEmpty());
    QCOMPARE(f.app->shell.Hints.size(), 17);
    QCOMPARE(f.app->shell.Hints[0], QStringLiteral("Tessaloro 2.3  Rev. 1"));
    QCOMPARE(f.sound->commands, QStringList({"open " + f.path("Clip.wav"), "play"}));
    QVERIFY(f.app->tray()->Timer1->isActive());
    QCOMPARE(f.app->tray()->Timer1->interval(), 1500);
    QVERIFY(f.app->tray()->MnuApri->isEnabled());
    QVERIFY(!f.app->tray()->MnuMinimizza->isEnabled());
    QVERIFY(f.app->LoadedMainWindow() == nullptr);
    QVERIFY(!f.app->main.MainShown);
    QCOMPARE(f.app->main.RowChars, 0);
  }

  void secondInstanceTouchesNothing() {
    Fixture f;
    WriteRaw(f.path("Sorla.ini"), "old");
    f.lock->result = false;
    const QStringList before = Listing(f.dir.path());
    QVERIFY(!f.app->StartUp());
    QCOMPARE(f.warnings, QStringList({"Tessaloro|Tessaloro è già in esecuzione !!"}));
    QCOMPARE(Listing(f.dir.path()), before);
    QVERIFY(f.sound->commands.isEmpty());
  }

  void startUpReadsSettings_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<int>("memo");
    QTest::addColumn<int>("sound");
    QTest::addColumn<bool>("suspended");
    QTest::newRow("defaults") << QByteArray("[Generali]\r\n") << 30 << 1 << false;
    QTest::newRow("tuned") << QByteArray("[Generali]\r\nNumero di memorizzazioni=12\r\nSuono=0\r\nSospendi=Vero\r\n")
                           << 12 << 0 << true;
    QTest::newRow("out of range, LF ends") << QByteArray("[Generali]\nNumero di memorizzazioni=101\nSuono=-1\nSospendi=true\n")
                                           << 30 << 1 << false;
    QTest::newRow("garbage") << QByteArray("\x00\xff[Gen\r\x01=\x02\r\n[Generali]\rSuono=x\r") << 30 << 1 << false;
  }
  void startUpReadsSettings() {
    QFETCH(QByteArray, ini);
    QFETCH(int, memo);
    QFETCH(int, sound);
    QFETCH(bool, suspended);
    Fixture f;
    WriteRaw(f.path("Clip.ini"), ini);
    QVERIFY(f.app->StartUp());
    QCOMPARE(f.app->history.MemoCount, memo);
    QCOMPARE(int(f.app->shell.SoundOn), sound);
    QCOMPARE(f.app->Suspended(), suspended);
    QCOMPARE(f.app->tray()->Timer1->isActive(), !suspended);
    QVERIFY(QFile::exists(f.clipSlot(memo)));
    QVERIFY(!QFile::exists(f.clipSlot(memo + 1)));
    // The start sound plays whatever "Suono" says.
    QVERIFY(f.sound->commands.contains("play"));
  }

  void newestEntryCountsAsHandled() {
    Fixture f;
    QDir().mkpath(f.path("Dati"));
    QVERIFY(WriteSlot(f.clipSlot(1), QStringLiteral("già vista")));
    QVERIFY(f.app->StartUp());
    QCOMPARE(f.app->history.ClipText, QStringLiteral("già vista"));
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("già vista"));
    // The same text on the clipboard is not captured again.
    f.clipboard->text = QStringLiteral("già vista");
    f.app->Tick();
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QString());
  }

  void unloadSavesSospendiAsTheEngineWritesIt() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->tray()->MnuSospendi->trigger();
    QVERIFY(!f.app->tray()->Timer1->isActive());
    f.app->UnloadClipTray();
    QCOMPARE(ReadAll(f.path("Clip.ini")), QByteArray("\r\n\r\n[Generali]\r\nSospendi=True\r\n"));
    QCOMPARE(f.sound->commands.last(), QStringLiteral("close"));
  }

  void sospendiStopsAndRestartsTheWatcher() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->tray()->MnuSospendi->trigger();
    QVERIFY(!f.app->tray()->Timer1->isActive());
    // A tick already under way when the item was checked does not restart it.
    f.app->Tick();
    QVERIFY(!f.app->tray()->Timer1->isActive());
    f.app->ResumeWatcher();
    QVERIFY(!f.app->tray()->Timer1->isActive());
    f.app->tray()->MnuSospendi->trigger();
    QVERIFY(f.app->tray()->Timer1->isActive());
  }

  // The tray pictures are drawn by the program itself; they must look as Qt's own
  // SVG icon drawing of the same files, at every size a notification area asks.
  void trayPicturesAreTheirSvgDrawnAtTheSizeAsked() {
    QList<QImage> frames;
    for (int frame = 0; frame < 4; ++frame) {
      const QIcon icon = TrayPicture(frame);
      const QIcon qtDrawn(QStringLiteral(":/tray/eyes%1.svg").arg(frame));
      for (const int side : {16, 22, 24, 32, 48}) {
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        QCOMPARE(image.size(), QSize(side, side));
        QCOMPARE(image, qtDrawn.pixmap(QSize(side, side)).toImage());
      }
      // Asked again, as the watcher does at every tick, and for a wide area.
      QCOMPARE(icon.pixmap(QSize(22, 22)).toImage(), qtDrawn.pixmap(QSize(22, 22)).toImage());
      QCOMPARE(icon.actualSize(QSize(40, 22)), QSize(22, 22));
      frames << icon.pixmap(QSize(32, 32)).toImage();
    }
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) QVERIFY2(frames[a] != frames[b], "two frames look the same");
  }

  void trayAnimatesWhileTheWindowIsHidden() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    QList<int> frames;
    for (int i = 0; i < 5; ++i) {
      f.app->Tick();
      frames << f.app->tray()->ShownFrame();
    }
    QCOMPARE(frames, QList<int>({1, 2, 3, 0, 1}));
  }

  void watcherCapturesEachNewTextOnce() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.clipboard->SetExternal(QStringLiteral("uno"));
    f.app->Tick();  // the first capture creates the main window, hidden
    QVERIFY(f.app->LoadedMainWindow() != nullptr);
    QVERIFY(!f.app->LoadedMainWindow()->isVisible());
    QVERIFY(!f.app->main.MainShown);
    f.app->Tick();  // the same text again
    f.clipboard->SetExternal(QStringLiteral("due"));
    f.app->Tick();
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("due"));
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QStringLiteral("uno"));
    QCOMPARE(ReadSlot(f.clipSlot(3)).value_or("?"), QString());
    // One sound per new text, besides the start sound.
    QCOMPARE(f.sound->commands.count(QStringLiteral("prev")), 2);
    QCOMPARE(f.app->history.ClipRow, 1);
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("due"));
    QVERIFY(f.app->tray()->Timer1->isActive());
  }

  void ownTextIsCapturedOnlyWhenAsked() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    QCOMPARE(f.app->PutOwnText(QStringLiteral("ripreso"), OwnText::Handled), Clipboard::Status::Ok);
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("ripreso"));
    f.app->Tick();
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QString());
    // A text meant for the history is taken by the next poll.
    QCOMPARE(f.app->PutOwnText(QStringLiteral("da salvare"), OwnText::ToCapture), Clipboard::Status::Ok);
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("ripreso"));
    f.app->Tick();
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("da salvare"));
  }

  void ownTextReportsTheClipboardsAnswer() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    // Busy is retried; the failure that ends the retries reaches the caller.
    f.clipboard->nextStatuses = {Clipboard::Status::Busy, Clipboard::Status::Failed};
    QCOMPARE(f.app->PutOwnText(QStringLiteral("rifiutato"), OwnText::Handled), Clipboard::Status::Failed);
    QCOMPARE(f.clipboard->puts, 2);
    QVERIFY(f.clipboard->putTexts.isEmpty());
    // The clipboard kept its old text, which differs from LastClipText: the next poll
    // handles what is really there.
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("rifiutato"));
  }

  void watcherPauseResumesOnEveryWayOut() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    QTimer* timer = f.app->tray()->Timer1;
    // An action that gives up half-way, as a full pouch or a cancelled dialog does.
    const auto action = [&](bool giveUp) {
      WatcherPause pause(*f.app);
      QVERIFY(!timer->isActive());
      QVERIFY(QApplication::overrideCursor());
      if (giveUp) return;
      f.app->history.ClipRow = 2;
    };
    action(true);
    QVERIFY(timer->isActive());
    QVERIFY(!QApplication::overrideCursor());
    action(false);
    QVERIFY(timer->isActive());
    // Suspended, the end of a pause leaves the watcher off.
    f.app->SetSuspended(true);
    QVERIFY(f.app->tray()->MnuSospendi->isChecked());
    action(true);
    QVERIFY(!timer->isActive());
    QVERIFY(!QApplication::overrideCursor());
    f.app->SetSuspended(false);
    QVERIFY(!f.app->tray()->MnuSospendi->isChecked());
    QVERIFY(timer->isActive());
  }

  void busyClipboardIsRetriedWithinTheTick() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.clipboard->SetExternal(QStringLiteral("occupato"));
    f.clipboard->nextStatuses = {Clipboard::Status::Busy, Clipboard::Status::Busy, Clipboard::Status::Busy};
    f.app->Tick();
    QCOMPARE(f.clipboard->reads, 4);
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("occupato"));
  }

  void nestedTickDuringACaptureStoresOnce() {
    // The capture pumps events; a tick that fires then must not store the text twice.
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->ShowMainWindow();
    f.app->tray()->Timer1->setInterval(0);  // tick at every pump pass
    f.clipboard->SetExternal(QStringLiteral("rientro"));
    f.app->Tick();
    QCoreApplication::processEvents();
    f.app->tray()->Timer1->setInterval(1500);
    QVERIFY2(f.clipboard->reads > 1, "no tick ran inside the capture");
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("rientro"));
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QString());
    QCOMPARE(f.sound->commands.count(QStringLiteral("prev")), 1);
  }

  void secretTextIsNeverStored() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.clipboard->SetExternal(QStringLiteral("hunter2"), true);
    f.app->Tick();
    QVERIFY(f.app->history.ClipText.isEmpty());
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QString());
    QCOMPARE(ReadSlot(f.clipSlot(0)).value_or("?"), QString());
  }

  void showAndHideKeepTheTrayItemsPaired() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->tray()->IconLeftDown();
    QVERIFY(f.app->main.MainShown);
    QVERIFY(f.app->LoadedMainWindow()->isVisible());
    QVERIFY(!f.app->tray()->MnuApri->isEnabled());
    QVERIFY(f.app->tray()->MnuMinimizza->isEnabled());
    // While the window is shown the tray rests on picture 2 and the eyes move.
    f.app->Tick();
    QCOMPARE(f.app->tray()->ShownFrame(), 2);
    QCOMPARE(f.app->main.MinBttnFrame, 1);
    f.app->tray()->MnuMinimizza->trigger();
    QVERIFY(!f.app->main.MainShown);
    QVERIFY(!f.app->LoadedMainWindow()->isVisible());
    QVERIFY(f.app->tray()->MnuApri->isEnabled());
    QVERIFY(!f.app->tray()->MnuMinimizza->isEnabled());
  }

  void quitSavesWindowThenSospendi() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->ShowMainWindow();
    f.app->QuitApp();
    const QByteArray ini = ReadAll(f.path("Clip.ini"));
    QVERIFY2(ini.indexOf("[Window]") >= 0 && ini.indexOf("[Window]") < ini.indexOf("[Generali]"), ini.constData());
    QVERIFY(ini.contains("Modo=3\r\n"));
    QVERIFY(ini.endsWith("[Generali]\r\nSospendi=False\r\n"));
    QVERIFY(f.app->LoadedMainWindow() == nullptr);
  }

  void closeBoxUnloadsAndTheNextUseLoadsAnew() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->ShowMainWindow();
    QPointer<QWidget> first = f.app->LoadedMainWindow();
    first->close();
    QVERIFY(f.app->LoadedMainWindow() == nullptr);
    QVERIFY(!f.app->main.MainShown);
    QVERIFY(f.app->tray()->MnuApri->isEnabled());
    QVERIFY(ReadAll(f.path("Clip.ini")).contains("[Window]"));
    // Opened again before Qt has deleted the old one: a new window, which stays.
    f.app->ShowMainWindow();
    QPointer<QWidget> second = f.app->LoadedMainWindow();
    QVERIFY(second != first);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QVERIFY(!second.isNull() && second->isVisible());
    QVERIFY(f.app->main.MainShown);
  }

  void unusableFolderStartsWithDefaults() {
    // A folder that cannot be created (its parent is a file): nothing can be
    // written, yet the program starts, watches and keeps running.
    QTemporaryDir dir;
    WriteRaw(dir.filePath("file"), "x");
    auto fakes = fake::MakeFakePlatform();
    fake::FakeClipboard* clipboard = fakes.clipboard;
    App app(std::move(fakes.platform), dir.filePath("file/app"));
    QVERIFY(app.StartUp());
    QCOMPARE(app.history.MemoCount, 30);
    QCOMPARE(app.main.ListMode, 3);
    clipboard->SetExternal(QStringLiteral("da nessuna parte"));
    app.Tick();
    QVERIFY(app.tray()->Timer1->isActive());
    app.ShowMainWindow();
    QVERIFY(app.LoadedMainWindow()->isVisible());
    app.QuitApp();
  }

  void quitFromTheWindowsOwnMenu() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->ShowMainWindow();
    Tessaloro* w = f.app->LoadedMainWindow();
    QPointer<QWidget> alive = w;
    w->SetMenuPopper([w](QMenu*) { w->PartsForTest().Menu->MnuEsci->trigger(); });
    w->PopupMenuForColumn(1);  // returns into the window after the quit
    QVERIFY(!alive.isNull());
    QVERIFY(ReadAll(f.path("Clip.ini")).contains("[Window]"));
    QVERIFY(ReadAll(f.path("Clip.ini")).endsWith("Sospendi=False\r\n"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
  }

  void readingRulesAndSecrets() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.app->history.ClipText = QStringLiteral("prima");
    // Busy twice, then the text: the rule keeps trying within one read.
    f.clipboard->text = QStringLiteral("dopo");
    f.clipboard->nextStatuses = {Clipboard::Status::Busy, Clipboard::Status::Busy};
    f.app->ReadClipboard();
    QCOMPARE(f.app->history.ClipText, QStringLiteral("dopo"));
    // A secret leaves ClipText as it was.
    f.clipboard->text = QStringLiteral("password");
    f.clipboard->secret = true;
    f.app->ReadClipboard();
    QCOMPARE(f.app->history.ClipText, QStringLiteral("dopo"));
    // Any other failure too.
    f.clipboard->secret = false;
    f.clipboard->nextStatuses = {Clipboard::Status::Failed};
    f.app->ReadClipboard();
    QCOMPARE(f.app->history.ClipText, QStringLiteral("dopo"));
  }
};

QTEST_MAIN(TestApp)
#include "test_app.moc"
