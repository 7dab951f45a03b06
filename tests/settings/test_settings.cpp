// The settings catalogue: the typed readers and writers, the start-up values
// with their ranges, and files written under one language read under another.

#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/IniStore.h"
#include "settings/Settings.h"

using namespace tess;

namespace {

// A store holding one section with one key line; keyLine null means no key.
IniStore StoreWithLine(const QString& section, const QString& keyLine) {
  // The lines begin with two empty lines and the header, the shape SetIniValue gives on an empty
  // file.
  IniStore store;
  store.IniLines = QStringList{"", "", "[" + section + "]"};
  // The test is isNull, not isEmpty: an empty but non-null line is still appended, as a blank line
  // under the header.
  if (!keyLine.isNull()) store.IniLines.append(keyLine);
  return store;
}

const QString kAbsent;  // null: the key line is left out

// The value depends on the catalogue index, so a reader that picks up another key's line sees a
// different value. Each form's own writer formats it, so the round trip covers both writer and
// reader.
QString Sample(ValueForm form, int index) {
  switch (form) {
    case ValueForm::Whole: return WholeText(250 + index);
    case ValueForm::Colour: return ColourText(static_cast<int32_t>(0x80000005u) + index);
    case ValueForm::Decimal: return DecimalText(0.17f + static_cast<float>(index));
    case ValueForm::Boolean: return BoolText(index % 2 == 0);
    case ValueForm::Text: return QStringLiteral("Comic Sans MS %1").arg(index);
  }
  // Reached only for a form outside the listed cases.
  return QString();
}

}  // namespace

class TestSettings : public QObject {
  Q_OBJECT

 private slots:
  // QtTest runs cleanup after each test function and each data row. Resetting the default locale
  // keeps one row's language from leaking into the next.
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  void catalogueShape();
  void catalogueRoundTrip_data();
  void catalogueRoundTrip();

  void wholeReader_data();
  void wholeReader();
  void boolReader_data();
  void boolReader();
  void colourKeepsSystemBit();
  void decimalText_data();
  void decimalText();
  void boolText_data();
  void boolText();

  void rangedKeys_data();
  void rangedKeys();
  void memoCount_data();
  void memoCount();
  void listMode_data();
  void listMode();
  void soundOn_data();
  void soundOn();
  void suspended_data();
  void suspended();
  void keepClipboard_data();
  void keepClipboard();
  void pathsFallBack();
  void windowsFileAtStartUp();
};

// The catalogue must hold 55 entries, in four contiguous sections in a fixed order with 7, 7, 6
// and 35 keys. Keys must be unique without regard to case across the whole catalogue, because
// lookups ignore case. Every entry needs a default note.
void TestSettings::catalogueShape() {
  const auto& table = SettingsCatalogue();
  QCOMPARE(table.size(), 55);
  const QStringList order{ini::kGenerali, ini::kWindow, ini::kWindowPredefinita, ini::kAspetto};
  const QList<int> perSection{7, 7, 6, 35};
  QSet<QString> keys;
  int s = 0;
  int inSection = 0;
  for (const SettingKey& entry : table) {
    // At each change of section the finished section's count is checked, and the new entry must
    // belong to the next section in order. A section that reappears later fails here.
    if (entry.section != order[s]) {
      QCOMPARE(inSection, perSection[s]);
      ++s;
      inSection = 0;
      QCOMPARE(entry.section, order[s]);
    }
    ++inSection;
    QVERIFY2(!keys.contains(entry.key.toLower()), qPrintable(entry.key));
    keys.insert(entry.key.toLower());
    QVERIFY(!entry.defaultNote.isEmpty());
  }
  // The last section is never followed by a change, so its count is checked after the loop.
  QCOMPARE(inSection, perSection[3]);
}

void TestSettings::catalogueRoundTrip_data() {
  QTest::addColumn<QLocale>("writer");
  QTest::addColumn<QLocale>("reader");
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  QTest::newRow("Italian") << italian << italian;
  QTest::newRow("English") << english << english;
  QTest::newRow("Italian file, English reader") << italian << english;
  QTest::newRow("English file, Italian reader") << english << italian;
  QTest::newRow("German file, English reader") << german << english;
}

