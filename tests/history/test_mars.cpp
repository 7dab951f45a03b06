// The pouch: copying an entry into its first hole and inserting before a row,
// with MarsRow following its entry, on real data folders.

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "history/HistoryState.h"
#include "history/Mars.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"

using namespace tess;
using namespace tess::test;

// The two enums are declared as metatypes so that they can be QTest data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(tess::MarsOutcome)
Q_DECLARE_METATYPE(tess::InsertedIs)

namespace {

// Every pouch here has ten rows. SetMars and MarsTexts rely on layouts of exactly ten words.
constexpr int kRows = 10;

// A pouch written from words: "-" an empty entry, "x" a missing slot file,
// anything else the entry's text.
void SetMars(const HistoryState& h, const QString& layout) {
  const QStringList words = layout.split(QLatin1Char(' '));
  // A layout of the wrong length fails the current test. Because QCOMPARE only returns from this
  // helper, the caller carries on.
  QCOMPARE(words.size(), kRows);
  for (int n = 1; n <= kRows; ++n) {
    const QString& w = words.at(n - 1);
    if (w == QLatin1String("x")) {
      QVERIFY(QFile::remove(h.MarsFiles.at(n)));
    } else {
      QVERIFY(WriteSlot(h.MarsFiles.at(n), w == QLatin1String("-") ? QString() : w));
    }
  }
}

// The pouch in the same words ("x" for a missing file).
QString MarsTexts(const HistoryState& h) {
  QStringList words;
  for (int n = 1; n <= kRows; ++n) {
    const std::optional<QString> text = ReadSlot(h.MarsFiles.at(n));
    // A missing file reads as "x" and an empty entry as "-", so MarsTexts gives back the same
    // layout words that SetMars takes.
    words << (!text ? QStringLiteral("x") : text->isEmpty() ? QStringLiteral("-") : *text);
  }
  return words.join(QLatin1Char(' '));
}

// Joins the bytes of every slot file in both lists, slot 0 included, each followed by '|'. A
// changed byte in any slot therefore shows up in the result.
QByteArray AllBytes(const HistoryState& h) {
  QByteArray all;
  for (const QStringList* files : {&h.ClipFiles, &h.MarsFiles}) {
    for (const QString& f : *files) all += FileBytes(f) + '|';
  }
  return all;
}

// A row outside 1..kRows, such as 0 for no MarsRow, gives an empty string; a missing file gives
// "x".
QString MarsText(const HistoryState& h, int row) {
  return row >= 1 && row <= kRows ? ReadSlot(h.MarsFiles.at(row)).value_or(QStringLiteral("x")) : QString();
}

// Entries 1 to 10 with holes at rows 3 and 7.
const QString kExample = QStringLiteral("1 2 - 4 5 6 - 8 9 10");

}  // namespace

class TestMars : public QObject {
  Q_OBJECT
 private slots:
  void insert_data();
  void insert();
  void insertRefusesWithoutChangingAFile_data();
  void insertRefusesWithoutChangingAFile();
  void copyToMars_data();
  void copyToMars();
  void pasteTakesWhatTheClipboardHolds_data();
  void pasteTakesWhatTheClipboardHolds();
  void megabytesOfText();
};

