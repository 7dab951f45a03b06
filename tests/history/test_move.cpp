// Moving entries within a list by renames, and finishing a move that a crash
// interrupted, on real data folders.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "history/HistoryState.h"
#include "history/Move.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"

using namespace tess;
using namespace tess::test;

// SlotList is declared as a metatype so that it can serve as a QTest data column.
Q_DECLARE_METATYPE(tess::SlotList)

namespace {

constexpr int kRows = 10;

// Gives the file list of the chosen list: Clip selects ClipFiles, anything else MarsFiles.
const QStringList& Files(const HistoryState& h, SlotList list) {
  return list == SlotList::Clip ? h.ClipFiles : h.MarsFiles;
}

// Rows 1..kRows hold "e1".."e10"; the other list holds "o1".."o10".
void FillRows(const HistoryState& h, SlotList list) {
  const QStringList& mine = Files(h, list);
  const QStringList& other = Files(h, list == SlotList::Clip ? SlotList::Mars : SlotList::Clip);
  for (int n = 1; n <= kRows; ++n) {
    QVERIFY(WriteSlot(mine.at(n), QStringLiteral("e%1").arg(n)));
    QVERIFY(WriteSlot(other.at(n), QStringLiteral("o%1").arg(n)));
  }
}

// Strips the 'e' from each entry so that a row shows its entry's number. A missing file shows as
// "-", and an empty entry as an empty word.
QString Rows(const HistoryState& h, SlotList list) {
  QStringList rows;
  for (int n = 1; n <= kRows; ++n) {
    rows << ReadSlot(Files(h, list).at(n)).value_or(QStringLiteral("-")).remove(QLatin1Char('e'));
  }
  return rows.join(QLatin1Char(' '));
}

// Lists *.tmp files in DataDir, hidden ones included. A finished move or repair must leave none of
// them.
QStringList Scratch(const HistoryState& h) {
  return QDir(h.DataDir).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
}

// Row order after the move, as the numbers of the entries from the top.
const QString kUntouched = QStringLiteral("1 2 3 4 5 6 7 8 9 10");

}  // namespace

class TestMove : public QObject {
  Q_OBJECT
 private slots:
  void moves_data();
  void moves();
  void crashAtEveryStepIsFinishedAtStartUp_data();
  void crashAtEveryStepIsFinishedAtStartUp();
  void missingSlotInRangeBecomesAnEmptyEntry();
  void leftoverParkedFileBlocksTheSameMove();
  void leftoverScratchFiles();
};

void TestMove::moves_data() {
  QTest::addColumn<SlotList>("list");
  QTest::addColumn<int>("source");
  QTest::addColumn<int>("target");
  QTest::addColumn<int>("current");       // ClipRow / MarsRow before
  QTest::addColumn<int>("landing");       // 0: nothing moved
  QTest::addColumn<QString>("rows");
  QTest::addColumn<int>("currentAfter");

  for (const SlotList list : {SlotList::Clip, SlotList::Mars}) {
    const char* l = list == SlotList::Clip ? "clip" : "mars";
    // Prefixes the case name with the list and returns a pointer to the new row, so that *row(...)
    // can chain its values.
    const auto row = [&](const char* name) { return &QTest::newRow(QByteArray(l).append(' ').append(name)); };
    // Entry 5 lands at row 2 and entries 2 to 4 shift down one. A current row follows its own
    // entry, so 3 becomes 4.
    const QString up = QStringLiteral("1 5 2 3 4 6 7 8 9 10");
    *row("5 onto 2, current in between") << list << 5 << 2 << 3 << 2 << up << 4;
    *row("5 onto 2, current is the moved") << list << 5 << 2 << 5 << 2 << up << 2;
    *row("5 onto 2, current above") << list << 5 << 2 << 1 << 2 << up << 1;
    *row("5 onto 2, current below") << list << 5 << 2 << 6 << 2 << up << 6;
    // A drop onto row 6 places the entry above entry 6. With 2 taken out, that is row 5, and
    // entries 3 to 5 move up.
    const QString down = QStringLiteral("1 3 4 5 2 6 7 8 9 10");
    *row("2 onto 6 lands at 5") << list << 2 << 6 << 2 << 5 << down << 5;
    *row("2 onto 6, current shifts up") << list << 2 << 6 << 4 << 5 << down << 3;
    *row("2 onto 6, current at the drop row") << list << 2 << 6 << 6 << 5 << down << 6;
    *row("own row") << list << 4 << 4 << 4 << 0 << kUntouched << 4;
    *row("row just below") << list << 4 << 5 << 4 << 0 << kUntouched << 4;
    *row("1 onto the header") << list << 1 << 0 << 1 << 0 << kUntouched << 1;
    *row("3 onto the header") << list << 3 << 0 << 0 << 1 << QStringLiteral("3 1 2 4 5 6 7 8 9 10") << 0;
    *row("down to the last row stops above it")
        << list << 3 << 10 << 10 << 9 << QStringLiteral("1 2 4 5 6 7 8 9 3 10") << 10;
    *row("source out of range") << list << 11 << 2 << 1 << 0 << kUntouched << 1;
    *row("target out of range") << list << 2 << 11 << 1 << 0 << kUntouched << 1;
  }
}

