// The settings line engine: lookups, edits and their result codes on lines in
// memory, the decimal parser, and how the file is read and written.

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/IniStore.h"

using tess::IniStore;

namespace {

// Builds a store straight from lines in memory, without LoadIni, so the lookup and edit rows need
// no file. An empty file is written as the single empty line {""}, the same shape LoadIni gives
// for an empty file.
IniStore StoreWith(const QStringList& lines) {
  IniStore store;
  store.IniLines = lines;
  return store;
}

// On a failed open it returns a marker text, not an empty array, so an unreadable file cannot pass
// as an empty one in a comparison.
QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<unreadable>");
  return file.readAll();
}

// Succeeds only when the open works and every byte is written, so a short write counts as a
// failure. WriteOnly truncates any earlier content, so each call sets the whole file.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

}  // namespace

// Each *_data slot declares columns and rows, QtTest runs the paired slot once per row, and QFETCH
// reads that row's columns.
class TestIniStore : public QObject {
  Q_OBJECT

 private slots:
  void getValue_data();
  void getValue();
  void setValue_data();
  void setValue();
  void deleteKey_data();
  void deleteKey();
  void deleteSection_data();
  void deleteSection();
  void deleteThenAddSectionKeepsFileSize();
  void parseDecimal_data();
  void parseDecimal();

  void loadLines_data();
  void loadLines();
  void loadSurvivesBinaryBytes();
  void loadMissingOrUnreadableFile();
  void saveWritesCrLfUtf8Privately();
  void saveFailureKeepsLines();
  void firstStartFileGrowsAsExpected();
};

// The rows fix the lookup rules: headers match without regard to case and may be indented or
// followed by text. Only spaces are trimmed around key and value. The whole-word Italian booleans
// come back as True or False. Sections are searched in every repetition of their header.
void TestIniStore::getValue_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("expected");

  // Shared by the rows that only vary the arguments.
  const QStringList generali{"[Generali]", "Suono=0"};
  QTest::newRow("empty file") << QStringList{""} << "Generali" << "Suono" << "";
  QTest::newRow("plain") << generali << "Generali" << "Suono" << "0";
  // An empty section argument finds nothing, even though the key exists under a real header.
  QTest::newRow("empty section argument") << generali << "" << "Suono" << "";
  QTest::newRow("header indented, other case, remark after")
      << QStringList{"   [gEnErAlI] remark", "Suono=0"} << "Generali" << "Suono" << "0";
  QTest::newRow("header must start the line") << QStringList{"x [Generali]", "Suono=0"}
                                              << "Generali" << "Suono" << "";
  // The section name must match the whole header text, not a prefix of it.
  QTest::newRow("Window Predefinita is not Window")
      << QStringList{"[Window Predefinita]", "Left=5"} << "Window" << "Left" << "";
  QTest::newRow("spaces around =") << QStringList{"[A]", "   k   =   v w   "} << "A" << "k" << "v w";
  QTest::newRow("value holding =") << QStringList{"[A]", "k= a=b =c"} << "A" << "k" << "a=b =c";
  QTest::newRow("key in other case") << QStringList{"[A]", "SUONO=1"} << "A" << "suono" << "1";
  // A tab before the key is part of the key text, so "\tk" does not match "k".
  QTest::newRow("tab is not blank") << QStringList{"[A]", "\tk=v"} << "A" << "k" << "";
  QTest::newRow("tab kept in value") << QStringList{"[A]", "k=v\t"} << "A" << "k" << "v\t";
  QTest::newRow("remarks skipped") << QStringList{"[A]", "; remark", "", "k=1"} << "A" << "k" << "1";
  QTest::newRow("first of two keys") << QStringList{"[A]", "k=1", "k=2"} << "A" << "k" << "1";
  // Only these Italian words are mapped, in any case and after trimming; the caller gets the
  // English spelling.
  QTest::newRow("vero") << QStringList{"[A]", "k=vero"} << "A" << "k" << "True";
  QTest::newRow("FALSO") << QStringList{"[A]", "k= FALSO "} << "A" << "k" << "False";
  // The mapping needs the whole value, so a word that only starts with "Vero" is returned
  // unchanged.
  QTest::newRow("Verona stays") << QStringList{"[A]", "k=Verona"} << "A" << "k" << "Verona";
  // English words are returned as written, not re-cased, so callers comparing with "True" must
  // handle both spellings.
  QTest::newRow("true stays as written") << QStringList{"[A]", "k=true"} << "A" << "k" << "true";
  QTest::newRow("empty value") << QStringList{"[A]", "k=  "} << "A" << "k" << "";
  QTest::newRow("key only in other section")
      << QStringList{"[A]", "x=1", "[B]", "y=2"} << "B" << "x" << "";
  // Lines before the first header belong to no section.
  QTest::newRow("key before any header") << QStringList{"k=1", "[A]"} << "A" << "k" << "";
  QTest::newRow("later repetition of the section searched")
      << QStringList{"[A]", "x=1", "[B]", "y=2", "[A]", "z=3"} << "A" << "z" << "3";
  // The header that ends a block is skipped, even when it repeats the section.
  QTest::newRow("repeated header right after the block")
      << QStringList{"[A]", "x=1", "[A]", "z=3"} << "A" << "z" << "";
  // A header on the last line gives a section with no lines, so nothing is found.
  QTest::newRow("section header is the last line") << QStringList{"[B]", "k=1", "[A]"} << "A" << "k" << "";
  // With an empty key the lookup reports whether the header exists: it returns the header in the
  // caller's spelling, here "[Generali]" for a file that says "[GENERALI]".
  QTest::newRow("empty key, header present")
      << QStringList{"", "  [GENERALI]"} << "Generali" << "" << "[Generali]";
  QTest::newRow("empty key, no header") << QStringList{"[Window]"} << "Generali" << "" << "";
}