// Every key written through its form's writer into one file, read back by its
// form's reader: the sections do not disturb each other and each form survives
// a change of language between writing and reading.
void TestSettings::catalogueRoundTrip() {
  QFETCH(QLocale, writer);
  QFETCH(QLocale, reader);
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  // Creates an empty file so that LoadIni succeeds. A missing file would make it fail.
  QVERIFY(QFile(store.IniPath).open(QIODevice::WriteOnly));

  const auto& table = SettingsCatalogue();
  // The writers format by the default locale, so it is set before any value is written.
  QLocale::setDefault(writer);
  QVERIFY(store.LoadIni());
  QStringList written;
  for (int i = 0; i < table.size(); ++i) {
    written.append(Sample(table[i].form, i));
    const int code = store.SetIniValue(table[i].section, table[i].key, written.last());
    // The catalogue keys are unique, so each write either appends a new section (5) or adds a key
    // to it (6). A replacement (7) would mean a duplicate key.
    QVERIFY(code == 5 || code == 6);
  }
  QVERIFY(store.SaveIni());

  // The save emptied the lines, so this load reads the file itself under the reader's language.
  QLocale::setDefault(reader);
  QVERIFY(store.LoadIni());
  for (int i = 0; i < table.size(); ++i) {
    const SettingKey& entry = table[i];
    const QByteArray what = (entry.key + " = " + written[i]).toUtf8();
    switch (entry.form) {
      case ValueForm::Whole:
        QCOMPARE(ReadWhole(store, entry.section, entry.key), std::optional<int32_t>(250 + i));
        break;
      case ValueForm::Colour:
        QCOMPARE(ReadColour(store, entry.section, entry.key),
                 std::optional<int32_t>(static_cast<int32_t>(0x80000005u) + i));
        break;
      case ValueForm::Decimal: {
        const auto value = ReadDecimal(store, entry.section, entry.key);
        // The expected float is built with the same expression as in Sample, so the written text
        // must parse back to exactly that value.
        QVERIFY2(value && *value == 0.17f + static_cast<float>(i), what.constData());
        break;
      }
      case ValueForm::Boolean:
        QCOMPARE(ReadBool(store, entry.section, entry.key), std::optional<bool>(i % 2 == 0));
        break;
      case ValueForm::Text:
        QCOMPARE(ReadText(store, entry.section, entry.key), std::optional<QString>(written[i]));
        break;
    }
  }
}

// Whole numbers may carry a sign and surrounding spaces and must fit in 32 bits. A fraction, a
// comma, trailing letters, hex or an empty value gives no value.
void TestSettings::wholeReader_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("present");
  QTest::addColumn<int>("value");
  QTest::newRow("plain") << "k=12" << true << 12;
  QTest::newRow("plus sign") << "k=+7" << true << 7;
  QTest::newRow("minus sign") << "k=-250" << true << -250;
  QTest::newRow("spaces") << "k =  42  " << true << 42;
  // The lowest 32-bit value is read, while one above the highest is rejected rather than wrapped.
  QTest::newRow("lowest") << "k=-2147483648" << true << int(INT32_MIN);
  QTest::newRow("beyond 32 bits") << "k=2147483648" << false << 0;
  QTest::newRow("fraction rejected") << "k=12.7" << false << 0;
  QTest::newRow("decimal comma rejected") << "k=12,7" << false << 0;
  QTest::newRow("letters") << "k=abc" << false << 0;
  QTest::newRow("trailing letters") << "k=12abc" << false << 0;
  QTest::newRow("hex") << "k=0x10" << false << 0;
  QTest::newRow("empty value") << "k=" << false << 0;
  QTest::newRow("absent") << kAbsent << false << 0;
}

void TestSettings::wholeReader() {
  QFETCH(QString, line);
  QFETCH(bool, present);
  QFETCH(int, value);
  const IniStore store = StoreWithLine("A", line);
  const auto result = ReadWhole(store, "A", "k");
  QCOMPARE(result.has_value(), present);
  if (present) QCOMPARE(*result, value);
}

// Italian and English words are accepted in any case, and so are -1 for true and 0 for false. Any
// other text reads as no value.
void TestSettings::boolReader_data() {
  QTest::addColumn<QString>("line");
  // -1 for absent, 0 for false, 1 for true.
  QTest::addColumn<int>("expected");  // -1 absent, 0 false, 1 true
  QTest::newRow("Vero") << "k=Vero" << 1;
  QTest::newRow("falso") << "k=falso" << 0;
  QTest::newRow("True") << "k=True" << 1;
  QTest::newRow("FALSE") << "k=FALSE" << 0;
  QTest::newRow("-1") << "k=-1" << 1;
  QTest::newRow("0") << "k=0" << 0;
  QTest::newRow("other word") << "k=yes" << -1;
  QTest::newRow("absent") << kAbsent << -1;
}

