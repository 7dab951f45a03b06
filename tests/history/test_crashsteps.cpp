// Every file operation of a capture, a move, a delete and a settings save is made
// to fail, or to end the process, in turn (k = 1, 2, ... until the step
// completes). After a failure the program's own view must be whole at once;
// after a crash, once start-up has run on what is left. Whole means: every slot file of both lists
// present and readable, every entry where it was (or where the completed step
// put it), the new text absent or complete, and no scratch file left behind.

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/Must.h"
#include "files/FileFaults.h"
#include "files/TextFile.h"
#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/ItemOps.h"
#include "history/Move.h"
#include "history/Mars.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"
#include "history/StartHistory.h"
#include "settings/IniStore.h"

using namespace tess;
using namespace tess::test;

Q_DECLARE_METATYPE(std::function<bool(tess::HistoryState&)>)

namespace {

constexpr int kRows = 10;
constexpr int kMaxSteps = 200;  // no step of these has nearly as many file operations

using Step = std::function<bool(HistoryState&)>;

QStringList Rows(const QString& dataDir, bool clip) {
  QStringList rows;
  for (int n = 1; n <= kRows; ++n) {
    const QString path = clip ? ClipSlotPath(dataDir, n) : MarsSlotPath(dataDir, n);
    rows << ReadSlot(path).value_or(QStringLiteral("<missing or unreadable>"));
  }
  return rows;
}

// Files of the data folder that are not slot files 0..kRows of either list.
QStringList Strays(const QString& dataDir) {
  QStringList strays;
  static const QRegularExpression slot(QStringLiteral("^Testo (\\d{1,3})\\.(tox|mox)$"));
  for (const QString& name : QDir(dataDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
    const auto m = slot.match(name);
    if (!m.hasMatch() || m.captured(1).toInt() > kRows) strays << name;
  }
  return strays;
}

// A history of kRows rows in dir: the Lista Clipboard as given, the pouch p1..p10,
// slot 0 holding the newest entry as after a capture.
HistoryState Seed(const QTemporaryDir& dir, const QStringList& clip) {
  faults::Arm(0, faults::Mode::Fail);
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, clip);
  const QStringList mars = Numbered(QStringLiteral("p"), kRows);
  for (int n = 1; n <= kRows; ++n) Must(WriteSlot(h.MarsFiles.at(n), mars.at(n - 1)), "WriteSlot");
  Must(WriteSlot(h.ClipFiles.at(0), clip.value(0)), "WriteSlot");
  h.ClipText = h.LastClipText = clip.value(0);
  return h;
}

// Runs step in a child process that ends at its k-th file operation. True when
// the step completed before reaching it.
bool RunUntilCrash(const std::function<bool()>& step, int k) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    faults::Arm(k, faults::Mode::Crash);
    const bool ok = step();
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) qFatal("child did not exit");
  if (WEXITSTATUS(status) == faults::kCrashExit) return false;
  if (WEXITSTATUS(status) != 0) qFatal("the step failed without a fault");
  return true;
}

// Makes one attempt for each k = 1, 2, ... in a fresh folder, until an attempt
// says the step completed before its k-th file operation (or its checks failed).
// An attempt sets completed.
using Attempt = std::function<void(int k, const QTemporaryDir& dir, bool& completed)>;
void AtEveryStep(const Attempt& attempt) {
  for (int k = 1; k <= kMaxSteps; ++k) {
    QTemporaryDir dir;
    bool completed = false;
    attempt(k, dir, completed);
    if (completed || QTest::currentTestFailed()) return;
  }
  QFAIL("the step never completed");
}

}  // namespace

class TestCrashSteps : public QObject {
  Q_OBJECT
 private slots:
  void steps_data();
  void crashAtEveryStep_data() { steps_data(); }
  void crashAtEveryStep();
  void failureAtEveryStep_data() { steps_data(); }
  void failureAtEveryStep();
  void itemActionsAtEveryCrash_data();
  void itemActionsAtEveryCrash();
  void fullDiskKeepsHistoryAndCapturesLater();
  void settingsSaveAtEveryStep();
};