void TestMars::insert_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<int>("target");
  QTest::addColumn<InsertedIs>("kind");
  QTest::addColumn<int>("marsRow");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("marsRowAfter");

  const auto paste = InsertedIs::ClipboardText;
  const auto drop = InsertedIs::OtherText;
  // Holes at 3 and 7, row 5 current: the hole at 3 closes, N lands just above "5".
  const QString example = QStringLiteral("1 2 4 N 5 6 - 8 9 10");
  // A paste makes the inserted row the current one, so MarsRow goes from 9 to 4.
  QTest::newRow("paste, example") << kExample << 5 << paste << 9 << example << 4 << 4;
  QTest::newRow("drop, MarsRow on the target entry") << kExample << 5 << drop << 5 << example << 4 << 5;
  QTest::newRow("drop, MarsRow above the hole") << kExample << 5 << drop << 2 << example << 4 << 2;
  // MarsRow 4 names entry "4", which moves up into the closed hole, so MarsRow becomes 3.
  QTest::newRow("drop, MarsRow moves up") << kExample << 5 << drop << 4 << example << 4 << 3;
  // Row 8 lies below the target and the hole at 7 stays open, so MarsRow 8 is unaffected.
  QTest::newRow("drop, MarsRow below both") << kExample << 5 << drop << 8 << example << 4 << 8;
  QTest::newRow("drop, no MarsRow") << kExample << 5 << drop << 0 << example << 4 << 0;

  // The hole below the target: the entries from the target down move one row down.
  const QString below = QStringLiteral("1 2 - 4 5 6 7 8 9 10");
  const QString belowAfter = QStringLiteral("1 N 2 4 5 6 7 8 9 10");
  // Target 2 is above the hole at 3, so "2" shifts down into it and MarsRow 2 follows it to 3.
  QTest::newRow("hole below, MarsRow moves down") << below << 2 << drop << 2 << belowAfter << 2 << 3;
  QTest::newRow("hole below, MarsRow above") << below << 2 << drop << 1 << belowAfter << 2 << 1;
  QTest::newRow("hole below, MarsRow beyond") << below << 2 << drop << 4 << belowAfter << 2 << 4;

  // The hole is the target row itself, so N fills it and nothing shifts.
  QTest::newRow("hole at the target") << below << 3 << drop << 4 << QStringLiteral("1 2 N 4 5 6 7 8 9 10") << 3 << 4;
  // N goes into the hole at 3, just above target 4, so no entry moves and MarsRow 5 stays.
  QTest::newRow("hole just above the target")
      << below << 4 << drop << 5 << QStringLiteral("1 2 N 4 5 6 7 8 9 10") << 3 << 5;
  // Target 0 is the header row, so N goes to row 1: "1" and "2" shift down into the hole at 3, and
  // the paste sets MarsRow 1.
  QTest::newRow("header row inserts at row 1")
      << kExample << 0 << paste << 0 << QStringLiteral("N 1 2 4 5 6 - 8 9 10") << 1 << 1;
  // Rows 2 to 9 shift up into the hole at row 1, so N lands at 9, just above "10", and MarsRow 10
  // is unchanged.
  QTest::newRow("last row, hole at the top")
      << QStringLiteral("- 2 3 4 5 6 7 8 9 10") << 10 << drop << 10 << QStringLiteral("2 3 4 5 6 7 8 9 N 10") << 9 << 10;
  // The missing file at 7 is closed like an empty entry: entries 2 to 6 shift down a row so that N
  // fits at row 2.
  QTest::newRow("a missing slot is a hole")
      << QStringLiteral("1 2 3 4 5 6 x 8 9 10") << 2 << drop << 8 << QStringLiteral("1 N 2 3 4 5 6 8 9 10") << 2 << 8;
  // Of three holes above target 5, only the one at row 3, next to it, is closed; rows 1 and 2 stay
  // empty.
  QTest::newRow("only the first hole closes")
      << QStringLiteral("- - - 4 5 6 7 8 9 10") << 5 << drop << 0 << QStringLiteral("- - 4 N 5 6 7 8 9 10") << 4 << 0;
}

void TestMars::insert() {
  QFETCH(QString, before);
  QFETCH(int, target);
  QFETCH(InsertedIs, kind);
  QFETCH(int, marsRow);
  QFETCH(QString, after);
  QFETCH(int, row);
  QFETCH(int, marsRowAfter);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetMars(h, before);
  h.MarsRow = marsRow;
  // The text at MarsRow is taken before the insert, so the check below can follow that entry
  // through the shifts.
  const QString held = MarsText(h, marsRow);

  const MarsResult r = InsertIntoMars(h, QStringLiteral("N"), target, kind);
  QCOMPARE(r.outcome, MarsOutcome::Inserted);
  QCOMPARE(r.row, row);
  QCOMPARE(MarsTexts(h), after);
  QCOMPARE(h.MarsRow, marsRowAfter);
  // Whatever the shifts, MarsRow still names the entry it named.
  if (kind == InsertedIs::OtherText && marsRow > 0) QCOMPARE(MarsText(h, h.MarsRow), held);
  // After all the renames, the last row's slot file still exists.
  QVERIFY(QFileInfo::exists(h.MarsFiles.at(kRows)));
}