void TestMove::moves() {
  QFETCH(SlotList, list);
  QFETCH(int, source);
  QFETCH(int, target);
  QFETCH(int, current);
  QFETCH(int, landing);
  QFETCH(QString, rows);
  QFETCH(int, currentAfter);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  FillRows(h, list);
  const SlotList other = list == SlotList::Clip ? SlotList::Mars : SlotList::Clip;
  const QString otherBefore = Rows(h, other);
  (list == SlotList::Clip ? h.ClipRow : h.MarsRow) = current;
  (list == SlotList::Clip ? h.MarsRow : h.ClipRow) = 7;

  // MoveEntry returns the row where the entry landed, or 0 when nothing moved.
  QCOMPARE(MoveEntry(h, list, source, target), landing);
  QCOMPARE(Rows(h, list), rows);
  QCOMPARE(list == SlotList::Clip ? h.ClipRow : h.MarsRow, currentAfter);
  // The other list's current row and rows must come through untouched, and no scratch file may
  // remain.
  QCOMPARE(list == SlotList::Clip ? h.MarsRow : h.ClipRow, 7);
  QCOMPARE(Rows(h, other), otherBefore);
  QCOMPARE(Scratch(h), QStringList());
}

void TestMove::crashAtEveryStepIsFinishedAtStartUp_data() {
  QTest::addColumn<SlotList>("list");
  QTest::addColumn<int>("source");
  QTest::addColumn<int>("target");
  QTest::addColumn<QString>("rows");
  for (const SlotList list : {SlotList::Clip, SlotList::Mars}) {
    const QByteArray l = list == SlotList::Clip ? "clip " : "mars ";
    QTest::newRow(l + "up 5 onto 2") << list << 5 << 2 << QStringLiteral("1 5 2 3 4 6 7 8 9 10");
    QTest::newRow(l + "down 2 onto 6") << list << 2 << 6 << QStringLiteral("1 3 4 5 2 6 7 8 9 10");
    // For adjacent rows, 7 onto 6 swaps the two entries.
    QTest::newRow(l + "next rows 7 onto 6") << list << 7 << 6 << QStringLiteral("1 2 3 4 5 7 6 8 9 10");
  }
}