namespace {

// A row of steps_data: the step, and the rows before it and once it has completed.
struct StepCase {
  QStringList before;
  Step step;
  QStringList after;
  QStringList marsAfter;
};
StepCase FetchStepCase() {
  QFETCH(QStringList, before);
  QFETCH(Step, step);
  QFETCH(QStringList, after);
  QFETCH(QStringList, marsAfter);
  return {before, step, after, marsAfter};
}

}  // namespace

void TestCrashSteps::steps_data() {
  QTest::addColumn<QStringList>("before");  // Lista Clipboard rows 1..10
  QTest::addColumn<Step>("step");
  QTest::addColumn<QStringList>("after");   // the rows once the step has completed
  QTest::addColumn<QStringList>("marsAfter");

  const QStringList full = Numbered(QStringLiteral("r"), kRows);
  const QStringList mars = Numbered(QStringLiteral("p"), kRows);
  const auto capture = [](const QString& text) {
    return Step([text](HistoryState& h) {
      QuietHost host;
      h.ClipText = text;
      return CaptureClipText(h, host.cache, host);
    });
  };
  const auto move = [](SlotList list, int source, int target) {
    return Step([=](HistoryState& h) { return MoveEntry(h, list, source, target) != 0; });
  };
  const auto shifted = [&](const QString& text, QStringList rows) {
    rows.prepend(text);
    rows.removeLast();
    return rows;
  };

  QTest::newRow("capture into a full list") << full << capture("nuovo") << shifted("nuovo", full) << mars;
  QStringList partly = full.mid(0, 4);
  while (partly.size() < kRows) partly << QString();
  QTest::newRow("capture into a list with empty rows") << partly << capture("nuovo") << shifted("nuovo", partly)
                                                       << mars;
  const QString big(300000, QLatin1Char('x'));
  QTest::newRow("capture of a long text") << full << capture(big) << shifted(big, full) << mars;
  QTest::newRow("capture of a duplicate") << full << capture("r6") << full << mars;
  QStringList down = full;
  down.move(1, 5);  // entry of row 2 dropped on row 7 lands on row 6
  QTest::newRow("move down") << full << move(SlotList::Clip, 2, 7) << down << mars;
  QStringList up = full;
  up.move(8, 0);
  QTest::newRow("move up to the top") << full << move(SlotList::Clip, 9, 1) << up << mars;
  QStringList deleted = full;
  deleted.removeAt(2);
  deleted << QString();
  QTest::newRow("delete") << full << Step([](HistoryState& h) { return DeleteClipEntry(h, 3, [] { return false; }); })
                          << deleted << mars;
  QStringList marsMoved = mars;
  marsMoved.move(2, 8);
  QTest::newRow("move in the pouch") << full << move(SlotList::Mars, 3, 10) << full << marsMoved;
}

void TestCrashSteps::crashAtEveryStep() {
  const auto [before, step, after, marsAfter] = FetchStepCase();
  const QStringList marsBefore = Numbered(QStringLiteral("p"), kRows);

  AtEveryStep([&](int k, const QTemporaryDir& dir, bool& completed) {
    HistoryState h = Seed(dir, before);
    completed = RunUntilCrash([&] { return step(h); }, k);

    const HistoryState s = StartedHistory(dir, kRows);
    const QStringList clip = Rows(s.DataDir, true);
    const QStringList mars = Rows(s.DataDir, false);
    const bool done = clip == after && mars == marsAfter;
    const bool untouched = clip == before && mars == marsBefore;
    if (!(done || untouched) || (completed && !done)) {
      qWarning() << "crash at file operation" << k << (completed ? "(none, completed)" : "");
      QCOMPARE(clip, done ? after : before);
      QCOMPARE(mars, done ? marsAfter : marsBefore);
    }
    QVERIFY2(Strays(s.DataDir).isEmpty(), qPrintable(QString::number(k) + ": " + Strays(s.DataDir).join(", ")));
    QVERIFY(ReadSlot(s.ClipFiles.at(0)).has_value());
    // What start-up takes as handled is the newest entry, so a text that made it
    // into the list is not captured a second time.
    QCOMPARE(s.LastClipText, clip.first());
  });
}