void TestSettings::boolReader() {
  QFETCH(QString, line);
  QFETCH(int, expected);
  const IniStore store = StoreWithLine("A", line);
  const auto result = ReadBool(store, "A", "k");
  QCOMPARE(result.has_value(), expected >= 0);
  if (result) QCOMPARE(*result, expected == 1);
}

// ColourText writes the value as a signed decimal, so a value with the top bit set appears as
// -2147483643. Reading it back and casting to unsigned must restore the same bits.
void TestSettings::colourKeepsSystemBit() {
  const auto window = static_cast<int32_t>(0x80000005u);
  QCOMPARE(ColourText(window), QString("-2147483643"));
  QCOMPARE(ColourText(0xFFFFFF), QString("16777215"));
  // A null key line, so the section starts without the key and SetIniValue adds it.
  IniStore store = StoreWithLine(ini::kAspetto, QString());
  store.SetIniValue(ini::kAspetto, ini::k1BackColor, ColourText(window));
  const auto read = ReadColour(store, ini::kAspetto, ini::k1BackColor);
  QVERIFY(read);
  QCOMPARE(static_cast<uint32_t>(*read), 0x80000005u);
}

// DecimalText uses the locale's decimal separator, with no digit grouping and no trailing ".0" on
// whole values. It prints the float's short form, "0.17" rather than its exact binary value.
void TestSettings::decimalText_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<float>("value");
  QTest::addColumn<QString>("text");
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QTest::newRow("it 0.17") << italian << 0.17f << "0,17";
  QTest::newRow("en 0.17") << english << 0.17f << "0.17";
  QTest::newRow("it 9.75") << italian << 9.75f << "9,75";
  QTest::newRow("it 1.05") << italian << 1.05f << "1,05";
  QTest::newRow("en whole") << english << 12.0f << "12";
  QTest::newRow("it no grouping") << italian << 14235.5f << "14235,5";
  QTest::newRow("en 1e-4") << english << 0.0001f << "0.0001";
  QTest::newRow("en negative") << english << -2.5f << "-2.5";
  // A separator the readers do not know is not written.
  QTest::newRow("Persian") << QLocale(QLocale::Persian, QLocale::Iran) << 9.75f << "9.75";
}

// Whatever the separator, ParseDecimal must read the text back to exactly the value, so a file
// written in one language reads in another.
void TestSettings::decimalText() {
  QFETCH(QLocale, locale);
  QFETCH(float, value);
  QFETCH(QString, text);
  QLocale::setDefault(locale);
  QCOMPARE(DecimalText(value), text);
  // A copy is parsed because ParseDecimal trims its argument in place.
  QString back = text;
  bool ok = false;
  QVERIFY(ParseDecimal(back, &ok) == value);
  QVERIFY(ok);
}

// Italian in any country writes Vero and Falso. Other languages, French included, write True and
// False.
void TestSettings::boolText_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("trueText");
  QTest::addColumn<QString>("falseText");
  QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "Vero" << "Falso";
  QTest::newRow("Swiss Italian") << QLocale(QLocale::Italian, QLocale::Switzerland) << "Vero" << "Falso";
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedKingdom) << "True" << "False";
  QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << "True" << "False";
}

void TestSettings::boolText() {
  QFETCH(QLocale, locale);
  QFETCH(QString, trueText);
  QFETCH(QString, falseText);
  QLocale::setDefault(locale);
  QCOMPARE(BoolText(true), trueText);
  QCOMPARE(BoolText(false), falseText);
}

// Each row gives a key's lowest, highest and fallback value as KeyRange must report them.
void TestSettings::rangedKeys_data() {
  QTest::addColumn<QString>("section");
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("lowest");
  QTest::addColumn<int>("highest");
  QTest::addColumn<int>("fallback");
  QTest::newRow("history length") << ini::kGenerali << ini::kNumeroMemorizzazioni << 10 << 100 << 30;
  QTest::newRow("characters per cell") << ini::kGenerali << ini::kCaratteriPerRiga << 10 << 200 << 30;
  QTest::newRow("list mode") << ini::kWindow << ini::kModo << 1 << 3 << 3;
  QTest::newRow("row height") << ini::kAspetto << ini::kSpessoreRighe << 250 << 990 << 300;
}

