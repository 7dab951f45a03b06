// The tray icon of the real program, used with the mouse and the keyboard as a
// user would: a left click opens the main window; the right-click menu suspends
// the watcher (saved at the end) and quits the program in order.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QTest>

#include "e2e/Desktop.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kShowMs = 10000;
constexpr int kEndMs = 10000;
const QRect kTrayArea(1280 - 120, 0, 120, 28);   // where trayer sits

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

}  // namespace

class TrayTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(desktop_.start(), qPrintable(desktop_.error())); }

  void init() { QVERIFY2(desktop_.makeAppDir(), qPrintable(desktop_.error())); }

  void cleanup() {
    if (QTest::currentTestFailed())
      desktop_.screenshotForFailure(QString::fromLatin1(QTest::currentTestFunction()));
    desktop_.stopPrograms();
  }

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
  // Visible windows of the program other than its tray icon.
  QStringList windowsOutsideTray(qint64 pid) const {
    QStringList result;
    for (const QString& window : desktop_.findWindows(QString(), pid)) {
      if (!kTrayArea.contains(desktop_.windowGeometry(window))) result << window;
    }
    return result;
  }

  // The program's window in the tray strip, once trayer has placed it.
  QRect iconGeometry(qint64 pid) const {
    for (const QString& window : desktop_.findWindows(QString(), pid)) {
      const QRect geometry = desktop_.windowGeometry(window);
      if (kTrayArea.contains(geometry) && !geometry.isEmpty()) return geometry;
    }
    return {};
  }

  // Starts the program and waits until start-up is over: slot files made and
  // the icon placed in the tray.
  QProcess* startWithIcon() {
    QProcess* app = desktop_.startApp();
    if (!app) {
      qWarning("%s", qPrintable(desktop_.error()));
      return nullptr;
    }
    const QString lastSlot = desktop_.appPath(QStringLiteral("Dati/Testo 30.mox"));
    const bool ready = Desktop::waitFor(
        [&] { return QFileInfo::exists(lastSlot) && !iconGeometry(app->processId()).isNull(); },
        kStartMs);
    if (!ready) qWarning("start-up did not finish: no slot files or no tray icon");
    return ready ? app : nullptr;
  }

  // Clicks the icon where it is now, the pointer coming from elsewhere as a
  // user's would.
  bool clickIcon(QProcess* app, int button) {
    const QRect icon = iconGeometry(app->processId());
    if (icon.isNull()) return false;
    return desktop_.click(640, 400, 0) &&
           desktop_.click(icon.center().x(), icon.center().y(), button);
  }

  bool openMenu(QProcess* app) {
    if (!clickIcon(app, 3)) return false;
    const bool open = Desktop::waitFor(
        [&] { return !windowsOutsideTray(app->processId()).isEmpty(); }, kShowMs);
    if (!open) qWarning("a right click on the icon opened no menu");
    return open;
  }

  Desktop desktop_;
};

QTEST_GUILESS_MAIN(TrayTest)
#include "test_tray.moc"
