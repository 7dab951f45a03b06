// Hand-off storm on the real program under openbox: while another client creates
// and destroys windows at a high rate, Ctrl+E hands entries to a stand-in editor
// again and again. Most times the editor shows a window and takes the paste;
// every tenth it ends at once without one, so the program searches the churning
// desktop for a window of its class until it gives up. The program must live
// through all of them, paste every time a window was there, and give up on an
// editor that is gone well before the 30 s bound.
//
// TESSALORO_STRESS_HANDOFFS sets how many hand-offs to run (default 100).
// The figures are printed.

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "e2e/DesktopTest.h"

using namespace tess::e2e;

namespace {

constexpr int kWaitMs = 10000;

int EnvInt(const char* name, int fallback) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(name, &ok);
  return ok && v > 0 ? v : fallback;
}

}  // namespace

class TestHandoffStorm : public DesktopTest {
  Q_OBJECT

  int Count(const QByteArray& word) const {
    return ReadAll(desktop_.appPath(QStringLiteral("editor.log"))).split('\n').count(word);
  }

  QString ActiveWindow() const {
    QString active;
    desktop_.run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}, &active);
    return active.trimmed();
  }

  bool WriteFile(const QString& relative, const QByteArray& bytes) const {
    QFile f(desktop_.appPath(relative));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }

 private slots:
  void handoffsWhileWindowsComeAndGo() {
    const int handoffs = EnvInt("TESSALORO_STRESS_HANDOFFS", 100);
    // The editor is a script, since the program starts it without arguments.
    const QString editor = desktop_.appPath(QStringLiteral("editor.sh"));
    QVERIFY(WriteFile(QStringLiteral("editor.sh"),
                      QStringLiteral("#!/bin/sh\nexec '%1' editor '%2' '%3'\n")
                          .arg(QStringLiteral(TESSALORO_HANDOFF_HELPER), desktop_.appPath(QStringLiteral("editor.log")),
                               desktop_.appPath(QStringLiteral("editor.mode")))
                          .toUtf8()));
    QVERIFY(QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(WriteFile(QStringLiteral("Clip.ini"), "[Generali]\r\nPathEditor=" + editor.toUtf8() + "\r\n"));

    QProcess* app = desktop_.startAppWithIcon(20000);
    QVERIFY2(app, qPrintable(desktop_.error()));
    QVERIFY(desktop_.setClipboard(QStringLiteral("voce")));
    const qint64 pid = app->processId();
    QVERIFY(desktop_.clickTrayIcon(pid, 1));
    QStringList shown;
    QVERIFY(Desktop::waitFor([&] { return (shown = desktop_.windowsOutsideTray(pid)).size() == 1; }, kWaitMs));
    const QString window = shown.first();

    QProcess churn;
    churn.setProcessEnvironment(desktop_.environment());
    churn.start(QStringLiteral(TESSALORO_HANDOFF_HELPER), {QStringLiteral("churn")});
    QVERIFY(churn.waitForStarted());
    struct EndChurn {
      QProcess& p;
      ~EndChurn() { Desktop::terminate(&p, 2000); }
    } endChurn{churn};

    int windows = 0, gone = 0, presses = 0;
    qint64 longestGoneMs = 0;
    QElapsedTimer sinceGone;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < handoffs; ++i) {
      const bool shows = i % 10 != 9;
      QVERIFY(WriteFile(QStringLiteral("editor.mode"), shows ? "window" : "gone"));
      // A Ctrl+E that arrives while the last hand-off still runs (one whose editor
      // ended at once gives up a little later) is ignored: press again until this
      // one has started the editor. Not sooner, or the press would take the focus
      // from an editor about to be pasted into.
      const int starts = Count("start");
      const bool started = Desktop::waitFor(
          [&] {
            if (app->state() != QProcess::Running) return true;
            desktop_.activate(window);
            desktop_.key(QStringLiteral("ctrl+e"));
            ++presses;
            return Desktop::waitFor([&] { return Count("start") > starts; }, kWaitMs);
          },
          60000);
      QVERIFY2(app->state() == QProcess::Running, qPrintable(QStringLiteral("ended at hand-off %1").arg(i + 1)));
      QVERIFY2(started, qPrintable(QStringLiteral("hand-off %1 never started the editor").arg(i + 1)));
      // How long the program went on searching for the editor that ended at once.
      if (sinceGone.isValid()) longestGoneMs = std::max(longestGoneMs, sinceGone.elapsed());
      sinceGone.invalidate();
      if (shows) {
        ++windows;
        QVERIFY2(Desktop::waitFor([&] { return Count("paste") == windows || app->state() != QProcess::Running; },
                                  kWaitMs * 4),
                 qPrintable(QStringLiteral("no paste at hand-off %1").arg(i + 1)));
        // The main window comes back to the front.
        QVERIFY(Desktop::waitFor([&] { return ActiveWindow() == window || app->state() != QProcess::Running; },
                                 kWaitMs));
      } else {
        ++gone;
        sinceGone.start();
        // The hand-off gives up 2 s after its editor ended; after the last one the
        // program is ended while it still waits.
        if (i + 1 < handoffs) QTest::qWait(3000);
      }
      QVERIFY2(app->state() == QProcess::Running, qPrintable(QStringLiteral("ended at hand-off %1").arg(i + 1)));
    }
    QCOMPARE(Count("paste"), windows);
    qInfo("%d hand-offs (%d with a window, %d to an editor gone at once) in %lld ms, %d presses of Ctrl+E; "
          "at most %lld ms from an editor gone at once to the next hand-off",
          handoffs, windows, gone, static_cast<long long>(clock.elapsed()), presses,
          static_cast<long long>(longestGoneMs));

    QVERIFY(Desktop::terminate(app));
    QCOMPARE(app->exitCode(), 0);
  }
};

QTEST_MAIN(TestHandoffStorm)
#include "test_handoffstorm.moc"
