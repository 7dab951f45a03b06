// Recall, delete, clear and join on real data folders.

#include <QTemporaryDir>
#include <QtTest>

#include "history/HistoryState.h"
#include "history/ItemOps.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"
#include "history/StartHistory.h"

using namespace tess;
using namespace tess::test;

namespace {

// Reads pouch rows 1 through MemoCount in order, leaving out index 0, which the tests check on its
// own. A missing or unreadable slot shows as "<unreadable>", so it can never pass for an empty
// entry in a comparison.
QStringList MarsRows(const HistoryState& h) {
  QStringList rows;
  for (int n = 1; n <= h.MemoCount; ++n) rows << ReadSlot(h.MarsFiles.at(n)).value_or(QStringLiteral("<unreadable>"));
  return rows;
}

}  // namespace

// Each case builds a fresh HistoryState over its own QTemporaryDir with MakeHistory, so slot files
// from one case never reach the next.
class TestItemOps : public QObject {
  Q_OBJECT
 private slots:
  void deleteClipEntry_data();
  void deleteClipEntry();
  void deleteWithAMissingSlotLeavesNoHole();
  void deleteMarsEntryLeavesAHole();
  void rowsThatAreNoEntryChangeNothing();
  void join_data();
  void join();
  void clearList();
  void recallRetriesWithAFreshRead();
  void recallOfAMarsEntryIsLeftForTheWatcher();
  void recallOfAnEntryTooLargeForTheClipboard();
  void slotZeroMirrorsTheClipboard();
  void resizeHistory_data();
  void resizeHistory();
};

void TestItemOps::deleteClipEntry_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("clipRow");
  QTest::addColumn<int>("clipRowAfter");
  QTest::addColumn<bool>("cleared");
  QTest::addColumn<bool>("clearWorks");

  // Deleting a row above ClipRow moves the clipboard's entry up one: with row 3 gone, t5 goes from
  // row 5 to row 4, and ClipRow follows it.
  QTest::newRow("row 3 above ClipRow 5") << 3 << 5 << 4 << false << true;
  // A row below ClipRow leaves ClipRow as it was.
  QTest::newRow("below ClipRow") << 7 << 5 << 5 << false << true;
  // Deleting the clipboard's own entry keeps ClipRow at 5, which now names t6, and calls the clear
  // callback exactly once.
  QTest::newRow("the clipboard's entry") << 5 << 5 << 5 << true << true;
  // The clear is still asked for once, but because it reports failure, LastClipText keeps "older".
  QTest::newRow("the clipboard's entry, clear refused") << 5 << 5 << 5 << true << false;
  // The last row shows that the empty entry appended at the end replaces the deleted one, not a
  // shifted copy.
  QTest::newRow("last row") << 30 << 5 << 5 << false << true;
}

// The expected rows are the originals with the deleted row removed and one empty entry appended,
// so the list keeps its 30 rows. The clear callback counts its calls and returns clearWorks.
void TestItemOps::deleteClipEntry() {
  QFETCH(int, row);
  QFETCH(int, clipRow);
  QFETCH(int, clipRowAfter);
  QFETCH(bool, cleared);
  QFETCH(bool, clearWorks);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 30);
  const QStringList rows = Numbered(QStringLiteral("t"), 30);
  SetClipRows(h, rows);
  h.ClipRow = clipRow;
  h.ClipText = QStringLiteral("t5");
  h.LastClipText = QStringLiteral("older");
  int clears = 0;

  QVERIFY(DeleteClipEntry(h, row, [&] { ++clears; return clearWorks; }));
  QStringList expected = rows;
  expected.removeAt(row - 1);
  expected << QString();
  QCOMPARE(ClipRows(h), expected);
  QCOMPARE(h.ClipRow, clipRowAfter);
  QCOMPARE(clears, cleared ? 1 : 0);
  // LastClipText takes ClipText "t5" only when the clipboard's entry was deleted and the clear
  // succeeded. In every other case it keeps its earlier value.
  QCOMPARE(h.LastClipText, cleared && clearWorks ? QStringLiteral("t5") : QStringLiteral("older"));
}

void TestItemOps::deleteWithAMissingSlotLeavesNoHole() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, Numbered(QStringLiteral("t"), 10));
  // Removing slot 6 puts a gap inside the rows that shift up. The empty entry expected at row 5 is
  // that gap, moved up one row.
  QVERIFY(QFile::remove(h.ClipFiles.at(6)));
  QVERIFY(DeleteClipEntry(h, 3, [] { return true; }));
  // The missing slot counts as an empty entry: every slot exists again, no entry
  // is held twice and none but t3 is gone.
  QCOMPARE(ClipRows(h), QStringList({"t1", "t2", "t4", "t5", "", "t7", "t8", "t9", "t10", ""}));
}