void TestCrashSteps::failureAtEveryStep() {
  const auto [before, step, after, marsAfter] = FetchStepCase();
  const QStringList marsBefore = Numbered(QStringLiteral("p"), kRows);

  AtEveryStep([&](int k, const QTemporaryDir& dir, bool& completed) {
    HistoryState h = Seed(dir, before);
    faults::Arm(k, faults::Mode::Fail);
    const bool ok = step(h);
    completed = faults::OpsSeen() < k;
    faults::Arm(0, faults::Mode::Fail);

    // The running program's own view, with no start-up in between: a step that
    // says it failed changed nothing, one that says it succeeded is complete.
    const QStringList clip = Rows(h.DataDir, true);
    const QStringList mars = Rows(h.DataDir, false);
    const QByteArray where = "failure at file operation " + QByteArray::number(k);
    QVERIFY2(clip == (ok ? after : before), where.constData());
    QVERIFY2(mars == (ok ? marsAfter : marsBefore), where.constData());
    if (completed) QVERIFY2(ok, where.constData());

    const HistoryState s = StartedHistory(dir, kRows);
    QVERIFY2(Rows(s.DataDir, true) == clip, where.constData());
    QVERIFY2(Strays(s.DataDir).isEmpty(), qPrintable(where + ": " + Strays(s.DataDir).join(", ").toUtf8()));
  });
}

// A pouch paste and a delete shift the entries one rename at a time through an
// empty slot. After a crash at any step start-up makes every slot whole again:
// every entry is still there exactly once and in its order, and no empty row is
// left where the shift stopped (an empty row between two entries that was not
// there before).
void TestCrashSteps::itemActionsAtEveryCrash_data() {
  QTest::addColumn<QStringList>("clip");
  QTest::addColumn<QStringList>("mars");
  QTest::addColumn<Step>("step");
  QTest::addColumn<bool>("clipList");      // which list the step changes
  QTest::addColumn<QString>("added");      // the text it adds, if any
  QTest::addColumn<QString>("removed");    // the entry it removes, if any

  const QStringList full = Numbered(QStringLiteral("r"), kRows);
  QStringList partMars = Numbered(QStringLiteral("p"), 7);
  while (partMars.size() < kRows) partMars << QString();
  // The paste inserts the clipboard's text: slot 0 holds r1, the newest entry.
  QTest::newRow("pouch paste of the current entry") << full << partMars << Step([](HistoryState& h) {
    h.ClipRow = 1;
    return PasteIntoMars(h, 3).outcome == MarsOutcome::Inserted;
  }) << false << "r1" << QString();
  QStringList midHole = partMars;
  midHole[2].clear();  // the user's own hole at row 3: the text fills it, then moves down
  QTest::newRow("pouch paste below a hole") << full << midHole << Step([](HistoryState& h) {
    h.ClipRow = 1;
    return PasteIntoMars(h, 6).outcome == MarsOutcome::Inserted;
  }) << false << "r1" << QString();
  QTest::newRow("delete a history entry") << full << Numbered(QStringLiteral("p"), kRows) << Step([](HistoryState& h) {
    return DeleteClipEntry(h, 3, [] { return false; });
  }) << true << QString() << "r3";
  QStringList partClip = full.mid(0, 6);
  while (partClip.size() < kRows) partClip << QString();
  QTest::newRow("delete from a history with empty rows") << partClip << Numbered(QStringLiteral("p"), kRows)
                                                         << Step([](HistoryState& h) {
    return DeleteClipEntry(h, 1, [] { return false; });
  }) << true << QString() << "r1";
}