// The store is const, so GetIniValue must be callable without changing the lines.
void TestIniStore::getValue() {
  QFETCH(QStringList, lines);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, expected);
  const IniStore store = StoreWith(lines);
  QCOMPARE(store.GetIniValue(section, key), expected);
}

// Expected codes: 5 when the section is appended with the key, 6 when a key is added to an
// existing section, 7 when a line is replaced, 0 when the call is refused and the lines stay as
// they were.
void TestIniStore::setValue_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("value");
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("after");

  // Appending puts one empty line before the new header. The lone empty line of an empty file
  // stays too, which is why the result starts with two empty lines.
  QTest::newRow("empty file gets two empty lines, header, key")
      << QStringList{""} << "Generali" << "Sospendi" << "True" << 5
      << QStringList{"", "", "[Generali]", "Sospendi=True"};
  QTest::newRow("missing section appended at the end")
      << QStringList{"[A]", "x=1"} << "B" << "k" << "v" << 5 << QStringList{"[A]", "x=1", "", "[B]", "k=v"};
  QTest::newRow("Window Predefinita does not answer for Window")
      << QStringList{"[Window Predefinita]", "Left=1"} << "Window" << "Left" << "2" << 5
      << QStringList{"[Window Predefinita]", "Left=1", "", "[Window]", "Left=2"};
  // With the header on the last line, the key goes straight after it.
  QTest::newRow("header is the last line") << QStringList{"", "[A]"} << "A" << "k" << "v" << 6
                                           << QStringList{"", "[A]", "k=v"};
  QTest::newRow("new key at the end of the file")
      << QStringList{"[A]", "x=1"} << "A" << "k" << "v" << 6 << QStringList{"[A]", "x=1", "k=v"};
  // A new key goes after the section's last non-empty line, so the empty line that separates it
  // from the next header stays in between.
  QTest::newRow("new key before the empty line and next header")
      << QStringList{"[A]", "x=1", "", "[B]", "y=2"} << "A" << "k" << "v" << 6
      << QStringList{"[A]", "x=1", "k=v", "", "[B]", "y=2"};
  QTest::newRow("new key before trailing empty lines")
      << QStringList{"[A]", "x=1", "", ""} << "A" << "k" << "v" << 6
      << QStringList{"[A]", "x=1", "k=v", "", ""};
  // A header directly followed by another header gets its key right after itself.
  QTest::newRow("empty section followed by a header")
      << QStringList{"[A]", "[B]"} << "A" << "k" << "v" << 6 << QStringList{"[A]", "k=v", "[B]"};
  QTest::newRow("empty lines only in the section")
      << QStringList{"[A]", "", "", "[B]"} << "A" << "k" << "v" << 6
      << QStringList{"[A]", "k=v", "", "", "[B]"};
  // The search for the key is limited to the requested section. A same-named key in an earlier
  // section neither blocks the add nor is changed.
  QTest::newRow("same key in an earlier section is not touched")
      << QStringList{"[A]", "k=1", "[B]"} << "B" << "k" << "v" << 6 << QStringList{"[A]", "k=1", "[B]", "k=v"};
  // A replacement rewrites the whole line as key=value with the caller's spelling and no spaces,
  // so "  K  = old" becomes "k=new".
  QTest::newRow("replace, key as the caller spells it")
      << QStringList{"[A]", "  K  = old", "x=1"} << "A" << "k" << "new" << 7
      << QStringList{"[A]", "k=new", "x=1"};
  // Only the first match is replaced, which is also the one GetIniValue reads.
  QTest::newRow("replace only the first") << QStringList{"[A]", "k=1", "k=2"} << "A" << "k" << "3" << 7
                                          << QStringList{"[A]", "k=3", "k=2"};
  // An empty key is only meaningful with an empty value, where it deletes the section (see
  // deleteSection_data). With a value it is refused.
  QTest::newRow("no operation: empty key with a value")
      << QStringList{"[A]", "k=1"} << "A" << "" << "v" << 0 << QStringList{"[A]", "k=1"};
  // Once saved, a value with CR or LF would come back as extra lines, here including a header, so
  // such a value is refused with code 0.
  QTest::newRow("no operation: line break in the value")
      << QStringList{"[A]", "k=1"} << "A" << "k" << "x\n[B]\r\nk=2" << 0 << QStringList{"[A]", "k=1"};
  QTest::newRow("no operation: empty section")
      << QStringList{"[A]", "k=1"} << "" << "k" << "v" << 0 << QStringList{"[A]", "k=1"};
}