// Unlike the clip list, a pouch delete empties the entry in place. No row below shifts, and
// MarsRow stays 4 on the now-empty row.
void TestItemOps::deleteMarsEntryLeavesAHole() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  for (int n = 1; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles.at(n), QStringLiteral("m%1").arg(n)));
  h.MarsRow = 4;
  QVERIFY(DeleteMarsEntry(h, 4));
  QStringList expected = Numbered(QStringLiteral("m"), 10);
  // The list index is zero-based, so index 3 is row 4.
  expected[3].clear();
  QCOMPARE(MarsRows(h), expected);
  QCOMPARE(h.MarsRow, 4);
}

// Rows 0, 11 (one past the ten rows) and -1 address no entry. Every operation must refuse them and
// leave all rows, both slot 0 files and ClipRow as they were.
void TestItemOps::rowsThatAreNoEntryChangeNothing() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, Numbered(QStringLiteral("t"), 10));
  // Slot 0 of the pouch is written as well, so the final check can see that it was not touched.
  for (int n = 0; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles.at(n), QStringLiteral("m%1").arg(n)));
  QVERIFY(WriteSlot(h.ClipFiles.at(0), QStringLiteral("t1")));
  h.ClipRow = 1;
  bool cleared = false;
  for (const int row : {0, 11, -1}) {
    // The callback records any call; returning the assignment also reports the clear as
    // successful.
    QVERIFY(!DeleteClipEntry(h, row, [&] { return cleared = true; }));
    QVERIFY(!DeleteMarsEntry(h, row));
    QCOMPARE(RecallEntry(h, SlotList::Clip, [row] { return row; }, [](const QString&, OwnText) { return false; }),
             RecallResult::NoEntry);
  }
  QVERIFY(!cleared);
  QCOMPARE(ClipRows(h), Numbered(QStringLiteral("t"), 10));
  QCOMPARE(ReadSlot(h.ClipFiles.at(0)), std::optional<QString>(QStringLiteral("t1")));
  QCOMPARE(ReadSlot(h.MarsFiles.at(0)), std::optional<QString>(QStringLiteral("m0")));
  QCOMPARE(MarsRows(h), Numbered(QStringLiteral("m"), 10));
  QCOMPARE(h.ClipRow, 1);
}

void TestItemOps::join_data() {
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QString>("joined");

  // Joining starts at row 1, puts "\n" between entries and stops at the first empty entry, so "e"
  // after the hole is not included.
  QTest::newRow("stops at the first empty entry") << QStringList{"a", "b", "c", "", "e"} << QStringLiteral("a\nb\nc");
  QTest::newRow("every row filled") << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}
                                    << QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
  // An empty row 1 joins nothing and gives an empty string.
  QTest::newRow("row 1 empty") << QStringList{"", "b"} << QString();
  // The CRLF inside "a\r\nb" and the newline ending "c\n" are kept as they are; no separator is
  // added after the last entry.
  QTest::newRow("entries keep their own line breaks") << QStringList{"a\r\nb", "c\n"} << QStringLiteral("a\r\nb\nc\n");
}

void TestItemOps::join() {
  QFETCH(QStringList, rows);
  QFETCH(QString, joined);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, rows);
  // LastClipText is set to a non-empty value first so that the check can see the join empty it.
  h.LastClipText = QStringLiteral("x");
  // The joined text is returned and also stored in ClipText.
  QCOMPARE(JoinClipEntries(h), joined);
  QCOMPARE(h.ClipText, joined);
  QCOMPARE(h.LastClipText, QString());
}

void TestItemOps::clearList() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, Numbered(QStringLiteral("t"), 10));
  for (int n = 0; n <= 10; ++n) QVERIFY(WriteSlot(h.MarsFiles.at(n), QStringLiteral("m%1").arg(n)));
  h.ClipText = h.LastClipText = QStringLiteral("t4");
  h.ClipRow = 4;
  h.MarsRow = 2;

  // Clearing the pouch empties its ten rows but touches neither the clip rows nor LastClipText.
  QVERIFY(ClearList(h, SlotList::Mars));
  QCOMPARE(MarsRows(h), QStringList(10, QString()));
  QCOMPARE(ClipRows(h), Numbered(QStringLiteral("t"), 10));
  QCOMPARE(h.LastClipText, QStringLiteral("t4"));

  // Clearing the clip list also empties slot 0 and LastClipText. ClipText, ClipRow and MarsRow
  // keep their values.
  QVERIFY(ClearList(h, SlotList::Clip));
  QCOMPARE(ClipRows(h), QStringList(10, QString()));
  QVERIFY(SlotIsEmpty(h.ClipFiles.at(0)));
  QCOMPARE(h.ClipText, QStringLiteral("t4"));
  QCOMPARE(h.LastClipText, QString());
  QCOMPARE(h.ClipRow, 4);
  QCOMPARE(h.MarsRow, 2);
}