// Every limited key through the one clamp: both ends hold, one step beyond
// either end, a text that is no number and an absent key give the fallback.
void TestSettings::rangedKeys() {
  QFETCH(QString, section);
  QFETCH(QString, key);
  QFETCH(int, lowest);
  QFETCH(int, highest);
  QFETCH(int, fallback);
  const Range range = KeyRange(section, key);
  QCOMPARE(range.min, lowest);
  QCOMPARE(range.max, highest);
  QCOMPARE(range.fallback, fallback);
  const auto read = [&](const QString& value) {
    // A null value builds the store without the key line, so the lambda also covers the absent
    // row.
    return ReadClamped(StoreWithLine(section, value.isNull() ? value : key + "=" + value), section, key);
  };
  QCOMPARE(read(QString::number(lowest)), lowest);
  QCOMPARE(read(QString::number(highest)), highest);
  QCOMPARE(read(QString::number(lowest - 1)), fallback);
  QCOMPARE(read(QString::number(highest + 1)), fallback);
  QCOMPARE(read("molti"), fallback);
  QCOMPARE(read(kAbsent), fallback);
  // Only these keys carry a range.
  int ranged = 0;
  // The count must match the four rows above, so a range added to the catalogue without a row here
  // fails.
  for (const SettingKey& entry : SettingsCatalogue()) ranged += entry.range ? 1 : 0;
  QCOMPARE(ranged, 4);
}

// Out-of-range values give the fallback 30, not the nearest end: 5 reads as 30, not 10.
void TestSettings::memoCount_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("expected");
  QTest::newRow("0") << "Numero di memorizzazioni=0" << 30;
  QTest::newRow("5") << "Numero di memorizzazioni=5" << 30;
  QTest::newRow("10") << "Numero di memorizzazioni=10" << 10;
  QTest::newRow("55") << "Numero di memorizzazioni = 55" << 55;
  QTest::newRow("100") << "Numero di memorizzazioni=100" << 100;
  QTest::newRow("101") << "Numero di memorizzazioni=101" << 30;
  QTest::newRow("500") << "Numero di memorizzazioni=500" << 30;
  QTest::newRow("-50") << "Numero di memorizzazioni=-50" << 30;
  QTest::newRow("letters") << "Numero di memorizzazioni=trenta" << 30;
  // The whole-number reader rejects "50.5", so the fallback applies.
  QTest::newRow("fraction") << "Numero di memorizzazioni=50.5" << 30;
  QTest::newRow("absent") << kAbsent << 30;
}

void TestSettings::memoCount() {
  QFETCH(QString, line);
  QFETCH(int, expected);
  QCOMPARE(ReadMemoCount(StoreWithLine(ini::kGenerali, line)), expected);
}

// Valid modes are 1 to 3. Anything else, 0 included, gives 3.
void TestSettings::listMode_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("expected");
  QTest::newRow("0") << "Modo=0" << 3;
  QTest::newRow("1") << "Modo=1" << 1;
  QTest::newRow("2") << "Modo=2" << 2;
  QTest::newRow("3") << "Modo=3" << 3;
  QTest::newRow("4") << "Modo=4" << 3;
  QTest::newRow("letters") << "Modo=uno" << 3;
  QTest::newRow("absent") << kAbsent << 3;
}

void TestSettings::listMode() {
  QFETCH(QString, line);
  QFETCH(int, expected);
  QCOMPARE(ReadListMode(StoreWithLine(ini::kWindow, line)), expected);
  // The same key under "Window Predefinita" is not the list mode.
  QCOMPARE(ReadListMode(StoreWithLine(ini::kWindowPredefinita, line)), 3);
}

// Only a value that trims to exactly "0" turns the sound off. "00", "Falso", letters and an absent
// key all leave it on.
void TestSettings::soundOn_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<int>("expected");
  QTest::newRow("0") << "Suono=0" << 0;
  QTest::newRow("0 with spaces") << "Suono =  0 " << 0;
  QTest::newRow("1") << "Suono=1" << 1;
  QTest::newRow("-1") << "Suono=-1" << 1;
  QTest::newRow("00") << "Suono=00" << 1;
  QTest::newRow("abc") << "Suono=abc" << 1;
  QTest::newRow("Falso") << "Suono=Falso" << 1;
  QTest::newRow("absent") << kAbsent << 1;
}

void TestSettings::soundOn() {
  QFETCH(QString, line);
  QFETCH(int, expected);
  // The result is converted to int to compare it with the 0 or 1 column.
  QCOMPARE(int(ReadSoundOn(StoreWithLine(ini::kGenerali, line))), expected);
}