void TestCrashSteps::itemActionsAtEveryCrash() {
  QFETCH(QStringList, clip);
  QFETCH(QStringList, mars);
  QFETCH(Step, step);
  QFETCH(bool, clipList);
  QFETCH(QString, added);
  QFETCH(QString, removed);
  const auto entries = [](const QStringList& rows) {
    QStringList out;
    for (const QString& r : rows) {
      if (!r.isEmpty()) out << r;
    }
    return out;
  };
  const QStringList before = clipList ? clip : mars;
  // Empty rows with an entry somewhere below them.
  const auto holesWithin = [](const QStringList& rows) {
    int holes = 0;
    int empties = 0;
    for (const QString& r : rows) {
      if (r.isEmpty()) {
        ++empties;
      } else {
        holes += std::exchange(empties, 0);
      }
    }
    return holes;
  };

  AtEveryStep([&](int k, const QTemporaryDir& dir, bool& completed) {
    HistoryState h = Seed(dir, clip);
    for (int n = 1; n <= kRows; ++n) Must(WriteSlot(h.MarsFiles.at(n), mars.at(n - 1)), "WriteSlot");
    completed = RunUntilCrash([&] { return step(h); }, k);

    const HistoryState s = StartedHistory(dir, kRows);
    const QStringList changed = Rows(s.DataDir, clipList);
    const QStringList other = Rows(s.DataDir, !clipList);
    const QByteArray where = "crash at file operation " + QByteArray::number(k);
    QVERIFY2(other == (clipList ? mars : clip), where.constData());
    QVERIFY2(Strays(s.DataDir).isEmpty(), qPrintable(where + ": " + Strays(s.DataDir).join(", ").toUtf8()));
    QStringList kept = entries(changed);
    kept.removeAll(added);
    QStringList expected = entries(before);
    if (!removed.isEmpty() && !kept.contains(removed)) expected.removeAll(removed);
    QVERIFY2(kept == expected, qPrintable(where + ": " + changed.join(", ").toUtf8()));
    QVERIFY2(changed.count(added) <= 1 || added.isEmpty(), where.constData());
    QVERIFY2(holesWithin(changed) <= holesWithin(before), qPrintable(where + ": " + changed.join(", ").toUtf8()));
    if (completed && !added.isEmpty()) QVERIFY2(changed.contains(added), where.constData());
    if (completed && !removed.isEmpty()) QVERIFY2(!changed.contains(removed), where.constData());
  });
}

void TestCrashSteps::fullDiskKeepsHistoryAndCapturesLater() {
  // Every write from now on fails, as on a full disk; later the space is back.
  QTemporaryDir dir;
  const QStringList full = Numbered(QStringLiteral("r"), kRows);
  HistoryState h = Seed(dir, full);
  QuietHost host;
  faults::Arm(1, faults::Mode::Fail, true);
  h.ClipText = QStringLiteral("nuovo");
  QVERIFY(!CaptureClipText(h, host.cache, host));
  faults::Arm(0, faults::Mode::Fail);
  QCOMPARE(Rows(h.DataDir, true), full);
  QVERIFY(h.LastClipText != h.ClipText);  // not pretended stored: the next tick tries again
  QVERIFY(Strays(h.DataDir).isEmpty());

  QVERIFY(CaptureClipText(h, host.cache, host));
  QCOMPARE(Rows(h.DataDir, true).first(), QStringLiteral("nuovo"));
  QCOMPARE(Rows(h.DataDir, true).last(), QStringLiteral("r9"));
}

void TestCrashSteps::settingsSaveAtEveryStep() {
  const QByteArray old = "[Generali]\r\nSospendi=False\r\n";
  AtEveryStep([&](int k, const QTemporaryDir& dir, bool& completed) {
    const QString path = dir.filePath(QStringLiteral("Clip.ini"));
    PutBytes(path, old);
    IniStore ini;
    ini.IniPath = path;
    completed = RunUntilCrash(
        [&] {
          if (!ini.LoadIni()) return false;
          ini.SetIniValue(QStringLiteral("Generali"), QStringLiteral("Sospendi"), QStringLiteral("True"));
          return ini.SaveIni();
        },
        k);
    const QByteArray now = FileBytes(path);
    QVERIFY2(now == old || now == "[Generali]\r\nSospendi=True\r\n", now.constData());
    if (completed) QVERIFY(now != old);
    RemovePartialFiles(dir.path());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Clip.ini")});
  });
}

QTEST_GUILESS_MAIN(TestCrashSteps)
#include "test_crashsteps.moc"
