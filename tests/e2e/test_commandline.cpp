// The command line of the real program: --help and --version answer without a
// display; --show brings up the window of the instance already running for the
// folder and ends at once, or starts the program with its window shown.

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "e2e/DesktopTest.h"

using tess::e2e::Desktop;

namespace {

// Runs the real program as a child process and checks its command line from outside. The
// data-driven check strips the display variables, then compares exit code, output substrings and
// the application folder, so options that only print must neither need an X display nor prepare
// the folder. The two --show checks use the shared desktop_ fixture: either a tray instance
// already runs and the second process must quit quickly with code 0 while the first gains its
// window, or none runs and --show itself starts and shows it.
constexpr int kStartMs = 20000;
constexpr int kShowMs = 10000;
// --show to a running instance ends "at once": well within this, on a loaded machine.
constexpr int kShowExitMs = 5000;

struct Run {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

}  // namespace

class CommandLineTest : public tess::e2e::DesktopTest {
  Q_OBJECT

 private slots:
  void answersWithoutADisplay_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");   // a line standard output must hold
    QTest::addColumn<QByteArray>("err");   // a line standard error must hold

    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("Tessaloro 2.3.1\n")
                             << QByteArray();
    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("  --show ")
                          << QByteArray();
    QTest::newRow("short help") << QStringList{"-h"} << 0 << QByteArray("Usage: ")
                                << QByteArray();
    QTest::newRow("unknown option") << QStringList{"--shoe"} << 1 << QByteArray()
                                    << QByteArray("Unknown option 'shoe'");
    QTest::newRow("stray argument") << QStringList{"show"} << 1 << QByteArray()
                                    << QByteArray("unexpected argument: show");
  }

  void answersWithoutADisplay() {
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    // Taken before the run and compared at the end, so an answer that created or changed anything
    // in the application folder fails the row.
    const QStringList before = Desktop::snapshot(desktop_.appDir());

    QProcess process;
    QProcessEnvironment env = desktop_.environment();
    // With both variables gone the program has no display to reach, so a row passes only if the
    // program answers and exits without one.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(desktop_.programPath(), args);
    QVERIFY(process.waitForFinished(kShowExitMs));
    const QByteArray stdOut = process.readAllStandardOutput();
    const QByteArray stdErr = process.readAllStandardError();
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // An empty expected QByteArray is contained in any output, so rows that give no text for a
    // stream accept whatever that stream holds.
    QVERIFY2(stdOut.contains(out), stdOut.constData());
    QVERIFY2(stdErr.contains(err), stdErr.constData());
    QCOMPARE(Desktop::snapshot(desktop_.appDir()), before);   // no folder prepared
  }

  void showRaisesTheRunningInstance() {
    QProcess* app = desktop_.startAppWithIcon(kStartMs);
    QVERIFY2(app, qPrintable(desktop_.error()));
    // Started to the tray, the instance has no window of its own yet, so any window found later
    // comes from --show.
    QVERIFY(desktop_.windowsOutsideTray(app->processId()).isEmpty());

    // Round 0 shows a window that was never opened; round 1 shows it again after Ctrl+N has hidden
    // it.
    for (int round = 0; round < 2; ++round) {
      QProcess* second = desktop_.startApp({QStringLiteral("--show")});
      QVERIFY2(second, qPrintable(desktop_.error()));
      QVERIFY2(second->waitForFinished(kShowExitMs), "--show did not end at once");
      QCOMPARE(second->exitStatus(), QProcess::NormalExit);
      QCOMPARE(second->exitCode(), 0);

      QStringList shown;
      QVERIFY2(Desktop::waitFor(
                   [&] {
                     shown = desktop_.windowsOutsideTray(app->processId());
                     return !shown.isEmpty();
                   },
                   kShowMs),
               "the running instance showed no window");
      // Exactly one: --show must bring up the existing window, not add a second one.
      QCOMPARE(shown.size(), 1);
      QCOMPARE(desktop_.windowName(shown.first()), QStringLiteral("Tessaloro"));
      QCOMPARE(app->state(), QProcess::Running);

      // Hidden to the tray with the window's key Ctrl+N; the next --show brings it back.
      if (round == 0) {
        QVERIFY(desktop_.activate(shown.first()));
        QVERIFY(desktop_.key(QStringLiteral("ctrl+n")));
        QVERIFY(Desktop::waitFor(
            [&] { return desktop_.windowsOutsideTray(app->processId()).isEmpty(); }, kShowMs));
      }
    }
  }

  // No instance runs, so this process becomes the program itself and must keep running rather than
  // exit.
  void showStartsTheProgramWhenNoneRuns() {
    QProcess* app = desktop_.startApp({QStringLiteral("--show")});
    QVERIFY2(app, qPrintable(desktop_.error()));
    QStringList shown;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   shown = desktop_.windowsOutsideTray(app->processId());
                   return !shown.isEmpty();
                 },
                 kStartMs),
             "--show with no instance running showed no window");
    QCOMPARE(desktop_.windowName(shown.first()), QStringLiteral("Tessaloro"));
    // The data file under Dati shows that the started program prepared its folder as a normal
    // start does.
    QVERIFY(QFileInfo::exists(desktop_.appPath(QStringLiteral("Dati/Testo 30.mox"))));
    QCOMPARE(app->state(), QProcess::Running);
  }
};

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_commandline.moc"