// Both the code and the full line list are compared, so a row catches a wrong code as well as a
// stray edit elsewhere.
void TestIniStore::setValue() {
  QFETCH(QStringList, lines);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(QString, value);
  QFETCH(int, code);
  QFETCH(QStringList, after);
  IniStore store = StoreWith(lines);
  QCOMPARE(store.SetIniValue(section, key, value), code);
  QCOMPARE(store.IniLines, after);
}

// A key is deleted by writing a null value. The expected codes are 4 when a line is removed, 3
// when the section runs to the end without the key, 1 when another header follows, the header is
// last or the section is missing, and 0 when the lines hold no header at all.
void TestIniStore::deleteKey_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("after");

  // Only the first case-insensitive match "K = 2" goes. The later "k=3" stays, and GetIniValue
  // will now return it.
  QTest::newRow("deleted, exactly one line")
      << QStringList{"[A]", "x=1", "K = 2", "k=3", "[B]"} << "A" << "k" << 4
      << QStringList{"[A]", "x=1", "k=3", "[B]"};
  // Like the lookup, deletion searches later repetitions of the header.
  QTest::newRow("deleted in a later repetition")
      << QStringList{"[A]", "x=1", "[B]", "[A]", "k=1"} << "A" << "k" << 4
      << QStringList{"[A]", "x=1", "[B]", "[A]"};
  QTest::newRow("absent, section runs to the end")
      << QStringList{"[B]", "k=1", "[A]", "x=1"} << "A" << "k" << 3
      << QStringList{"[B]", "k=1", "[A]", "x=1"};
  QTest::newRow("absent, section followed by another")
      << QStringList{"[A]", "x=1", "[B]", "k=1"} << "A" << "k" << 1
      << QStringList{"[A]", "x=1", "[B]", "k=1"};
  QTest::newRow("section header is the last line")
      << QStringList{"[B]", "k=1", "[A]"} << "A" << "k" << 1 << QStringList{"[B]", "k=1", "[A]"};
  QTest::newRow("only other sections") << QStringList{"[B]", "k=1"} << "A" << "k" << 1
                                       << QStringList{"[B]", "k=1"};
  // Both rows coded 0 have no header anywhere, the empty file included.
  QTest::newRow("no header at all") << QStringList{"k=1"} << "A" << "k" << 0 << QStringList{"k=1"};
  QTest::newRow("empty file") << QStringList{""} << "A" << "k" << 0 << QStringList{""};
}