// Only "True" after the lookup's mapping counts as suspended. English spellings in other cases and
// -1 read as not suspended, unlike ReadBool.
void TestSettings::suspended_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("expected");
  QTest::newRow("True") << "Sospendi=True" << true;
  QTest::newRow("Vero") << "Sospendi=Vero" << true;
  QTest::newRow("vero") << "Sospendi=vero" << true;  // the engine maps it to "True"
  QTest::newRow("true") << "Sospendi=true" << false;
  QTest::newRow("TRUE") << "Sospendi=TRUE" << false;
  QTest::newRow("False") << "Sospendi=False" << false;
  QTest::newRow("Falso") << "Sospendi=Falso" << false;
  QTest::newRow("-1") << "Sospendi=-1" << false;
  QTest::newRow("absent") << kAbsent << false;
}

void TestSettings::suspended() {
  QFETCH(QString, line);
  QFETCH(bool, expected);
  QCOMPARE(ReadSuspended(StoreWithLine(ini::kGenerali, line)), expected);
}

void TestSettings::keepClipboard_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<bool>("expected");
  // On by default: only a false value turns it off.
  QTest::newRow("absent") << kAbsent << true;
  QTest::newRow("False") << "MantieniAppunti=False" << false;
  QTest::newRow("Falso") << "MantieniAppunti=Falso" << false;
  QTest::newRow("True") << "MantieniAppunti=True" << true;
  QTest::newRow("Vero") << "MantieniAppunti=Vero" << true;
}

void TestSettings::keepClipboard() {
  QFETCH(QString, line);
  QFETCH(bool, expected);
  QCOMPARE(ReadMantieniAppunti(StoreWithLine(ini::kGenerali, line)), expected);
}

// A missing or blank editor path gives the fallback argument, and a set one comes back trimmed. A
// missing sound path gives the folder argument joined with "/Clip.wav".
void TestSettings::pathsFallBack() {
  const IniStore empty = StoreWithLine(ini::kGenerali, kAbsent);
  QCOMPARE(ReadEditorPath(empty, "featherpad"), QString("featherpad"));
  QCOMPARE(ReadSoundPath(empty, "/opt/tessaloro"), QString("/opt/tessaloro/Clip.wav"));
  const IniStore blank = StoreWithLine(ini::kGenerali, "PathEditor=   ");
  QCOMPARE(ReadEditorPath(blank, "featherpad"), QString("featherpad"));

  IniStore set = StoreWithLine(ini::kGenerali, "PathEditor=  /usr/bin/kate  ");
  // Adds a second key line under the same [Generali] header.
  set.IniLines.append("PathSuono=/home/me/ding.wav");
  QCOMPARE(ReadEditorPath(set, "featherpad"), QString("/usr/bin/kate"));
  QCOMPARE(ReadSoundPath(set, "/opt/tessaloro"), QString("/home/me/ding.wav"));
}

// A file as the Windows program left it: single-byte text, CR LF, Italian words,
// sections in the order they were first written.
void TestSettings::windowsFileAtStartUp() {
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  {
    QFile file(store.IniPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The byte after "Citt" is not valid UTF-8, so the load falls back to Windows-1252 for the
    // whole file.
    file.write("\r\n\r\n[Window]\r\nLeft=1200\r\nRapp=0,17\r\nPrimoPiano=Falso\r\nModo=2\r\n"
               "\r\n[Generali]\r\nNumero di memorizzazioni=50\r\nPathEditor=C:\\Programmi\\Citt\xe0\\ed.exe\r\n"
               "Suono=0\r\nSospendi=Vero\r\n\r\n[Aspetto]\r\n1FontSize=9,75\r\n");
  }
  // An English locale reads a file written with comma decimals and Italian words, so the readers
  // must not depend on the current language.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  QVERIFY(store.LoadIni());
  QCOMPARE(ReadMemoCount(store), 50);
  QCOMPARE(ReadListMode(store), 2);
  QCOMPARE(ReadEditorPath(store, "featherpad"), QString::fromUtf8("C:\\Programmi\\Città\\ed.exe"));
  QCOMPARE(int(ReadSoundOn(store)), 0);
  // "Vero" is mapped to "True" by the lookup, which is what ReadSuspended requires.
  QVERIFY(ReadSuspended(store));
  QCOMPARE(ReadBool(store, ini::kWindow, ini::kPrimoPiano), std::optional<bool>(false));
  QVERIFY(ReadDecimal(store, ini::kWindow, ini::kRapp) == 0.17f);
  QVERIFY(ReadDecimal(store, ini::kAspetto, ini::k1FontSize) == 9.75f);
}

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
