// Start-up and shutdown of the real program on a private desktop: the first
// start prepares its folder, a second start is refused without touching it, and
// SIGTERM ends the program in order, saving the suspension flag.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QThread>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;   // start-up on a loaded two-core machine
constexpr int kEndMs = 10000;

bool WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Slots 0..30 of both lists exist, each holding an empty text (its line end).
bool DefaultSlotsReady(const QString& appDir) {
  for (int n = 0; n <= 30; ++n) {
    for (const char* ext : {"tox", "mox"}) {
      const QFileInfo slot(QStringLiteral("%1/Dati/Testo %2.%3").arg(appDir).arg(n).arg(ext));
      if (!slot.exists() || slot.size() != 2) return false;
    }
  }
  return true;
}

}  // namespace

class StartupTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void firstStartPreparesTheFolder() {
    const QString ini = desktop_.appPath(QStringLiteral("Clip.ini"));
    const QString obsolete = desktop_.appPath(QStringLiteral("Sorla.ini"));
    QVERIFY(WriteAll(obsolete, "[Vecchio]\r\nChiave=1\r\n"));

    QProcess* app = desktop_.startApp();
    QVERIFY2(app, qPrintable(desktop_.error()));
    QVERIFY2(Desktop::waitFor([&] { return DefaultSlotsReady(desktop_.appDir()); }, kStartMs),
             "the slot files 0..30 of both lists were not all created with 2 bytes");
    QVERIFY(QFileInfo::exists(ini));
    QCOMPARE(QFileInfo(ini).size(), 0);          // created empty; nothing saved yet
    QVERIFY(!QFileInfo::exists(obsolete));
    QCOMPARE(app->state(), QProcess::Running);