void TestItemOps::recallRetriesWithAFreshRead() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, Numbered(QStringLiteral("t"), 10));
  h.ClipText = h.LastClipText = QStringLiteral("t1");
  int row = 3;
  QStringList puts;
  QList<OwnText> kinds;
  // Busy twice; during the pump passes of the first attempt an entry is deleted
  // above and the current row moves: the next attempt reads again.
  const RecallResult acted = RecallEntry(h, SlotList::Clip, [&] { return row; }, [&](const QString& text, OwnText kind) {
    puts << text;
    kinds << kind;
    if (puts.size() == 1) {
      static_cast<void>(DeleteClipEntry(h, 1, [] { return true; }));
      row = 4;
    }
    return puts.size() < 3;
  });
  QCOMPARE(acted, RecallResult::Put);
  // Every put of a clip-list entry is tagged OwnText::Handled.
  QCOMPARE(kinds, QList<OwnText>(3, OwnText::Handled));
  // The first attempt reads row 3 (t3). Deleting row 1 moves t5 up to row 4, which the row
  // callback now returns, so both retries read t5 afresh instead of repeating t3.
  QCOMPARE(puts, QStringList({"t3", "t5", "t5"}));
  QCOMPARE(h.ClipRow, 4);
  QCOMPARE(h.ClipText, QStringLiteral("t5"));

  // An unreadable slot keeps the previous text, which is put again.
  QVERIFY(QFile::remove(h.ClipFiles.at(6)));
  row = 6;
  puts.clear();
  QCOMPARE(RecallEntry(h, SlotList::Clip, [&] { return row; }, [&](const QString& text, OwnText) {
    puts << text;
    return false;
  }), RecallResult::Put);
  QCOMPARE(puts, QStringList({"t5"}));
  // ClipRow still moves to the requested row 6, although its slot could not be read.
  QCOMPARE(h.ClipRow, 6);
}

void TestItemOps::recallOfAMarsEntryIsLeftForTheWatcher() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  QVERIFY(WriteSlot(h.MarsFiles.at(2), QStringLiteral("kept")));
  h.ClipRow = 1;
  h.MarsRow = 0;
  OwnText seen = OwnText::Handled;
  // The put returns false (not busy) once it receives "kept", so a single put ends the recall.
  QCOMPARE(RecallEntry(h, SlotList::Mars, [] { return 2; }, [&](const QString& text, OwnText kind) {
    seen = kind;
    return text != QStringLiteral("kept");
  }), RecallResult::Put);
  // A pouch entry is put as ToCapture rather than Handled. ClipRow stays on its clip entry, and
  // only MarsRow and ClipText change.
  QCOMPARE(seen, OwnText::ToCapture);
  QCOMPARE(h.MarsRow, 2);
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(h.ClipText, QStringLiteral("kept"));
}

void TestItemOps::recallOfAnEntryTooLargeForTheClipboard() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, Numbered(QStringLiteral("t"), 10));
  QVERIFY(WriteSlot(h.MarsFiles.at(2), QStringLiteral("m2")));
  // Sparse files: a read of either would take gigabytes of memory and many seconds.
  for (const QString& path : {h.ClipFiles.at(3), h.MarsFiles.at(2)}) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // int64_t{3} << 30 is 3 GiB. The shift is done in 64 bits so that it cannot overflow an int.
    QVERIFY(file.resize(int64_t{3} << 30));
  }
  QFile justOver(h.ClipFiles.at(5));
  // kRecallLimit + 3 puts the file only a few bytes past the limit, which is still refused.
  QVERIFY(justOver.open(QIODevice::ReadWrite) && justOver.resize(kRecallLimit + 3));
  h.ClipText = h.LastClipText = QStringLiteral("t1");
  h.ClipRow = 1;
  h.MarsRow = 0;

  int puts = 0;
  const auto put = [&](const QString&, OwnText) {
    ++puts;
    return false;
  };
  QCOMPARE(RecallEntry(h, SlotList::Clip, [] { return 3; }, put), RecallResult::TooLarge);
  QCOMPARE(RecallEntry(h, SlotList::Clip, [] { return 5; }, put), RecallResult::TooLarge);
  QCOMPARE(RecallEntry(h, SlotList::Mars, [] { return 2; }, put), RecallResult::TooLarge);
  // A refused recall never calls put and leaves ClipText, LastClipText, ClipRow and MarsRow
  // unchanged.
  QCOMPARE(puts, 0);
  QCOMPARE(h.ClipText, QStringLiteral("t1"));
  QCOMPARE(h.LastClipText, QStringLiteral("t1"));
  QCOMPARE(h.ClipRow, 1);
  QCOMPARE(h.MarsRow, 0);

  // The entries beside them are recalled as before.
  QCOMPARE(RecallEntry(h, SlotList::Clip, [] { return 4; }, put), RecallResult::Put);
  QCOMPARE(h.ClipText, QStringLiteral("t4"));
  QCOMPARE(h.ClipRow, 4);
}

