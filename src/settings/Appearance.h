#pragma once
// The look of the main window as one value: the 35 keys of section "Aspetto".
// The window hands out its present look and takes a new one whole, so the load,
// the options dialog's live preview and its "Annulla" all go through the same
// two routines instead of poking controls one by one.

#include <QString>
#include <cstdint>

namespace tess {

class IniStore;

struct StoredFont {
  QString name;
  float size = 0.0f;  // points; 0 or less means "keep the font's own size"
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool operator==(const StoredFont&) const = default;
};

struct Appearance {
  StoredFont text1Font;
  int32_t NormForeColor = 0, NormBackColor = 0, EdForeColor = 0, EdBackColor = 0;
  int32_t RowHeightMin = 0;  // twips
  StoredFont gridFont;         // the grid's base font: fixed cells and cells without their own
  int32_t BackColorFixed = 0, ForeColorFixed = 0;
  StoredFont col1Font;
  int32_t Col1ForeColor = 0, Col1BackColor = 0, Col1ForeColorSel = 0, Col1BackColorSel = 0;
  StoredFont col2Font;
  int32_t Col2ForeColor = 0, Col2BackColor = 0, Col2ForeColorSel = 0, Col2BackColorSel = 0;

  bool operator==(const Appearance&) const = default;
};

// The stored look over base (the window's design look): every key is applied
// only when present and usable, except that column 1 starts from the grid font
// as read and its absent styles are off, and column 2 starts from column 1.
Appearance ReadAppearance(const IniStore& store, const Appearance& base);
// Writes the 35 keys of "Aspetto" in the order the catalogue lists them, in the
// user's words and decimal separator. Font sizes keep at most four decimals.
void WriteAppearance(IniStore& store, const Appearance& look);

}  // namespace tess