// QString() is null, which is the form the rows rely on to mean delete.
void TestIniStore::deleteKey() {
  QFETCH(QStringList, lines);
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(int, code);
  QFETCH(QStringList, after);
  IniStore store = StoreWith(lines);
  QCOMPARE(store.SetIniValue(section, key, QString()), code);
  QCOMPARE(store.IniLines, after);
}

// Empty key and empty value delete a section: code 2 on success, 1 when no header matches. The
// block removed runs from the header through its trailing empty lines. A last section also takes
// one separator line above it, so the file keeps one empty line between sections.
void TestIniStore::deleteSection_data() {
  QTest::addColumn<QStringList>("lines");
  QTest::addColumn<QString>("section");
  QTest::addColumn<int>("code");
  QTest::addColumn<QStringList>("after");

  // Removed are "[Aspetto]", "b=1" and the empty line after it. The empty line before the header
  // stays as the separator between [A] and [C].
  QTest::newRow("middle: its own empty line goes, the separator stays")
      << QStringList{"", "", "[A]", "a=1", "", "[Aspetto]", "b=1", "", "[C]", "c=1"} << "Aspetto" << 2
      << QStringList{"", "", "[A]", "a=1", "", "[C]", "c=1"};
  QTest::newRow("middle, no empty lines: neighbours untouched")
      << QStringList{"[A]", "a=1", "[Aspetto]", "b=1", "[C]"} << "Aspetto" << 2
      << QStringList{"[A]", "a=1", "[C]"};
  QTest::newRow("last: takes the separator before it")
      << QStringList{"", "", "[A]", "a=1", "", "[Aspetto]", "b=1"} << "aspetto" << 2
      << QStringList{"", "", "[A]", "a=1"};
  QTest::newRow("last: a non-empty line above is kept")
      << QStringList{"[A]", "a=1", "[Aspetto]", "b=1", ""} << "Aspetto" << 2 << QStringList{"[A]", "a=1"};
  // Of the two empty lines above the last section, only one is removed.
  QTest::newRow("last: only one separator taken")
      << QStringList{"[A]", "a=1", "", "", "[Aspetto]", "b=1"} << "Aspetto" << 2
      << QStringList{"[A]", "a=1", ""};
  // Removing the header, its body and one of the two empty lines leaves {""}, the same shape as an
  // empty file, so a later add behaves as on a fresh file.
  QTest::newRow("the only section") << QStringList{"", "", "[A]", "a=1"} << "A" << 2 << QStringList{""};
  QTest::newRow("whole file") << QStringList{"[A]", "a=1"} << "A" << 2 << QStringList{""};
  QTest::newRow("Window leaves Window Predefinita")
      << QStringList{"[Window Predefinita]", "x=1", "", "[Window]", "Left=1"} << "Window" << 2
      << QStringList{"[Window Predefinita]", "x=1"};
  // Only the first block with the header is removed, unlike the lookup, which searches every
  // repetition.
  QTest::newRow("first header only") << QStringList{"[A]", "a=1", "[B]", "[A]", "a=2"} << "A" << 2
                                     << QStringList{"[B]", "[A]", "a=2"};
  QTest::newRow("not found") << QStringList{"[A]", "a=1"} << "B" << 1 << QStringList{"[A]", "a=1"};
  QTest::newRow("empty file") << QStringList{""} << "B" << 1 << QStringList{""};
}

