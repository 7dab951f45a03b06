// A clipboard text read in pieces decodes exactly as the whole would with
// QString::fromUtf8, wherever the pieces are cut.

#include <QRandomGenerator>
#include <QTest>

#include "platform/Utf8Pieces.h"

using tess::Utf8Pieces;

namespace {

// Feeds bytes to Utf8Pieces in pieces cut at the given ascending offsets. A negative expect skips
// Expect. For example, "a€b" (5 bytes) cut at {1,2,3} gives pieces of 1, 1, 1 and 2 bytes.
QString Decode(const QByteArray& bytes, const QList<int>& cuts, qsizetype expect) {
  Utf8Pieces pieces;
  if (expect >= 0) pieces.Expect(expect);
  int at = 0;
  for (const int cut : cuts) {
    pieces.Add(bytes.constData() + at, cut - at);
    at = cut;
  }
  // The last piece runs from the last cut to the end. For the "nothing" row it is zero bytes long.
  pieces.Add(bytes.constData() + at, static_cast<int>(bytes.size()) - at);
  return pieces.Finish();
}

}  // namespace

class Utf8PiecesTest : public QObject {
  Q_OBJECT

 private slots:
  void cutsGiveTheWholeText_data();
  void cutsGiveTheWholeText();
  void randomCutsOfRandomText();
};

void Utf8PiecesTest::cutsGiveTheWholeText_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QList<int>>("cuts");
  QTest::addColumn<qsizetype>("expect");  // -1: the size is not told

  const QByteArray euro("\xe2\x82\xac");
  QTest::newRow("sequence cut after each byte") << QByteArray("a" + euro + "b") << QList<int>{1, 2, 3} << qsizetype(-1);
  // The cut falls inside the mark, so it must be recognised across pieces. Here 5 is the true
  // size.
  QTest::newRow("mark at the start is dropped") << QByteArray("\xef\xbb\xbf" "ab") << QList<int>{1} << qsizetype(5);
  QTest::newRow("mark at a later piece's start is kept") << QByteArray("ab\xef\xbb\xbf" "cd") << QList<int>{2}
                                                        << qsizetype(-1);
  QTest::newRow("mark whose first byte ends a piece") << QByteArray("\xef\xbb\xbf" "a") << QList<int>{1, 2}
                                                       << qsizetype(-1);
  QTest::newRow("invalid lead cut from its continuation") << QByteArray("a\xe2\x82z") << QList<int>{2}
                                                           << qsizetype(-1);
  QTest::newRow("cut sequence at the very end") << QByteArray("ab\xf0\x9f") << QList<int>{3} << qsizetype(-1);
  QTest::newRow("stray continuations across a cut") << QByteArray("x\x80\x80\x80\x80y") << QList<int>{2, 4}
                                                     << qsizetype(-1);
  // The told size is only a hint: a wrong value, too small or too large, must not change the text.
  QTest::newRow("size told too small") << QByteArray("abc" + euro + euro) << QList<int>{4} << qsizetype(2);
  QTest::newRow("size told too large") << QByteArray("abc") << QList<int>{1} << qsizetype(1000);
  QTest::newRow("nothing") << QByteArray() << QList<int>{} << qsizetype(0);
}

void Utf8PiecesTest::cutsGiveTheWholeText() {
  QFETCH(QByteArray, bytes);
  QFETCH(QList<int>, cuts);
  QFETCH(qsizetype, expect);
  QCOMPARE(Decode(bytes, cuts, expect), QString::fromUtf8(bytes));
}

void Utf8PiecesTest::randomCutsOfRandomText() {
  // Valid and invalid sequences, marks and NULs strung together and cut anywhere.
  const QList<QByteArray> atoms = {"a",        "\xc3\xa9",         "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                   "\xef\xbb\xbf", "\xc3",        "\xe2\x82",     "\xf0\x9f",
                                   "\x80",     "\xff",             "\xc0\x80",     "\xed\xa0\x80",
                                   QByteArray(1, '\0'), "\xf4\x90\x80\x80"};
  // A fixed seed makes a failing round repeat with the same bytes and cuts.
  QRandomGenerator rng(12);
  for (int round = 0; round < 20000; ++round) {
    QByteArray bytes;
    // Up to 11 atoms per round; zero gives an empty text with no cuts.
    for (int n = rng.bounded(12); n > 0; --n) bytes += atoms[rng.bounded(static_cast<int>(atoms.size()))];
    QList<int> cuts;
    // Cuts are made only while two or more bytes remain, and each falls at at+1 up to size-1. For
    // size 5 the first cut lies in 1..4, so every cut is strictly inside and ascending.
    for (int at = 0; bytes.size() - at > 1;) {
      at += 1 + rng.bounded(static_cast<int>(bytes.size()) - at - 1);
      cuts << at;
      // A one-in-three stop also tries texts cut into only a few pieces.
      if (rng.bounded(3) == 0) break;
    }
    // Half the rounds tell the true size, and half tell none.
    const qsizetype expect = rng.bounded(2) == 0 ? -1 : bytes.size();
    const QString got = Decode(bytes, cuts, expect);
    // The message shows the bytes in hex but only the first cut.
    if (got != QString::fromUtf8(bytes))
      QFAIL(qPrintable(QStringLiteral("bytes %1 cut at %2").arg(QString::fromLatin1(bytes.toHex(' ')),
                                                                 QString::number(cuts.value(0)))));
  }
}

// No application object is created, since these tests need none.
QTEST_APPLESS_MAIN(Utf8PiecesTest)
#include "test_utf8pieces.moc"
