// The application shell under hostile conditions: a quit that arrives while the
// first capture builds the main window, texts that cannot be stored, and
// settings files that are no settings files.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "app/App.h"
#include "app/ClipTray.h"
#include "fakes/TestApp.h"
#include "history/SlotFile.h"
#include "ui/main/Tessaloro.h"

using namespace tess;

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct Fixture : fake::TestApp {
  Fixture() { fake::AppSetup{.start = fake::Start::Bare}.Into(*this); }
  QString path(const QString& name) const { return dir.filePath(name); }
  QString clipSlot(int n) const { return ClipSlotPath(dir.filePath("Dati"), n); }
  void Copy(const QString& text) {
    clipboard->SetExternal(text);
    app->Tick();
  }
  // The data folder made unusable (a file takes its name) and usable again.
  void BreakDati() {
    QVERIFY(QDir(dir.path()).rename("Dati", "Dati.ok"));
    QFile f(path("Dati"));
    QVERIFY(f.open(QIODevice::WriteOnly));
  }
  void MendDati() {
    QVERIFY(QFile::remove(path("Dati")));
    QVERIFY(QDir(dir.path()).rename("Dati.ok", "Dati"));
  }
};

}  // namespace

class TestRobust : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // SIGTERM, SIGINT and SIGHUP reach QuitApp from the event loop; one that comes
  // while the first capture is loading the main window used to unload the window
  // under the capture's feet. The quit now waits for the tick to end, then runs
  // in order: the text is stored once and the window's settings are saved.
  void quitDuringTheFirstCapture() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    int asked = 0;
    QTimer signal;
    signal.setInterval(0);
    QObject::connect(&signal, &QTimer::timeout, [&] {
      if (f.app->LoadedMainWindow() && asked == 0) {
        ++asked;
        f.app->QuitApp();
      }
    });
    signal.start();
    f.Copy(QStringLiteral("prima cattura"));
    signal.stop();
    QCOMPARE(asked, 1);
    QVERIFY(!ReadAll(f.path("Clip.ini")).contains("[Window]"));  // not yet
    QTRY_VERIFY(f.app->LoadedMainWindow() == nullptr);
    QVERIFY(ReadAll(f.path("Clip.ini")).contains("[Window]"));
    QVERIFY(ReadAll(f.path("Clip.ini")).endsWith("Sospendi=False\r\n"));
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("prima cattura"));
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QString());
  }

  // A text that cannot be stored is said once through the tray icon, and again
  // only after a capture has succeeded in between; it is never taken as handled,
  // and it is not tried again (with its sound) at every tick.
  void storeFailureToldOnce() {
    Fixture f;
    QVERIFY(f.app->StartUp());
    f.Copy(QStringLiteral("uno"));
    QVERIFY(f.trayMessages.isEmpty());

    f.BreakDati();
    f.Copy(QStringLiteral("due"));
    QCOMPARE(f.trayMessages.size(), 1);
    QVERIFY(f.trayMessages.first().endsWith(kStoreFailureText));
    QCOMPARE(f.app->history.LastClipText, QStringLiteral("uno"));
    const qsizetype sounds = f.sound->commands.count(QStringLiteral("prev"));
    f.app->Tick();
    f.app->Tick();
    QCOMPARE(f.sound->commands.count(QStringLiteral("prev")), sounds);
    f.Copy(QStringLiteral("tre"));
    QCOMPARE(f.trayMessages.size(), 1);

    f.MendDati();
    f.Copy(QStringLiteral("quattro"));
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("quattro"));
    QCOMPARE(ReadSlot(f.clipSlot(2)).value_or("?"), QStringLiteral("uno"));
    QCOMPARE(f.trayMessages.size(), 1);

    f.BreakDati();
    f.Copy(QStringLiteral("cinque"));
    QCOMPARE(f.trayMessages.size(), 2);
    f.MendDati();
  }

  // A settings file of hundreds of megabytes is set aside at start-up, whole,
  // under Clip.ini.scartato; the program starts with the defaults at once and
  // writes a small settings file at quit.
  void hugeSettingsFileSetAside() {
    Fixture f;
    {
      QFile ini(f.path("Clip.ini"));
      QVERIFY(ini.open(QIODevice::WriteOnly));
      ini.write("[Generali]\r\nNumero di memorizzazioni=50\r\n");
      QVERIFY(ini.resize(qint64{200} << 20));
    }
    QVERIFY(f.app->StartUp());
    QCOMPARE(f.app->history.MemoCount, 30);
    QCOMPARE(QFileInfo(f.path("Clip.ini.scartato")).size(), qint64{200} << 20);
    f.app->QuitApp();
    QVERIFY(QFileInfo(f.path("Clip.ini")).size() < 1000);
  }

  // A folder named Clip.ini: defaults, and the program runs and captures.
  void settingsFolderGivesDefaults() {
    Fixture f;
    QVERIFY(QDir(f.dir.path()).mkdir("Clip.ini"));
    QVERIFY(f.app->StartUp());
    QCOMPARE(f.app->history.MemoCount, 30);
    f.Copy(QStringLiteral("uno"));
    QCOMPARE(ReadSlot(f.clipSlot(1)).value_or("?"), QStringLiteral("uno"));
    f.app->QuitApp();
    QVERIFY(QFileInfo(f.path("Clip.ini")).isDir());
  }
};

QTEST_MAIN(TestRobust)
#include "test_robust.moc"
