// Slot files: names, preparation of the set for a history length, and the
// write / read / size rules.

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "files/TextFile.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "history/SlotFixture.h"

using namespace tess;
using namespace tess::test;

// Tests the slot-file functions against real files in a temporary directory: slot names, how
// PrepareClipSlots and PrepareMarsSlots build and trim the set for h.MemoCount, and how text is
// written, read, sized and compared.
class TestSlotFile : public QObject {
  Q_OBJECT

 private slots:
  void slotNames();
  void firstRunCreatesEmptySlots();
  void shrinkDeletesAndGrowCreatesEmpty();
  void existingAndHigherFilesUntouched();
  // Under QtTest's convention, each _data slot fills the table of rows that the slot of the same
  // name runs once per row.
  void roundTrip_data();
  void roundTrip();
  void readsOldSingleByteFiles();
  void shortFileIsUnreadableButKept();
  void textEqualsComparesTextOnly();
  void encodedPieceByPiece_data();
  void encodedPieceByPiece();
};

// Clip slots end in .tox and Mars slots in .mox, and the number is written plainly, so slot 100 is
// "Testo 100".
void TestSlotFile::slotNames() {
  QCOMPARE(ClipSlotPath("/a/Dati", 0), QString("/a/Dati/Testo 0.tox"));
  QCOMPARE(MarsSlotPath("/a/Dati", 7), QString("/a/Dati/Testo 7.mox"));
  QCOMPARE(ClipSlotPath("/a/Dati", 100), QString("/a/Dati/Testo 100.tox"));
}

// A history length of 30 gives 31 slots of each kind, numbered 0 through 30. Each new slot holds
// only "\r\n", which is an empty text followed by its line end.
void TestSlotFile::firstRunCreatesEmptySlots() {
  QTemporaryDir dir;
  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = 30;
  QVERIFY(PrepareClipSlots(h));
  QVERIFY(PrepareMarsSlots(h));

  QCOMPARE(h.DataDir, dir.path() + "/Dati");
  QCOMPARE(Mode(h.DataDir), mode_t{0700});
  QCOMPARE(h.ClipFiles.size(), 31);
  QCOMPARE(h.MarsFiles.size(), 31);
  for (int n = 0; n <= 30; ++n) {
    QCOMPARE(h.ClipFiles.at(n), ClipSlotPath(h.DataDir, n));
    QCOMPARE(h.MarsFiles.at(n), MarsSlotPath(h.DataDir, n));
    QCOMPARE(FileBytes(h.ClipFiles.at(n)), QByteArray("\r\n"));
    QCOMPARE(FileBytes(h.MarsFiles.at(n)), QByteArray("\r\n"));
    QCOMPARE(Mode(h.ClipFiles.at(n)), mode_t{0600});
  }
  // 31 clip files plus 31 Mars files make 62, so preparing the slots creates nothing else in the
  // directory.
  QCOMPARE(QDir(h.DataDir).entryList(QDir::Files).size(), 62);
}

// Shrinking deletes the files above the new length, and growing does not bring their old text
// back. Slots 35 and 50 return empty, while slot 20 keeps "venti" through both passes.
void TestSlotFile::shrinkDeletesAndGrowCreatesEmpty() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 50);
  QVERIFY(WriteSlot(h.ClipFiles.at(20), "venti"));
  QVERIFY(WriteSlot(h.ClipFiles.at(35), "trentacinque"));
  QVERIFY(WriteSlot(h.MarsFiles.at(50), "cinquanta"));

  h.MemoCount = 20;
  QVERIFY(PrepareClipSlots(h));
  QVERIFY(PrepareMarsSlots(h));
  QCOMPARE(h.ClipFiles.size(), 21);
  QCOMPARE(h.MarsFiles.size(), 21);
  for (int n = 21; n <= 50; ++n) {
    QVERIFY(!QFileInfo::exists(ClipSlotPath(h.DataDir, n)));
    QVERIFY(!QFileInfo::exists(MarsSlotPath(h.DataDir, n)));
  }
  QCOMPARE(ReadSlot(h.ClipFiles.at(20)), std::optional<QString>("venti"));

  h.MemoCount = 50;
  QVERIFY(PrepareClipSlots(h));
  QVERIFY(PrepareMarsSlots(h));
  QCOMPARE(h.ClipFiles.size(), 51);
  QVERIFY(SlotIsEmpty(h.ClipFiles.at(35)));
  QVERIFY(SlotIsEmpty(h.MarsFiles.at(50)));
  QCOMPARE(ReadSlot(h.ClipFiles.at(20)), std::optional<QString>("venti"));
}

