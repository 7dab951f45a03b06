/*
 * Reads and writes the main window's look in section kAspetto of an IniStore. ReadAppearance
 * copies a base look and overlays each key that is present and parses, through small helpers that
 * leave their target unchanged otherwise. Column fonts are chained, so the grid font as read seeds
 * column 1 and column 1 seeds column 2. WriteAppearance writes every key unconditionally into the
 * store's lines, and the caller must still call SaveIni.
 */
#include "settings/Appearance.h"

#include <cmath>
#include <optional>

#include "settings/IniStore.h"
#include "settings/Settings.h"

namespace tess {

namespace {

using ini::kAspetto;

// The font keys of a prefix ("Text1", "0", "1", "2").
QString FontKey(const QString& prefix, const char* attribute) { return prefix + QLatin1String(attribute); }

// An absent key and a stored "FontName=" both read as no text, so neither can clear a name that
// base already holds.
void ReadPresentName(const IniStore& store, const QString& prefix, StoredFont& f) {
  if (auto v = ReadText(store, kAspetto, FontKey(prefix, "FontName"))) f.name = *v;
}

// A size is taken only when positive and finite, so "0", "-3" or "abc" keep the size f already
// held, while "9,75" gives 9.75.
void ReadPresentSize(const IniStore& store, const QString& prefix, StoredFont& f) {
  if (auto v = ReadDecimal(store, kAspetto, FontKey(prefix, "FontSize")); v && *v > 0.0f && std::isfinite(*v)) {
    f.size = *v;
  }
}

// Each of the five keys is applied on its own, so a partly stored font mixes stored attributes
// with the ones f already had.
void ReadPresentFont(const IniStore& store, const QString& prefix, StoredFont& f) {
  ReadPresentName(store, prefix, f);
  ReadPresentSize(store, prefix, f);
  // ReadBool takes True/False or Vero/Falso in any letter case, or a whole number where any
  // non-zero value is true.
  if (auto b = ReadBool(store, kAspetto, FontKey(prefix, "FontBold"))) f.bold = *b;
  if (auto b = ReadBool(store, kAspetto, FontKey(prefix, "FontItalic"))) f.italic = *b;
  if (auto b = ReadBool(store, kAspetto, FontKey(prefix, "FontUnderline"))) f.underline = *b;
}

// A colour is a signed whole number; text that does not parse as int32 leaves target as it was.
void ReadPresentColour(const IniStore& store, const QString& key, int32_t& target) {
  if (auto c = ReadColour(store, kAspetto, key)) target = *c;
}

// An empty f.name reaches SetIniValue as an empty value, which deletes the FontName key rather
// than writing "FontName=".
void WriteFont(IniStore& store, const QString& prefix, const StoredFont& f) {
  // Sizes are kept to four decimals, as the size field of a font holds them.
  const float size = static_cast<float>(std::round(double(f.size) * 10000.0) / 10000.0);
  store.SetIniValue(kAspetto, FontKey(prefix, "FontName"), f.name);
  store.SetIniValue(kAspetto, FontKey(prefix, "FontSize"), DecimalText(size));
  store.SetIniValue(kAspetto, FontKey(prefix, "FontBold"), BoolText(f.bold));
  store.SetIniValue(kAspetto, FontKey(prefix, "FontItalic"), BoolText(f.italic));
  store.SetIniValue(kAspetto, FontKey(prefix, "FontUnderline"), BoolText(f.underline));
}

void WriteColour(IniStore& store, const QString& key, int32_t colour) {
  store.SetIniValue(kAspetto, key, ColourText(colour));
}

}  // namespace

// Each helper runs in turn against the same copy, so the order matters only where one font is
// copied from another.
Appearance ReadAppearance(const IniStore& store, const Appearance& base) {
  Appearance a = base;
  ReadPresentFont(store, QStringLiteral("Text1"), a.text1Font);
  ReadPresentColour(store, ini::kText1ForeColor, a.NormForeColor);
  ReadPresentColour(store, ini::kText1BackColor, a.NormBackColor);
  ReadPresentColour(store, ini::kText1EditorForeColor, a.EdForeColor);
  ReadPresentColour(store, ini::kText1EditorBackColor, a.EdBackColor);
  // Any whole number is taken here, with no range check.
  if (auto h = ReadWhole(store, kAspetto, ini::kSpessoreRighe)) a.RowHeightMin = *h;
  ReadPresentFont(store, QStringLiteral("0"), a.gridFont);
  ReadPresentColour(store, ini::kGridForeColorFixed, a.ForeColorFixed);
  ReadPresentColour(store, ini::kGridBackColorFixed, a.BackColorFixed);
  ReadPresentColour(store, ini::k1ForeColor, a.Col1ForeColor);
  ReadPresentColour(store, ini::k1BackColor, a.Col1BackColor);
  ReadPresentColour(store, ini::k1ForeColorSel, a.Col1ForeColorSel);
  ReadPresentColour(store, ini::k1BackColorSel, a.Col1BackColorSel);
  ReadPresentColour(store, ini::k2ForeColor, a.Col2ForeColor);
  ReadPresentColour(store, ini::k2BackColor, a.Col2BackColor);
  ReadPresentColour(store, ini::k2ForeColorSel, a.Col2ForeColorSel);
  ReadPresentColour(store, ini::k2BackColorSel, a.Col2BackColorSel);
  // Column 1: the grid font, with its own name and size when stored; absent styles are off.
  a.col1Font = a.gridFont;
  ReadPresentName(store, QStringLiteral("1"), a.col1Font);
  ReadPresentSize(store, QStringLiteral("1"), a.col1Font);
  // These three styles come straight from the column-1 keys, and both a missing key and text that
  // does not parse give false, not the grid font's style.
  a.col1Font.bold = ReadBool(store, kAspetto, ini::k1FontBold).value_or(false);
  a.col1Font.italic = ReadBool(store, kAspetto, ini::k1FontItalic).value_or(false);
  a.col1Font.underline = ReadBool(store, kAspetto, ini::k1FontUnderline).value_or(false);
  // Column 2: what column 1 received, with its own keys where stored.
  a.col2Font = a.col1Font;
  ReadPresentFont(store, QStringLiteral("2"), a.col2Font);
  return a;
}

void WriteAppearance(IniStore& store, const Appearance& a) {
  WriteFont(store, QStringLiteral("Text1"), a.text1Font);
  WriteColour(store, ini::kText1ForeColor, a.NormForeColor);
  WriteColour(store, ini::kText1BackColor, a.NormBackColor);
  WriteColour(store, ini::kText1EditorForeColor, a.EdForeColor);
  WriteColour(store, ini::kText1EditorBackColor, a.EdBackColor);
  // RowHeightMin is written as it stands, with no clamping.
  store.SetIniValue(kAspetto, ini::kSpessoreRighe, WholeText(a.RowHeightMin));
  WriteFont(store, QStringLiteral("0"), a.gridFont);
  WriteColour(store, ini::kGridBackColorFixed, a.BackColorFixed);
  WriteColour(store, ini::kGridForeColorFixed, a.ForeColorFixed);
  WriteFont(store, QStringLiteral("1"), a.col1Font);
  WriteColour(store, ini::k1ForeColor, a.Col1ForeColor);
  WriteColour(store, ini::k1BackColor, a.Col1BackColor);
  WriteColour(store, ini::k1ForeColorSel, a.Col1ForeColorSel);
  WriteColour(store, ini::k1BackColorSel, a.Col1BackColorSel);
  WriteFont(store, QStringLiteral("2"), a.col2Font);
  WriteColour(store, ini::k2ForeColor, a.Col2ForeColor);
  WriteColour(store, ini::k2BackColor, a.Col2BackColor);
  WriteColour(store, ini::k2ForeColorSel, a.Col2ForeColorSel);
  WriteColour(store, ini::k2BackColorSel, a.Col2BackColorSel);
}

}  // namespace tess
