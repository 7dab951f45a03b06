// The look of the main window as one value over section "Aspetto": what is
// written reads back whole under either language, in the catalogue's order, and
// the load's rules for absent and unusable keys.

#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "settings/Appearance.h"
#include "settings/IniStore.h"
#include "settings/Settings.h"

using namespace tess;

namespace {

Appearance DesignLook() {
  Appearance a;
  a.text1Font = {"Comic Sans MS", 9.75f, false, false, false};
  a.NormForeColor = int32_t(0x80000012u);
  a.NormBackColor = int32_t(0x80000000u);
  a.EdForeColor = int32_t(0x80000008u);
  a.EdBackColor = int32_t(0x80000005u);
  a.RowHeightMin = 300;
  a.gridFont = {"Comic Sans MS", 8.25f, false, false, false};
  a.BackColorFixed = int32_t(0x8000000Fu);
  a.ForeColorFixed = int32_t(0x80000012u);
  a.col1Font = a.col2Font = a.gridFont;
  return a;
}

// Every value differs from the design look.
Appearance ChangedLook() {
  Appearance a;
  a.text1Font = {"DejaVu Sans", 11.5f, true, true, true};
  a.NormForeColor = 0x0000FF;
  a.NormBackColor = 0x00FFFF;
  a.EdForeColor = 0x112233;
  a.EdBackColor = 0x445566;
  a.RowHeightMin = 450;
  a.gridFont = {"DejaVu Serif", 10.25f, true, false, true};
  a.BackColorFixed = 0x778899;
  a.ForeColorFixed = int32_t(0x80000005u);
  a.col1Font = {"Liberation Mono", 12.0f, false, true, false};
  a.Col1ForeColor = 1;
  a.Col1BackColor = 2;
  a.Col1ForeColorSel = 3;
  a.Col1BackColorSel = 4;
  a.col2Font = {"Liberation Sans", 7.0f, true, false, false};
  a.Col2ForeColor = 5;
  a.Col2BackColor = 6;
  a.Col2ForeColorSel = 7;
  a.Col2BackColorSel = 8;
  return a;
}

IniStore AspettoWith(const QStringList& lines) {
  IniStore store;
  store.IniLines = QStringList{"", "[Aspetto]"} + lines;
  return store;
}

}  // namespace

class TestAppearance : public QObject {
  Q_OBJECT

 private slots:
  // Restores the C locale after each test function, so that a language set by one row or function
  // does not carry over into the next.
  void cleanup() { QLocale::setDefault(QLocale::c()); }
  void roundTripAcrossLanguages_data();
  void roundTripAcrossLanguages();
  void absentKeys();
  void unusableValuesKeepTheBase();
};

// Each row writes under one language and reads under the other, so every value written to the file
// must still parse when the other language is the default.
void TestAppearance::roundTripAcrossLanguages_data() {
  QTest::addColumn<QLocale>("writer");
  QTest::addColumn<QLocale>("reader");
  const QLocale italian(QLocale::Italian, QLocale::Italy);
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  QTest::newRow("Italian file, English reader") << italian << english;
  QTest::newRow("English file, Italian reader") << english << italian;
}

void TestAppearance::roundTripAcrossLanguages() {
  QFETCH(QLocale, writer);
  QFETCH(QLocale, reader);
  // The temporary directory starts empty, so the saved file holds only what WriteAppearance
  // produced.
  QTemporaryDir dir;
  IniStore store;
  store.IniPath = dir.filePath("Clip.ini");
  // The default locale is set before writing, so the values are formatted under the writer's
  // language.
  QLocale::setDefault(writer);
  const Appearance look = ChangedLook();
  WriteAppearance(store, look);
  QVERIFY(store.SaveIni());

  // The keys stand in the catalogue's order, each once.
  QVERIFY(store.LoadIni());
  // Takes the text before the first '=' on each line that has one; the section header and blank
  // lines carry no '=' and are skipped.
  QStringList written;
  for (const QString& line : store.IniLines) {
    if (line.contains('=')) written.append(line.section('=', 0, 0));
  }
  QStringList catalogued;
  for (const SettingKey& entry : SettingsCatalogue()) {
    if (entry.section == ini::kAspetto) catalogued.append(entry.key);
  }
  // A list comparison checks order and length, so a missing, extra or repeated key fails here.
  QCOMPARE(written, catalogued);

  // Reloads the saved file under the reader's language before parsing it.
  QLocale::setDefault(reader);
  QVERIFY(store.LoadIni());
  // The base passed in is the design look, and every value in the changed look differs from it, so
  // equality shows that each field came from the file and none came from the base.
  QVERIFY(ReadAppearance(store, DesignLook()) == look);
}

// No section: the design look, except that the column fonts start from the grid
// font with their styles off. Column 1's absent styles are off; column 2's
// absent keys follow what column 1 received.
void TestAppearance::absentKeys() {
  // The base grid font is made bold and the base column 1 font is given different values, so the
  // check can show that neither carries into the column fonts.
  Appearance base = DesignLook();
  base.gridFont.bold = true;
  base.col1Font = {"Other", 20.0f, true, true, true};
  Appearance expected = base;
  expected.col1Font = {"Comic Sans MS", 8.25f, false, false, false};
  expected.col2Font = expected.col1Font;
  // An empty store has no Aspetto section at all.
  QVERIFY(ReadAppearance(IniStore(), base) == expected);

  // Trace: "Vero" makes the grid font bold. Column 1 takes the name Courier and italic on, with
  // its size drawn from the grid font's 8.25. Column 2 has no name key, so it takes Courier from
  // column 1, then size 14.5 and italic off.
  const IniStore some = AspettoWith({"0FontBold=Vero", "1FontName=Courier", "1FontItalic=True", "2FontSize=14,5",
                                     "2FontItalic=Falso"});
  const Appearance read = ReadAppearance(some, DesignLook());
  QCOMPARE(read.gridFont.bold, true);
  QCOMPARE(read.col1Font, (StoredFont{"Courier", 8.25f, false, true, false}));
  QCOMPARE(read.col2Font, (StoredFont{"Courier", 14.5f, false, false, false}));
}

void TestAppearance::unusableValuesKeepTheBase() {
  // Each value here is unusable for its key (zero size, negative size, a non-number, an empty
  // value, a non-boolean word), so each of these fields keeps the base value.
  const IniStore bad = AspettoWith({"Text1FontSize=0", "0FontSize=-3", "Text1ForeColor=rosso", "Spessore righe=12.5",
                                    "GridBackColorFixed=", "Text1FontBold=forse"});
  const Appearance design = DesignLook();
  Appearance expected = design;
  // Even with every key unusable, the column fonts still start from the grid font, as they do when
  // the keys are absent.
  expected.col1Font = expected.col2Font = design.gridFont;
  QVERIFY(ReadAppearance(bad, design) == expected);
}

// QTEST_GUILESS_MAIN runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(TestAppearance)
#include "test_appearance.moc"
