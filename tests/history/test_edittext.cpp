// The texts that an edit of Text1 and a paste into it produce, with the part of
// a long text that Text1 does not show.

#include <QtTest>

#include "history/Capture.h"
#include "history/EditText.h"

using namespace tess;

class TestEditText : public QObject {
  Q_OBJECT
 private slots:
  void editedText_data();
  void editedText();
  void pastedText_data();
  void pastedText();
};

// Each row gives what Text1 shows after an edit (text1), the stored text it came from (last) and
// the whole text expected; when last is longer than kText1MaxChars, its part past that cut is
// appended to the edit, so "b" over head plus tail gives "b" plus the 8000-character tail.
void TestEditText::editedText_data() {
  QTest::addColumn<QString>("text1");
  QTest::addColumn<QString>("last");
  QTest::addColumn<QString>("expected");

  const QString head(kText1MaxChars, u'a');
  const QString tail(8000, u'z');
  QTest::newRow("short text") << QStringLiteral("nuovo") << QStringLiteral("vecchio") << QStringLiteral("nuovo");
  QTest::newRow("40000 characters edited at the start keep the last 8000")
      << (QStringLiteral("X") + head) << (head + tail) << (QStringLiteral("X") + head + tail);
  QTest::newRow("shortened long text keeps the tail") << QStringLiteral("b") << (head + tail) << (QStringLiteral("b") + tail);
  // A surrogate pair is one character: the cut after 32000 characters falls after it.
  const QString pairHead = QString(kText1MaxChars - 1, u'a') + QStringLiteral("\U0001F600");
  QTest::newRow("cut after a pair") << pairHead << (pairHead + QStringLiteral("end")) << (pairHead + QStringLiteral("end"));
  // Line ends follow last: last has CR LF, so each LF of the edited text comes back as CR LF; in
  // the next row last has only LF and the text stays LF.
  QTest::newRow("CR LF text keeps its line ends") << QStringLiteral("uno\ndue\ntre") << QStringLiteral("uno\r\ndue")
                                                  << QStringLiteral("uno\r\ndue\r\ntre");
  QTest::newRow("LF text stays LF") << QStringLiteral("uno\ndue") << QStringLiteral("uno\ndu")
                                    << QStringLiteral("uno\ndue");
}

void TestEditText::editedText() {
  QFETCH(QString, text1);
  QFETCH(QString, last);
  QFETCH(QString, expected);
  QCOMPARE(EditedClipText(text1, last), expected);
}

// start and length count Text1's characters, where a CR LF of last counts once: in "ab\r\ncd",
// start 4 falls after "c" and length 1 replaces "d".
void TestEditText::pastedText_data() {
  QTest::addColumn<QString>("last");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("length");
  QTest::addColumn<QString>("expected");

  const QString entry = QStringLiteral("[E]");
  QTest::newRow("at a caret") << QStringLiteral("abcdef") << 2 << 0 << QStringLiteral("ab[E]cdef");
  QTest::newRow("over a selection") << QStringLiteral("abcdef") << 1 << 3 << QStringLiteral("a[E]ef");
  QTest::newRow("at the end") << QStringLiteral("abc") << 3 << 0 << QStringLiteral("abc[E]");
  // A start past the end lands at the end, and the length then covers nothing.
  QTest::newRow("beyond the end") << QStringLiteral("abc") << 9 << 2 << QStringLiteral("abc[E]");
  QTest::newRow("after a CR LF, counted once") << QStringLiteral("ab\r\ncd") << 4 << 1 << QStringLiteral("ab\r\nc[E]");
  const QString full(kText1MaxChars, u'a');
  // The entry goes in at position 10 of the shown head, and TAIL, which Text1 does not show,
  // follows unchanged.
  QTest::newRow("into a text at the limit keeps the tail")
      << (full + QStringLiteral("TAIL")) << 10 << 0 << (full.left(10) + entry + full.mid(10) + QStringLiteral("TAIL"));
}

void TestEditText::pastedText() {
  QFETCH(QString, last);
  QFETCH(int, start);
  QFETCH(int, length);
  QFETCH(QString, expected);
  QCOMPARE(PastedClipText(last, start, length, QStringLiteral("[E]")), expected);
}

QTEST_GUILESS_MAIN(TestEditText)
#include "test_edittext.moc"
