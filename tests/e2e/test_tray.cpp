// The tray icon of the real program, used with the mouse and the keyboard as a
// user would: a left click opens the main window; the right-click menu suspends
// the watcher (saved at the end) and quits the program in order.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kShowMs = 10000;
constexpr int kEndMs = 10000;

}  // namespace

class TrayTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void leftClickOpensTheMainWindow() {
    QProcess* app = startWithIcon();
    QVERIFY(app);
    QVERIFY(windowsOutsideTray(app->processId()).isEmpty());   // start-up shows none

    QVERIFY(clickIcon(app, 1));
    QStringList shown;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   shown = windowsOutsideTray(app->processId());
                   return !shown.isEmpty();
                 },
                 kShowMs),
             "a left click on the icon showed no window");
    QCOMPARE(shown.size(), 1);
    QVERIFY2(desktop_.windowName(shown.first()).startsWith(QLatin1String("Tessaloro")),
             qPrintable(desktop_.windowName(shown.first())));
  }

  void menuSuspendsAndQuits() {
    QProcess* app = startWithIcon();
    QVERIFY(app);

    // First enabled item is "Apri", "Minimizza" is greyed: two steps down is "Sospendi".
    QVERIFY(openMenu(app));
    QVERIFY(desktop_.key(QStringLiteral("Down")));
    QVERIFY(desktop_.key(QStringLiteral("Down")));
    QVERIFY(desktop_.key(QStringLiteral("Return")));
    QVERIFY(Desktop::waitFor([&] { return windowsOutsideTray(app->processId()).isEmpty(); },
                             kShowMs));

    // Suspended: a new clipboard text is not stored.
    QVERIFY(desktop_.setClipboard(QStringLiteral("non va nella lista")));
    QTest::qWait(3500);
    QCOMPARE(ReadAll(desktop_.appPath(QStringLiteral("Dati/Testo 1.tox"))), QByteArray("\r\n"));

    // Up from the top of the menu reaches its last item, "Esci".
    QVERIFY(openMenu(app));
    QVERIFY(desktop_.key(QStringLiteral("Up")));
    QVERIFY(desktop_.key(QStringLiteral("Return")));
    QVERIFY2(app->waitForFinished(kEndMs), "\"Esci\" did not end the program");
    QCOMPARE(app->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app->exitCode(), 0);
    QCOMPARE(ReadAll(desktop_.appPath(QStringLiteral("Clip.ini"))),
             QByteArray("\r\n\r\n[Generali]\r\nSospendi=True\r\n"));
  }

 private:
  QStringList windowsOutsideTray(qint64 pid) const { return desktop_.windowsOutsideTray(pid); }
  bool clickIcon(QProcess* app, int button) { return desktop_.clickTrayIcon(app->processId(), button); }

  QProcess* startWithIcon() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    if (!app) qWarning("%s", qPrintable(desktop_.error()));
    return app;
  }

  bool openMenu(QProcess* app) {
    if (!clickIcon(app, 3)) return false;
    const bool open = Desktop::waitFor(
        [&] { return !windowsOutsideTray(app->processId()).isEmpty(); }, kShowMs);
    if (!open) qWarning("a right click on the icon opened no menu");
    return open;
  }

};

QTEST_GUILESS_MAIN(TrayTest)
#include "test_tray.moc"