// Preparing the slots never rewrites an existing slot, even one that is not in slot form, such as
// slot 3 with no line end. Files numbered above the length, like 101 and 150, are left alone as
// well.
void TestSlotFile::existingAndHigherFilesUntouched() {
  QTemporaryDir dir;
  const QString data = dir.path() + "/Dati";
  QVERIFY(QDir().mkpath(data));
  const QByteArray notSlotForm("no line end here");
  PutBytes(ClipSlotPath(data, 3), notSlotForm);
  PutBytes(MarsSlotPath(data, 4), "x");
  PutBytes(ClipSlotPath(data, 101), "centouno\r\n");
  PutBytes(MarsSlotPath(data, 150), "centocinquanta\r\n");

  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = 10;
  QVERIFY(PrepareClipSlots(h));
  QVERIFY(PrepareMarsSlots(h));
  QCOMPARE(FileBytes(ClipSlotPath(data, 3)), notSlotForm);
  QCOMPARE(FileBytes(MarsSlotPath(data, 4)), QByteArray("x"));
  QCOMPARE(FileBytes(ClipSlotPath(data, 101)), QByteArray("centouno\r\n"));
  QCOMPARE(FileBytes(MarsSlotPath(data, 150)), QByteArray("centocinquanta\r\n"));

  // The highest length deletes nothing above 100 either.
  h.MemoCount = 100;
  // A length of 100 gives 101 slots (0 through 100), so file 101 still lies outside the set and is
  // kept.
  QVERIFY(PrepareClipSlots(h));
  QCOMPARE(h.ClipFiles.size(), 101);
  QCOMPARE(FileBytes(ClipSlotPath(data, 101)), QByteArray("centouno\r\n"));
}

// Each text is stored as its UTF-8 bytes followed by "\r\n". Line breaks inside the text are kept
// as they are, and a leading U+FEFF is written as its three bytes and read back.
void TestSlotFile::roundTrip_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("abc") << "abc" << QByteArray("abc\r\n");
  QTest::newRow("empty") << "" << QByteArray("\r\n");
  QTest::newRow("line breaks") << "uno\r\ndue\n" << QByteArray("uno\r\ndue\n\r\n");
  QTest::newRow("accent") << "perché" << QByteArray("perch\xc3\xa9\r\n");
  QTest::newRow("emoji") << QString::fromUtf8("\xf0\x9f\x98\x80") << QByteArray("\xf0\x9f\x98\x80\r\n");
  QTest::newRow("leading U+FEFF kept") << QString(QChar(0xFEFF)) + "x" << QByteArray("\xef\xbb\xbfx\r\n");
}

void TestSlotFile::roundTrip() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QTemporaryDir dir;
  const QString path = dir.path() + "/Testo 1.tox";
  QVERIFY(WriteSlot(path, text));
  QCOMPARE(FileBytes(path), bytes);
  QCOMPARE(Mode(path), mode_t{0600});
  QCOMPARE(ReadSlot(path), std::optional<QString>(text));
  // The text size is the file size minus the two-byte line end, so "abc" is stored in 5 bytes and
  // counts as 3.
  QCOMPARE(SlotTextSize(path), int64_t(bytes.size() - 2));
  QCOMPARE(SlotIsEmpty(path), text.isEmpty());
}

// The file's bytes are not valid UTF-8, yet the expected text shows 0xE8 read as è and 0x80 read
// as €.
void TestSlotFile::readsOldSingleByteFiles() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Testo 1.tox";
  PutBytes(path, "caff\xe8 \x80 5\r\n");
  QCOMPARE(ReadSlot(path), std::optional<QString>(QString::fromUtf8("caffè € 5")));
  // The size counts the file's bytes, not the text re-encoded: 11 bytes minus 2 gives 9, while the
  // UTF-8 form of "caffè € 5" would be 12 bytes.
  QCOMPARE(SlotTextSize(path), int64_t(9));
}

// Files shorter than the two-byte line end (one byte and zero bytes) cannot be read, and their
// size is negative. Such files are not empty slots, and preparing the slots leaves them as they
// are.
void TestSlotFile::shortFileIsUnreadableButKept() {
  QTemporaryDir dir;
  HistoryState h = MakeHistory(dir, 10);
  const QString one = h.ClipFiles.at(4);
  const QString zero = h.ClipFiles.at(5);
  PutBytes(one, "x");
  PutBytes(zero, "");

  QVERIFY(!ReadSlot(one));
  QVERIFY(!ReadSlot(zero));
  QVERIFY(!ReadSlotHead(one, 30));
  QVERIFY(SlotTextSize(one) < 0);
  QVERIFY(SlotTextSize(zero) < 0);
  QVERIFY(!SlotIsEmpty(one));
  // Slot 6 still holds the "\r\n" that MakeHistory wrote, so its text size is 0. A missing file
  // gives -1.
  QCOMPARE(SlotTextSize(h.ClipFiles.at(6)), int64_t(0));
  QCOMPARE(SlotTextSize(dir.path() + "/missing.tox"), int64_t(-1));
  QVERIFY(!SlotFileSize(dir.path() + "/missing.tox"));

  QVERIFY(PrepareClipSlots(h));
  QCOMPARE(FileBytes(one), QByteArray("x"));
  QCOMPARE(FileBytes(zero), QByteArray(""));
}