void TestMars::insertRefusesWithoutChangingAFile_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QString>("text");
  QTest::addColumn<MarsOutcome>("outcome");
  QTest::addColumn<int>("row");

  // Text equal to row 6's entry is reported as Present, together with that row.
  QTest::newRow("equal text present") << kExample << QStringLiteral("6") << MarsOutcome::Present << 6;
  QTest::newRow("equal is exact, case counts") << QStringLiteral("1 2 3 4 5 6 7 8 9 A") << QStringLiteral("A")
                                               << MarsOutcome::Present << 10;
  // With no hole there is no room, so the result is Full with row 0.
  QTest::newRow("full") << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << QStringLiteral("N") << MarsOutcome::Full << 0;
}

void TestMars::insertRefusesWithoutChangingAFile() {
  QFETCH(QString, before);
  QFETCH(QString, text);
  QFETCH(MarsOutcome, outcome);
  QFETCH(int, row);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetMars(h, before);
  h.MarsRow = 2;
  // All bytes are taken before the call, so any refused insert can be shown to have written
  // nothing.
  const QByteArray bytes = AllBytes(h);
  const MarsResult r = InsertIntoMars(h, text, 4, InsertedIs::ClipboardText);
  QCOMPARE(r.outcome, outcome);
  QCOMPARE(r.row, row);
  QCOMPARE(AllBytes(h), bytes);
  QCOMPARE(h.MarsRow, 2);
}

void TestMars::copyToMars_data() {
  QTest::addColumn<int>("source");
  QTest::addColumn<QString>("pouch");
  QTest::addColumn<MarsOutcome>("outcome");
  QTest::addColumn<int>("row");
  QTest::addColumn<QString>("after");
  QTest::addColumn<int>("marsRow");  // ClipRow is 4, MarsRow 9 before

  // c2 goes into the first hole, row 3. MarsRow 9 stays, since row 9 lies below the hole.
  QTest::newRow("first hole") << 2 << kExample << MarsOutcome::Inserted << 3
                              << QStringLiteral("1 2 c2 4 5 6 - 8 9 10") << 9;
  // Copying the clipboard's entry (ClipRow 4) moves MarsRow to the new row 3.
  QTest::newRow("the clipboard's entry") << 4 << kExample << MarsOutcome::Inserted << 3
                                         << QStringLiteral("1 2 c4 4 5 6 - 8 9 10") << 3;
  // c2 is already at row 6, so the result is Present with that row and nothing changes.
  QTest::newRow("already there") << 2 << QStringLiteral("1 2 - 4 5 c2 - 8 9 10") << MarsOutcome::Present << 6
                                 << QStringLiteral("1 2 - 4 5 c2 - 8 9 10") << 9;
  // Clip row 7 is empty, because only six rows were set. The result is Present with the first
  // hole, row 3, and the pouch is unchanged.
  QTest::newRow("empty entry selects the first hole") << 7 << kExample << MarsOutcome::Present << 3 << kExample << 9;
  QTest::newRow("full") << 2 << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << MarsOutcome::Full << 0
                        << QStringLiteral("1 2 3 4 5 6 7 8 9 10") << 9;
  // The header row addresses no entry, so the result is Nothing.
  QTest::newRow("header row") << 0 << kExample << MarsOutcome::Nothing << 0 << kExample << 9;
  // Clip slot 8 is removed before the call, so the copy cannot read its source and fails.
  QTest::newRow("missing entry file") << 8 << kExample << MarsOutcome::Failed << 0 << kExample << 9;
}