void TestItemOps::resizeHistory_data() {
  QTest::addColumn<int>("memo");
  QTest::addColumn<int>("clipRow");
  QTest::addColumn<int>("marsRow");
  QTest::addColumn<int>("clipRowAfter");
  QTest::addColumn<int>("marsRowAfter");
  // Growing from 15 to 20 rows keeps both current rows.
  QTest::newRow("longer keeps both") << 20 << 10 << 7 << 10 << 7;
  // Shrinking to 10 keeps ClipRow 10, which is on the last row that remains.
  QTest::newRow("shorter, both still inside") << 10 << 10 << 3 << 10 << 3;
  // ClipRow 11 and MarsRow 15 lie beyond the ten remaining rows, so both become 0.
  QTest::newRow("shorter drops the rows beyond") << 10 << 11 << 15 << 0 << 0;
}

// The entries of the rows the list keeps stay where they were; a current row
// beyond a shorter list addresses no entry any more.
void TestItemOps::resizeHistory() {
  QFETCH(int, memo);
  QFETCH(int, clipRow);
  QFETCH(int, marsRow);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 15);
  SetClipRows(h, Numbered(QStringLiteral("voce"), 15));
  h.ClipRow = clipRow;
  h.MarsRow = marsRow;

  const ListRefresh refresh = ResizeHistory(h, memo);
  QCOMPARE(h.MemoCount, memo);
  // Each file list holds slot 0 plus one slot per row, hence memo + 1.
  QCOMPARE(h.ClipFiles.size(), memo + 1);
  QCOMPARE(h.MarsFiles.size(), memo + 1);
  QFETCH(int, clipRowAfter);
  QFETCH(int, marsRowAfter);
  QCOMPARE(h.ClipRow, clipRowAfter);
  QCOMPARE(h.MarsRow, marsRowAfter);
  // The first min(memo, 15) rows keep their texts; with memo 10 that is rows 1 to 10.
  QCOMPARE(ClipRows(h).first(std::min(memo, 15)), Numbered(QStringLiteral("voce"), std::min(memo, 15)));
  // Every resize shown asks for a relayout and a refresh of both columns.
  QVERIFY(refresh.relayout && refresh.clipColumn && refresh.marsColumn);
}

void TestItemOps::slotZeroMirrorsTheClipboard() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  SetClipRows(h, {"nuovo", "vecchio"});
  // What the program puts on the clipboard, in slot form; an emptied clipboard is the empty entry.
  QVERIFY(MirrorClipboard(h, QStringLiteral("riga\r\nàltra")));
  // The slot form adds a CRLF after the text, and the CRLF inside the text is kept.
  QCOMPARE(FileBytes(h.ClipFiles.at(0)), QByteArray("riga\r\n\xC3\xA0ltra\r\n"));
  QVERIFY(MirrorClipboard(h, QString()));
  QCOMPARE(FileBytes(h.ClipFiles.at(0)), QByteArray("\r\n"));
  // Writing slot 0 leaves rows 1 and 2 as they were.
  QCOMPARE(ClipRows(h).mid(0, 2), QStringList({"nuovo", "vecchio"}));

  // At start-up the newest entry counts as the clipboard's text: a clipboard
  // that still holds it is not captured again, so slot 0 holds it from the start.
  QVERIFY(StartHistory(h));
  QCOMPARE(h.LastClipText, QStringLiteral("nuovo"));
  // After StartHistory, LastClipText and slot 0 both hold row 1's "nuovo".
  QCOMPARE(FileBytes(h.ClipFiles.at(0)), QByteArray("nuovo\r\n"));
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestItemOps)
#include "test_itemops.moc"