// The process ends after each rename of a move in turn; the next start-up must
// complete that move with every entry present once.
void TestMove::crashAtEveryStepIsFinishedAtStartUp() {
  QFETCH(SlotList, list);
  QFETCH(int, source);
  QFETCH(int, target);
  QFETCH(QString, rows);

  // A throwaway folder yields the rename plan, whose length sets how many crash points are tried.
  QTemporaryDir probe;
  const HistoryState plan = MakeHistory(probe, kRows);
  // MoveRenames gives the ordered (from, to) renames for this move, which go through the parked
  // path built from the list and both rows.
  const auto renames = MoveRenames(Files(plan, list), ParkedMovePath(plan.DataDir, list, source, target), source, target);
  QVERIFY(renames.size() >= 2);

  // done runs from 0 to renames.size() inclusive, so both no rename and every rename are covered.
  for (size_t done = 0; done <= renames.size(); ++done) {
    QTemporaryDir dir;
    HistoryState h = MakeHistory(dir, kRows);
    FillRows(h, list);
    const auto steps = MoveRenames(Files(h, list), ParkedMovePath(h.DataDir, list, source, target), source, target);
    // Performing only the first done renames leaves the folder as a stop after that step would.
    for (size_t i = 0; i < done; ++i) QVERIFY(RenameSlotFile(steps[i].first, steps[i].second));

    QVERIFY2(RepairMoves(h), qPrintable(QStringLiteral("after %1 renames").arg(done)));
    // With no rename done, the rows must stay untouched. After any rename, the repair must finish
    // the move.
    const QString expected = done == 0 ? kUntouched : rows;
    QCOMPARE(Rows(h, list), expected);
    QCOMPARE(Scratch(h), QStringList());
    // Repairing again finds nothing more to do.
    QVERIFY(RepairMoves(h));
    QCOMPARE(Rows(h, list), expected);
  }
}

void TestMove::missingSlotInRangeBecomesAnEmptyEntry() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  FillRows(h, SlotList::Clip);
  // Slot 3 lies between the target and the source, so the shift has to carry a missing file.
  QVERIFY(QFile::remove(h.ClipFiles.at(3)));

  QCOMPARE(MoveEntry(h, SlotList::Clip, 5, 2), 2);
  // The double space is row 4: the missing slot shifted down and became an empty entry.
  QCOMPARE(Rows(h, SlotList::Clip), QStringLiteral("1 5 2  4 6 7 8 9 10"));
  QCOMPARE(Scratch(h), QStringList());
}

void TestMove::leftoverParkedFileBlocksTheSameMove() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  FillRows(h, SlotList::Clip);
  const QString parked = ParkedMovePath(h.DataDir, SlotList::Clip, 5, 2);
  // A file already at this move's parked path makes MoveEntry refuse, returning 0 and touching
  // neither the rows nor that file.
  QVERIFY(WriteSlot(parked, QStringLiteral("stray")));

  QCOMPARE(MoveEntry(h, SlotList::Clip, 5, 2), 0);
  QCOMPARE(Rows(h, SlotList::Clip), kUntouched);
  QCOMPARE(ReadSlot(parked), QStringLiteral("stray"));

  // With no hole to fill, start-up keeps the parked entry rather than drop one.
  QVERIFY(!RepairMoves(h));
  QCOMPARE(Rows(h, SlotList::Clip), kUntouched);
  QCOMPARE(ReadSlot(parked), QStringLiteral("stray"));
}

void TestMove::leftoverScratchFiles() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  FillRows(h, SlotList::Mars);
  // Two scratch names in DataDir: Temp.tmp holds a parked entry, and Temp~.tmp is matched by
  // Scratch as well.
  const QString legacy = h.DataDir + QStringLiteral("/Temp.tmp");
  const QString edit = h.DataDir + QStringLiteral("/Temp~.tmp");

  // One slot missing: the older program's parked entry goes there.
  QVERIFY(QFile::remove(h.MarsFiles.at(4)));
  QVERIFY(WriteSlot(legacy, QStringLiteral("e4")));
  QVERIFY(WriteSlot(edit, QStringLiteral("copy")));
  // Temp.tmp's "e4" fills the missing slot 4, so all ten rows read in order again, and both
  // scratch files are gone.
  QVERIFY(RepairMoves(h));
  QCOMPARE(Rows(h, SlotList::Mars), kUntouched);
  QCOMPARE(Scratch(h), QStringList());

  // No slot missing: a stale scratch file, dropped; every entry stays.
  QVERIFY(WriteSlot(legacy, QStringLiteral("stale")));
  // With every slot present, the stale Temp.tmp is removed and no row changes.
  QVERIFY(RepairMoves(h));
  QCOMPARE(Rows(h, SlotList::Mars), kUntouched);
  QCOMPARE(Scratch(h), QStringList());
}

QTEST_GUILESS_MAIN(TestMove)
#include "test_move.moc"
