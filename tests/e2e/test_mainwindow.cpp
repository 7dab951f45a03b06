// The main window of the real program: opened from the tray with the texts
// captured so far, closed with its close box (which saves its geometry) and
// opened again in the same place.

#include <QFile>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kWaitMs = 10000;

}  // namespace

class MainWindowTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void closeBoxSavesTheGeometryAndReopeningRestoresIt() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    const qint64 pid = app->processId();
    const QString slot1 = desktop_.appPath(QStringLiteral("Dati/Testo 1.tox"));
    const QString slot2 = desktop_.appPath(QStringLiteral("Dati/Testo 2.tox"));

    // Two texts captured while the window is hidden.
    QVERIFY(desktop_.setClipboard(QStringLiteral("prima riga copiata")));
    QVERIFY(Desktop::waitFor([&] { return ReadAll(slot1) == "prima riga copiata\r\n"; }, kWaitMs));
    QVERIFY(desktop_.setClipboard(QStringLiteral("seconda riga copiata")));
    QVERIFY(Desktop::waitFor([&] { return ReadAll(slot2) == "prima riga copiata\r\n"; }, kWaitMs));
    QVERIFY(desktop_.windowsOutsideTray(pid).isEmpty());

    // A left click on the icon shows the window.
    QVERIFY(desktop_.clickTrayIcon(pid, 1));
    QStringList shown;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   shown = desktop_.windowsOutsideTray(pid);
                   return shown.size() == 1;
                 },
                 kWaitMs),
             "the icon showed no main window");
    const QString window = shown.first();
    QCOMPARE(desktop_.windowName(window), QStringLiteral("Tessaloro"));

    // The user moves and resizes it.
    QVERIFY(desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window,
                                                     QStringLiteral("620"), QStringLiteral("380")}) == 0);
    QVERIFY(desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), window,
                                                     QStringLiteral("230"), QStringLiteral("170")}) == 0);
    QRect placed;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   placed = desktop_.windowGeometry(window);
                   return placed.size() == QSize(620, 380);
                 },
                 kWaitMs),
             "the window did not take the new size");
    QTest::qWait(300);  // let the window manager's last configure arrive
    placed = desktop_.windowGeometry(window);

    // Its close box (Alt+F4 under openbox) unloads it; the program goes on in the tray.
    QVERIFY(desktop_.activate(window));
    QVERIFY(desktop_.key(QStringLiteral("alt+F4")));
    QVERIFY2(Desktop::waitFor([&] { return desktop_.windowsOutsideTray(pid).isEmpty(); }, kWaitMs),
             "the close box did not close the window");
    QCOMPARE(app->state(), QProcess::Running);
    const QByteArray ini = ReadAll(desktop_.appPath(QStringLiteral("Clip.ini")));
    for (const char* key : {"[Window]\r\n", "\r\nLeft=", "\r\nTop=", "\r\nWidth=", "\r\nHeight=",
                            "\r\nRapp=0.17\r\n", "\r\nPrimoPiano=True\r\n", "\r\nModo=3\r\n"}) {
      QVERIFY2(ini.contains(key), qPrintable(QStringLiteral("%1 missing in:\n%2")
                                                 .arg(QString::fromLatin1(key), QString::fromLatin1(ini))));
    }

    // Opened again: a new window in the same place and size.
    QVERIFY(desktop_.clickTrayIcon(pid, 1));
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   shown = desktop_.windowsOutsideTray(pid);
                   return shown.size() == 1 && desktop_.windowGeometry(shown.first()) == placed;
                 },
                 kWaitMs),
             qPrintable(QStringLiteral("reopened at %1 instead of %2")
                            .arg(shown.isEmpty() ? QStringLiteral("nowhere") : RectText(desktop_.windowGeometry(shown.first())),
                                 RectText(placed))));

    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }

 private:
  static QString RectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
  }
};

QTEST_GUILESS_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