// Both key and value are null here, which selects the section delete.
void TestIniStore::deleteSection() {
  QFETCH(QStringList, lines);
  QFETCH(QString, section);
  QFETCH(int, code);
  QFETCH(QStringList, after);
  IniStore store = StoreWith(lines);
  QCOMPARE(store.SetIniValue(section, QString(), QString()), code);
  QCOMPARE(store.IniLines, after);
}

// "Default" in the options deletes "Aspetto" and a later "OK" writes it again:
// repeating that must not pile up empty lines.
void TestIniStore::deleteThenAddSectionKeepsFileSize() {
  // Starts from {""} like a freshly loaded empty file. once becomes {"", "", "[Generali]",
  // "Suono=1", "", "[Aspetto]", "0FontName=Arial"}.
  IniStore store = StoreWith({""});
  store.SetIniValue("Generali", "Suono", "1");
  store.SetIniValue("Aspetto", "0FontName", "Arial");
  const QStringList once = store.IniLines;
  for (int round = 0; round < 3; ++round) {
    // Deleting the last section removes "", "[Aspetto]" and "0FontName=Arial". Appending it again
    // adds back the same three lines, so each round restores the snapshot.
    QCOMPARE(store.SetIniValue("Aspetto", QString(), QString()), 2);
    QCOMPARE(store.SetIniValue("Aspetto", "0FontName", "Arial"), 5);
  }
  QCOMPARE(store.IniLines, once);
}

// ParseDecimal accepts one comma or one point with digits on both sides and an optional leading
// minus. It trims surrounding spaces from its argument in place and returns 0 with the flag false
// on anything else. The trimmed column checks the argument after the call.
void TestIniStore::parseDecimal_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<float>("expected");
  QTest::addColumn<QString>("trimmed");

  QTest::newRow("comma") << "9,75" << true << 9.75f << "9,75";
  QTest::newRow("point") << "0.17" << true << 0.17f << "0.17";
  // The fraction keeps its leading zero, so "1,05" is 1.05, not 1.5.
  QTest::newRow("leading zero in fraction") << "1,05" << true << 1.05f << "1,05";
  QTest::newRow("whole") << "12" << true << 12.0f << "12";
  QTest::newRow("spaces trimmed") << "  12,5  " << true << 12.5f << "12,5";
  // Text with both separators is rejected.
  QTest::newRow("comma before point wins") << "1.5,25" << false << 0.0f << "1.5,25";
  // Extra digits are accepted and rounded to the nearest float.
  QTest::newRow("long fraction") << "0,12345678901234567890" << true << 0.12345679f
                                 << "0,12345678901234567890";
  QTest::newRow("twips") << "14235" << true << 14235.0f << "14235";
  QTest::newRow("negative") << "-1,5" << true << -1.5f << "-1,5";
  QTest::newRow("empty") << "" << false << 0.0f << "";
  // Text of spaces only is trimmed to "" and then rejected like an empty text.
  QTest::newRow("spaces only") << "   " << false << 0.0f << "";
  // A separator needs digits on both sides, so ",5" and "5." both fail.
  QTest::newRow("empty whole part") << ",5" << false << 0.0f << ",5";
  QTest::newRow("empty fraction") << "5." << false << 0.0f << "5.";
  QTest::newRow("letters") << "abc" << false << 0.0f << "abc";
  QTest::newRow("letters in fraction") << "1,5a" << false << 0.0f << "1,5a";
  QTest::newRow("sign in fraction") << "1,-5" << false << 0.0f << "1,-5";
  QTest::newRow("two points") << "1.2.3" << false << 0.0f << "1.2.3";
  // Only spaces are trimmed, so a leading tab makes the text invalid and leaves it unchanged.
  QTest::newRow("tab is text") << "\t1,5" << false << 0.0f << "\t1,5";
}