// SlotTextEquals accepts either the bytes from SlotBytes or the QString itself. It gives no value
// for a missing file, and false when the text differs, is longer, or is only a head of the stored
// text.
void TestSlotFile::textEqualsComparesTextOnly() {
  QTemporaryDir dir;
  const QString path = dir.path() + "/Testo 1.tox";
  // Longer than one read chunk, so that a difference near the end is reached.
  const QString text = QString(20000, 'a') + "fine";
  QVERIFY(WriteSlot(path, text));
  QCOMPARE(SlotTextEquals(path, SlotBytes(text)), std::optional<bool>(true));
  QCOMPARE(SlotTextEquals(path, SlotBytes(QString(20000, 'a') + "fino")), std::optional<bool>(false));
  QCOMPARE(SlotTextEquals(path, SlotBytes(text + "!")), std::optional<bool>(false));
  // Only the text counts, not what stands in place of the line end.
  PutBytes(path, text.toUtf8() + "xx");
  QCOMPARE(SlotTextEquals(path, SlotBytes(text)), std::optional<bool>(true));
  QVERIFY(!SlotTextEquals(dir.path() + "/missing.tox", SlotBytes(text)));

  // Against the text itself, encoded as the file is read.
  QCOMPARE(SlotTextEquals(path, text), std::optional<bool>(true));
  QCOMPARE(SlotTextEquals(path, QString(20000, 'a') + "fino"), std::optional<bool>(false));
  QCOMPARE(SlotTextEquals(path, QString("b") + QString(19999, 'a') + "fine"), std::optional<bool>(false));
  QCOMPARE(SlotTextEquals(path, text + "!"), std::optional<bool>(false));
  QCOMPARE(SlotTextEquals(path, QString(20000, 'a')), std::optional<bool>(false));  // a head of it
  QVERIFY(!SlotTextEquals(dir.path() + "/missing.tox", text));
}

// A text is written and compared a piece at a time; the bytes must be exactly
// those of encoding it whole, wherever the pieces end.
void TestSlotFile::encodedPieceByPiece_data() {
  QTest::addColumn<QString>("text");
  const QString pair = QString::fromUtf8("\xF0\x9D\x84\x9E");  // one character, two UTF-16 units
  const QChar high(0xD800);
  const QChar low(0xDC00);
  QTest::newRow("empty") << QString();
  QTest::newRow("one to three bytes") << QString::fromUtf8("a\xC3\xA0\xE2\x82\xAC");
  QTest::newRow("pair") << pair;
  // Written in pieces of 64 KiB; compared after 4096 (the hashed head), 20480,
  // 86016 and 348160 bytes.
  QTest::newRow("pair across the hashed head") << QString(4095, 'a') + pair + "z";
  QTest::newRow("pair across a compared piece") << QString(20479, 'a') + pair + "z";
  // 262143 single-byte a's place the pair across the 262144-byte boundary, which is four written
  // pieces of 64 KiB.
  QTest::newRow("pair across a written piece") << QString(262143, 'a') + pair + "z";
  QTest::newRow("lone high at the end") << QString("a") + high;
  QTest::newRow("lone high at a piece end") << QString(4095, 'a') + high + "b";
  QTest::newRow("lone low") << QString(low) + "b";
  QTest::newRow("high, then a pair") << QString(high) + high + low;
  // Sizes are counted four units at a time where all four are ASCII.
  QTest::newRow("pair across four units") << QString("abc") + pair + "defgh";
  QTest::newRow("lone high ending four units") << QString("abc") + high + "defg";
  QTest::newRow("two and three bytes among ASCII") << QString::fromUtf8("abcd\u00e9fgh\u20acijklm");
}

// The size, the written bytes and the comparisons must all match encoding the text in one go with
// toUtf8, whatever the row puts at a piece boundary.
void TestSlotFile::encodedPieceByPiece() {
  QFETCH(QString, text);
  QTemporaryDir dir;
  const QString path = dir.path() + "/Testo 1.tox";
  QCOMPARE(EncodedSize(text), text.toUtf8().size());
  QVERIFY(WriteSlot(path, text));
  QCOMPARE(FileBytes(path), text.toUtf8() + "\r\n");
  QCOMPARE(SlotTextEquals(path, text), std::optional<bool>(true));
  QCOMPARE(SlotTextEquals(path, text + "x"), std::optional<bool>(false));
  // The head a duplicate search hashes is the same, whether taken from the text or its bytes.
  QCOMPARE(HeadHash(text), HeadHash(SlotBytes(text)));
  std::optional<SlotPrint> fromBytes;
  std::optional<SlotPrint> fromText;
  // Both overloads fill the SlotPrint out-parameter when they match, and its head hash must be the
  // same either way.
  QVERIFY(SlotTextEquals(path, SlotBytes(text), &fromBytes).value_or(false));
  QVERIFY(SlotTextEquals(path, text, &fromText).value_or(false));
  QVERIFY(fromBytes && fromText && fromBytes->headHash == fromText->headHash);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestSlotFile)
#include "test_slotfile.moc"