    // The icon sits in the notification area (trayer: the top right 120x28 strip)
    // and the program shows no other window.
    QStringList windows;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   windows = desktop_.findWindows(QString(), app->processId());
                   return !windows.isEmpty();
                 },
                 kStartMs),
             "no tray icon appeared");
    QCOMPARE(windows.size(), 1);
    const QRect icon = desktop_.windowGeometry(windows.first());
    QVERIFY2(QRect(1280 - 120, 0, 120, 28).contains(icon),
             qPrintable(QStringLiteral("the icon is at %1,%2 %3x%4, not in the tray")
                            .arg(icon.x()).arg(icon.y()).arg(icon.width()).arg(icon.height())));
  }

  void secondInstanceIsRefusedAndTouchesNothing_data() {
    QTest::addColumn<bool>("bySignal");   // the box is ended by SIGTERM instead of OK
    QTest::newRow("OK") << false;
    QTest::newRow("SIGTERM") << true;
  }

  void secondInstanceIsRefusedAndTouchesNothing() {
    QFETCH(bool, bySignal);
    // Suspended, so that the first instance captures nothing while we compare.
    QVERIFY(WriteAll(desktop_.appPath(QStringLiteral("Clip.ini")),
                     "[Generali]\r\nSospendi=True\r\n"));
    QProcess* first = desktop_.startApp();
    QVERIFY2(first, qPrintable(desktop_.error()));
    QVERIFY(Desktop::waitFor([&] { return DefaultSlotsReady(desktop_.appDir()); }, kStartMs));
    const QStringList before = Desktop::snapshot(desktop_.appDir());

    QProcess* second = desktop_.startApp();
    QVERIFY2(second, qPrintable(desktop_.error()));
    QStringList boxes;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   boxes = desktop_.findWindows(QStringLiteral("^Tessaloro$"),
                                                second->processId());
                   return !boxes.isEmpty();
                 },
                 kStartMs),
             "the second instance showed no window titled \"Tessaloro\"");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(desktop_.windowName(boxes.first()), QStringLiteral("Tessaloro"));
    QCOMPARE(second->state(), QProcess::Running);   // waits for the box to be closed

    if (bySignal) {
      second->terminate();
    } else {
      QVERIFY(desktop_.activate(boxes.first()));
      QVERIFY(desktop_.key(QStringLiteral("Return")));
    }
    QVERIFY2(second->waitForFinished(kEndMs), "the second instance did not end");
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);

    QCOMPARE(Desktop::snapshot(desktop_.appDir()), before);
    QCOMPARE(first->state(), QProcess::Running);
  }

  // The first instance's main window stays on top of others; the second
  // instance's message must still show above it, not under it.
  void secondInstanceMessageIsAboveTheOnTopWindow() {
    QVERIFY(WriteAll(desktop_.appPath(QStringLiteral("Clip.ini")),
                     "[Generali]\r\nSospendi=True\r\n\r\n[Window]\r\nPrimoPiano=True\r\n"));
    QProcess* first = desktop_.startApp({QStringLiteral("--show")});
    QVERIFY2(first, qPrintable(desktop_.error()));
    QStringList mains;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   mains = desktop_.windowsOutsideTray(first->processId());
                   return !mains.isEmpty();
                 },
                 kStartMs),
             "the first instance showed no main window");
    QString state;
    desktop_.run(QStringLiteral("xprop"), {QStringLiteral("-id"), mains.first(), QStringLiteral("_NET_WM_STATE")},
                 &state);
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state));

    QProcess* second = desktop_.startApp();
    QVERIFY2(second, qPrintable(desktop_.error()));
    QStringList boxes;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   boxes = desktop_.findWindows(QStringLiteral("^Tessaloro$"), second->processId());
                   return !boxes.isEmpty();
                 },
                 kStartMs),
             "the second instance showed no message");
    // Bottom to top, as the window manager stacks them; given a moment to settle.
    const auto place = [&](const QString& window) {
      QString out;
      desktop_.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")},
                   &out);
      const QStringList ids = out.section(QLatin1Char('#'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (qsizetype i = 0; i < ids.size(); ++i) {
        if (ids[i].trimmed().toULongLong(nullptr, 16) == window.toULongLong()) return i;
      }
      return qsizetype{-1};
    };
    const bool above = Desktop::waitFor([&] { return place(boxes.first()) > place(mains.first()); }, 3000);
    if (!above) desktop_.screenshotForFailure(QStringLiteral("second-instance-under-main"));
    QVERIFY2(above, qPrintable(QStringLiteral("the message is at %1 in the stacking order, the main window at %2")
                                   .arg(place(boxes.first()))
                                   .arg(place(mains.first()))));
    second->terminate();
    QVERIFY2(second->waitForFinished(kEndMs), "the second instance did not end");
  }

  void sigtermSavesSuspensionAndEnds_data() {
    QTest::addColumn<QByteArray>("iniAtStart");   // "<none>": no file
    QTest::addColumn<QByteArray>("iniAtEnd");
    QTest::addColumn<bool>("duringStartUp");   // sent as soon as the settings file exists

    const QByteArray firstStartEnd("\r\n\r\n[Generali]\r\nSospendi=False\r\n");
    QTest::newRow("first start") << QByteArray("<none>") << firstStartEnd << false;
    QTest::newRow("suspended, Italian word")
        << QByteArray("[Generali]\r\nSospendi=Vero\r\n")
        << QByteArray("[Generali]\r\nSospendi=True\r\n") << false;
    QTest::newRow("other sections kept")
        << QByteArray("[Generali]\r\nSuono=0\r\n\r\n[Window]\r\nModo=2\r\n")
        << QByteArray("[Generali]\r\nSuono=0\r\nSospendi=False\r\n\r\n[Window]\r\nModo=2\r\n")
        << false;
    // The program is still preparing its folder: start-up finishes, then the
    // program ends as it would later.
    QTest::newRow("during start-up") << QByteArray("<none>") << firstStartEnd << true;
  }

  void sigtermSavesSuspensionAndEnds() {
    QFETCH(QByteArray, iniAtStart);
    QFETCH(QByteArray, iniAtEnd);
    QFETCH(bool, duringStartUp);
    const QString ini = desktop_.appPath(QStringLiteral("Clip.ini"));
    if (iniAtStart != "<none>") QVERIFY(WriteAll(ini, iniAtStart));

    QProcess* app = desktop_.startApp();
    QVERIFY2(app, qPrintable(desktop_.error()));
    if (duringStartUp) {
      // A close watch, not the shared 50 ms poll: start-up is short.
      const QDeadlineTimer deadline(kStartMs);
      while (!QFileInfo::exists(ini) && !deadline.hasExpired()) QThread::usleep(200);
      QVERIFY2(QFileInfo::exists(ini), "the settings file was not created");
    } else {
      QVERIFY(Desktop::waitFor([&] { return DefaultSlotsReady(desktop_.appDir()); }, kStartMs));
    }

    app->terminate();   // SIGTERM
    QVERIFY2(app->waitForFinished(kEndMs), "SIGTERM did not end the program");
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(ReadAll(ini), iniAtEnd);
  }

};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