void TestMars::copyToMars() {
  QFETCH(int, source);
  QFETCH(QString, pouch);
  QFETCH(MarsOutcome, outcome);
  QFETCH(int, row);
  QFETCH(QString, after);
  QFETCH(int, marsRow);

  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"c1", "c2", "c3", "c4", "c5", "c6"});
  // Slot 0 holds c4, the same text as the entry at ClipRow.
  QVERIFY(WriteSlot(h.ClipFiles.at(0), QStringLiteral("c4")));
  QVERIFY(QFile::remove(h.ClipFiles.at(8)));
  SetMars(h, pouch);
  h.ClipRow = 4;
  h.MarsRow = 9;
  h.ClipText = h.LastClipText = QStringLiteral("stale");

  const MarsResult r = CopyToMars(h, source);
  QCOMPARE(r.outcome, outcome);
  QCOMPARE(r.row, row);
  QCOMPARE(MarsTexts(h), after);
  QCOMPARE(h.MarsRow, marsRow);
  // Every outcome except Nothing sets ClipText and LastClipText to "c4", replacing the "stale"
  // values.
  if (outcome != MarsOutcome::Nothing) {
    QCOMPARE(h.ClipText, QStringLiteral("c4"));
    QCOMPARE(h.LastClipText, QStringLiteral("c4"));
  }
}

void TestMars::pasteTakesWhatTheClipboardHolds_data() {
  QTest::addColumn<QString>("slot0");
  QTest::addColumn<QString>("clipText");
  QTest::addColumn<QString>("lastClipText");
  QTest::addColumn<QString>("pouch");
  QTest::addColumn<QString>("lastAfter");
  // The clipboard's text is the entry at ClipRow, and handled.
  QTest::newRow("entry at ClipRow") << "c2" << "c2" << "c2" << "1 2 4 c2 5 6 - 8 9 10" << "c2";
  // The program put a text there for the watcher to store (a pouch entry
  // recalled, the join): slot 0 holds it, ClipRow still names the old entry.
  // It is inserted, and stays to be stored.
  QTest::newRow("put, not yet stored") << "nuovo" << "nuovo" << "c2" << "1 2 4 nuovo 5 6 - 8 9 10" << "c2";
}

void TestMars::pasteTakesWhatTheClipboardHolds() {
  QFETCH(QString, slot0);
  QFETCH(QString, clipText);
  QFETCH(QString, lastClipText);
  QFETCH(QString, pouch);
  QFETCH(QString, lastAfter);
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetClipRows(h, {"c1", "c2", "c3"});
  QVERIFY(WriteSlot(h.ClipFiles.at(0), slot0));
  SetMars(h, kExample);
  h.ClipRow = 2;
  h.MarsRow = 8;
  h.ClipText = clipText;
  h.LastClipText = lastClipText;

  // With target 5, the hole at 3 closes and slot 0's text lands at row 4. MarsRow moves there, and
  // ClipText takes slot 0's text.
  const MarsResult r = PasteIntoMars(h, 5);
  QCOMPARE(r.outcome, MarsOutcome::Inserted);
  QCOMPARE(MarsTexts(h), pouch);
  QCOMPARE(h.MarsRow, 4);
  QCOMPARE(h.ClipText, slot0);
  QCOMPARE(h.LastClipText, lastAfter);
}

void TestMars::megabytesOfText() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, kRows);
  SetMars(h, kExample);
  // Four MiB of 'z' with one character outside Latin-1 at index 1000, so the text must survive the
  // write and read at full width.
  QString big(4 * 1024 * 1024, QLatin1Char('z'));
  big[1000] = QChar(0x263A);
  // Target 1 is above the hole at 3, so "1" and "2" shift down and the big text is stored at row
  // 1.
  QCOMPARE(InsertIntoMars(h, big, 1, InsertedIs::OtherText).outcome, MarsOutcome::Inserted);
  QCOMPARE(ReadSlot(h.MarsFiles.at(1)), std::optional<QString>(big));
  // The same text again is found, not stored twice; one character less is new.
  QCOMPARE(InsertIntoMars(h, big, 5, InsertedIs::OtherText).row, 1);
  big.chop(1);
  // Removing the last character makes the text differ, so it is inserted as new.
  QCOMPARE(InsertIntoMars(h, big, 5, InsertedIs::OtherText).outcome, MarsOutcome::Inserted);
}

QTEST_GUILESS_MAIN(TestMars)
#include "test_mars.moc"