// converted starts as the opposite of the expected flag, so a parser that never sets it fails the
// row.
void TestIniStore::parseDecimal() {
  QFETCH(QString, text);
  QFETCH(bool, ok);
  QFETCH(float, expected);
  QFETCH(QString, trimmed);
  bool converted = !ok;
  const float value = tess::ParseDecimal(text, &converted);
  QCOMPARE(converted, ok);
  // Exact float equality. On failure the value is printed with nine significant digits, enough to
  // tell two floats apart.
  QVERIFY2(value == expected, qPrintable(QString::number(value, 'g', 9)));
  // ParseDecimal modifies its argument, so text now holds the trimmed form.
  QCOMPARE(text, trimmed);
}

// Lines end at CR LF, lone LF or lone CR. A final line end adds no extra line, and an empty file
// gives {""}. Valid UTF-8 is decoded as UTF-8, otherwise the bytes are read as Windows-1252. A
// UTF-8 byte order mark is dropped and NUL bytes are kept.
void TestIniStore::loadLines_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("lines");

  QTest::newRow("empty file") << QByteArray() << QStringList{""};
  // One line end gives the same single empty line as an empty file.
  QTest::newRow("one line end") << QByteArray("\r\n") << QStringList{""};
  QTest::newRow("two line ends") << QByteArray("\r\n\r\n") << QStringList{"", ""};
  QTest::newRow("CR LF, last ended") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"};
  QTest::newRow("CR LF, last unended") << QByteArray("a\r\nb") << QStringList{"a", "b"};
  QTest::newRow("LF alone") << QByteArray("a\nb\n") << QStringList{"a", "b"};
  QTest::newRow("CR alone") << QByteArray("a\rb\r") << QStringList{"a", "b"};
  // The lone CR ends "a", and the CR LF that follows ends an empty line.
  QTest::newRow("CR alone then CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"};
  QTest::newRow("LF then CR is two ends") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
  QTest::newRow("mixed") << QByteArray("a\nb\r\nc\rd") << QStringList{"a", "b", "c", "d"};
  QTest::newRow("empty lines kept") << QByteArray("\r\n\r\n[A]\r\n\r\nk=v\r\n")
                                    << QStringList{"", "", "[A]", "", "k=v"};
  QTest::newRow("UTF-8") << QByteArray("PathEditor=caf\xc3\xa9 \xe2\x82\xac")
                         << QStringList{QString::fromUtf8("PathEditor=café €")};
  QTest::newRow("Windows-1252") << QByteArray("PathEditor=caf\xe9 \x80")
                                << QStringList{QString::fromUtf8("PathEditor=café €")};
  QTest::newRow("UTF-8 byte order mark") << QByteArray("\xef\xbb\xbf[A]\r\n") << QStringList{"[A]"};
  // The length is given because the literal holds NUL bytes, where a plain const char* would stop.
  QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n\0", 6)
                             << QStringList{QString("a") + QChar(0) + "b", QString(QChar(0))};
}

// The file lives in a QTemporaryDir, which is removed with its contents when the test ends.
void TestIniStore::loadLines() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, lines);
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  QVERIFY(WriteBytes(store.IniPath, bytes));
  QVERIFY(store.LoadIni());
  QCOMPARE(store.IniLines, lines);
}

// Four descending runs of every byte value, NUL, CR and LF among them, sit between two sections.
// The test checks that the lookups, a replacement, a save and a reload still work around them.
void TestIniStore::loadSurvivesBinaryBytes() {
  QByteArray bytes("[Generali]\r\nSuono=0\r\n");
  for (int round = 0; round < 4; ++round) {
    for (int b = 255; b >= 0; --b) bytes.append(static_cast<char>(b));
  }
  // The leading CR LF ends the binary run, so "[Window]" starts a line of its own. Its key line
  // then ends with a lone LF.
  bytes.append("\r\n[Window]\nModo=2");
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  QVERIFY(WriteBytes(store.IniPath, bytes));
  QVERIFY(store.LoadIni());
  QCOMPARE(store.GetIniValue("Generali", "Suono"), QString("0"));
  QCOMPARE(store.GetIniValue("Window", "Modo"), QString("2"));
  // Code 7: the existing Modo line is replaced.
  QCOMPARE(store.SetIniValue("Window", "Modo", "1"), 7);
  QVERIFY(store.SaveIni());
  // SaveIni empties IniLines, so the file must be loaded again before it can be read.
  QVERIFY(store.LoadIni());
  QCOMPARE(store.GetIniValue("Window", "Modo"), QString("1"));
}

// A failed load returns false and leaves {""}, not the lines from before, so no stale settings
// survive it.
void TestIniStore::loadMissingOrUnreadableFile() {
  QTemporaryDir dir;
  IniStore store;
  store.IniLines = QStringList{"[A]", "k=1"};
  store.IniPath = dir.filePath("missing.ini");
  QVERIFY(!store.LoadIni());
  QCOMPARE(store.IniLines, QStringList{""});

  store.IniLines = QStringList{"[A]", "k=1"};
  store.IniPath = dir.path();  // a folder cannot be read as a file
  QVERIFY(!store.LoadIni());
  QCOMPARE(store.IniLines, QStringList{""});
}

// The file starts in Windows-1252 with LF endings. After the save it must be UTF-8, with every
// line, the last included, ended by CR LF. Only owner read and write may be left in the
// permissions.
void TestIniStore::saveWritesCrLfUtf8Privately() {
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  QVERIFY(WriteBytes(store.IniPath, "[Generali]\nPathEditor=caf\xe9\n"));
  // Gives the file a permission value that differs from the expected result, so the final check
  // shows the save reset it.
  QFile::setPermissions(store.IniPath, QFile::Permissions(0x6644));
  QVERIFY(store.LoadIni());
  // Code 6: [Generali] is the only section, so the new key goes after its last line.
  QCOMPARE(store.SetIniValue("Generali", "Suono", "0"), 6);
  QVERIFY(store.SaveIni());
  // A successful save empties IniLines to {""}.
  QCOMPARE(store.IniLines, QStringList{""});
  QCOMPARE(ReadBytes(store.IniPath), QByteArray("[Generali]\r\nPathEditor=caf\xc3\xa9\r\nSuono=0\r\n"));
  QCOMPARE(QFile::permissions(store.IniPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                  QFile::WriteUser);
}

// The parent folder does not exist, so the save fails. Unlike a successful save, a failure keeps
// IniLines, so the edits are not lost.
void TestIniStore::saveFailureKeepsLines() {
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("no such folder/Clip.ini");
  store.IniLines = QStringList{"[A]", "k=1"};
  QVERIFY(!store.SaveIni());
  QCOMPARE(store.IniLines, (QStringList{"[A]", "k=1"}));
}

// A new program folder holds an empty settings file; the first writers then
// add their sections in order, each behind one empty line.
void TestIniStore::firstStartFileGrowsAsExpected() {
  // Starts from an empty file on disk, so the first load gives {""} and the first section gets two
  // empty lines in front.
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  QVERIFY(WriteBytes(store.IniPath, QByteArray()));

  QVERIFY(store.LoadIni());
  // Code 5 appends [Window] with its first key. Code 6 then adds Top under it.
  QCOMPARE(store.SetIniValue("Window", "Left", "100"), 5);
  QCOMPARE(store.SetIniValue("Window", "Top", "200"), 6);
  QVERIFY(store.SaveIni());
  // Reloads because the save emptied the lines. The next section is appended to the content as
  // read from disk.
  QVERIFY(store.LoadIni());
  QCOMPARE(store.SetIniValue("Generali", "Sospendi", "Falso"), 5);
  QVERIFY(store.SaveIni());
  QCOMPARE(ReadBytes(store.IniPath),
           QByteArray("\r\n\r\n[Window]\r\nLeft=100\r\nTop=200\r\n\r\n[Generali]\r\nSospendi=Falso\r\n"));

  QVERIFY(store.LoadIni());
  // The stored Italian word comes back as "False" through the lookup's mapping.
  QCOMPARE(store.GetIniValue("Generali", "Sospendi"), QString("False"));
  QCOMPARE(store.GetIniValue("Window", "Top"), QString("200"));
}

QTEST_GUILESS_MAIN(TestIniStore)
#include "test_inistore.moc"
