#pragma once
// The settings catalogue: every section and key of the settings file with its
// value form, default and range, as typed readers and writers over an IniStore.

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

namespace tess {

class IniStore;

namespace ini {
// Sections
inline const QString kGenerali = QStringLiteral("Generali");
inline const QString kWindow = QStringLiteral("Window");
inline const QString kWindowPredefinita = QStringLiteral("Window Predefinita");
inline const QString kAspetto = QStringLiteral("Aspetto");
// "Generali"
inline const QString kNumeroMemorizzazioni = QStringLiteral("Numero di memorizzazioni");
inline const QString kCaratteriPerRiga = QStringLiteral("Caratteri visualizzati per riga");
inline const QString kPathEditor = QStringLiteral("PathEditor");
inline const QString kSuono = QStringLiteral("Suono");
inline const QString kPathSuono = QStringLiteral("PathSuono");
inline const QString kSospendi = QStringLiteral("Sospendi");
inline const QString kMantieniAppunti = QStringLiteral("MantieniAppunti");
// "Window"
inline const QString kLeft = QStringLiteral("Left");
inline const QString kTop = QStringLiteral("Top");
inline const QString kWidth = QStringLiteral("Width");
inline const QString kHeight = QStringLiteral("Height");
inline const QString kRapp = QStringLiteral("Rapp");
inline const QString kPrimoPiano = QStringLiteral("PrimoPiano");
inline const QString kModo = QStringLiteral("Modo");
// "Window Predefinita"
inline const QString kDefaultLeft = QStringLiteral("DefaultLeft");
inline const QString kDefaultTop = QStringLiteral("DefaultTop");
inline const QString kDefaultWidth = QStringLiteral("DefaultWidth");
inline const QString kDefaultHeight = QStringLiteral("DefaultHeight");
inline const QString kDefaultRapp = QStringLiteral("DefaultRapp");
inline const QString kDefaultEnabled = QStringLiteral("DefaultEnabled");
// "Aspetto", in the order SaveOptions writes them
inline const QString kText1FontName = QStringLiteral("Text1FontName");
inline const QString kText1FontSize = QStringLiteral("Text1FontSize");
inline const QString kText1FontBold = QStringLiteral("Text1FontBold");
inline const QString kText1FontItalic = QStringLiteral("Text1FontItalic");
inline const QString kText1FontUnderline = QStringLiteral("Text1FontUnderline");
inline const QString kText1ForeColor = QStringLiteral("Text1ForeColor");
inline const QString kText1BackColor = QStringLiteral("Text1BackColor");
inline const QString kText1EditorForeColor = QStringLiteral("Text1EditorForeColor");
inline const QString kText1EditorBackColor = QStringLiteral("Text1EditorBackColor");
inline const QString kSpessoreRighe = QStringLiteral("Spessore righe");
inline const QString k0FontName = QStringLiteral("0FontName");
inline const QString k0FontSize = QStringLiteral("0FontSize");
inline const QString k0FontBold = QStringLiteral("0FontBold");
inline const QString k0FontItalic = QStringLiteral("0FontItalic");
inline const QString k0FontUnderline = QStringLiteral("0FontUnderline");
inline const QString kGridBackColorFixed = QStringLiteral("GridBackColorFixed");
inline const QString kGridForeColorFixed = QStringLiteral("GridForeColorFixed");
inline const QString k1FontName = QStringLiteral("1FontName");
inline const QString k1FontSize = QStringLiteral("1FontSize");
inline const QString k1FontBold = QStringLiteral("1FontBold");
inline const QString k1FontItalic = QStringLiteral("1FontItalic");
inline const QString k1FontUnderline = QStringLiteral("1FontUnderline");
inline const QString k1ForeColor = QStringLiteral("1ForeColor");
inline const QString k1BackColor = QStringLiteral("1BackColor");
inline const QString k1ForeColorSel = QStringLiteral("1ForeColorSel");
inline const QString k1BackColorSel = QStringLiteral("1BackColorSel");
inline const QString k2FontName = QStringLiteral("2FontName");
inline const QString k2FontSize = QStringLiteral("2FontSize");
inline const QString k2FontBold = QStringLiteral("2FontBold");
inline const QString k2FontItalic = QStringLiteral("2FontItalic");
inline const QString k2FontUnderline = QStringLiteral("2FontUnderline");
inline const QString k2ForeColor = QStringLiteral("2ForeColor");
inline const QString k2BackColor = QStringLiteral("2BackColor");
inline const QString k2ForeColorSel = QStringLiteral("2ForeColorSel");
inline const QString k2BackColorSel = QStringLiteral("2BackColorSel");
}  // namespace ini

// How a key's value is written and read.
enum class ValueForm {
  Whole,    // signed decimal text
  Colour,   // 32-bit colour as signed decimal text (system colours negative)
  Decimal,  // user's decimal separator on writing; either separator on reading
  Boolean,  // "Vero"/"Falso" or "True"/"False"
  Text,     // unchanged, one line
};

// The limits of a whole-number key: min..max, and the value that stands in for
// one outside them (or absent, or not a number).
struct Range {
  int32_t min = 0;
  int32_t max = 0;
  int32_t fallback = 0;

  bool Holds(int32_t value) const { return value >= min && value <= max; }
  int32_t Clamp(std::optional<int32_t> value) const {
    return value && Holds(*value) ? *value : fallback;
  }
};

// One entry of the catalogue. defaultNote says, for people, what an absent or
// unusable value gives. range is set for the keys whose value is limited: the
// readers clamp with it and the options dialog takes its spin limits from it.
struct SettingKey {
  SettingKey(QString section_, QString key_, ValueForm form_, QString defaultNote_,
             std::optional<Range> range_ = std::nullopt)
      : section(std::move(section_)), key(std::move(key_)), form(form_), defaultNote(std::move(defaultNote_)),
        range(range_) {}

  QString section;
  QString key;
  ValueForm form;
  QString defaultNote;
  std::optional<Range> range;
};

// Every key the program keeps, section by section in the order the sections
// are written, each section's keys in its writer's order: 7 "Generali",
// 7 "Window", 6 "Window Predefinita", 35 "Aspetto".
const QList<SettingKey>& SettingsCatalogue();
// The range of a catalogued key that has one. Asking for a key without a range
// is a programming error (asserted); it gives the empty range 0..0.
Range KeyRange(const QString& section, const QString& key);
// The key's value clamped by its range: outside, absent or unusable gives the fallback.
int32_t ReadClamped(const IniStore& store, const QString& section, const QString& key);

// Typed readers: std::nullopt when the key is absent (GetIniValue gives empty
// text) or, for numbers and Booleans, when the text does not convert.
// Whole numbers and colours: optional sign, decimal digits, surrounding spaces
// allowed; a fraction such as "12.7" or a value beyond 32 bits does not convert.
// Booleans: "True"/"False" in any letter case (GetIniValue has already turned
// "Vero"/"Falso" into these), or a whole number, non-zero meaning true.
std::optional<int32_t> ReadWhole(const IniStore& store, const QString& section, const QString& key);
std::optional<int32_t> ReadColour(const IniStore& store, const QString& section, const QString& key);
std::optional<float> ReadDecimal(const IniStore& store, const QString& section, const QString& key);
std::optional<bool> ReadBool(const IniStore& store, const QString& section, const QString& key);
std::optional<QString> ReadText(const IniStore& store, const QString& section, const QString& key);

// Text forms for writing: the user's words and decimal separator.
QString WholeText(int32_t value);
QString ColourText(int32_t colour);   // signed decimal; system colours are negative
// Shortest text that reads back as the same float, in fixed notation, with the
// locale's decimal separator when that is "," or "." (else "."), no grouping.
QString DecimalText(float value);
// "Vero"/"Falso" under an Italian locale, "True"/"False" under any other; the
// locale is QLocale(), the application default.
QString BoolText(bool value);

// Whole-number conversion of a text as the readers do it; nullopt when it does not convert.
std::optional<int32_t> ToWhole(const QString& text);

// Start-up values with their clamping (ranges from the catalogue).
int32_t ReadMemoCount(const IniStore& store);      // 10..100, else 30
int32_t ReadListMode(const IniStore& store);       // 1..3, else 3
QString ReadEditorPath(const IniStore& store, const QString& fallback);  // fallback when empty
int16_t ReadSoundOn(const IniStore& store);        // 0 only for exactly "0", else 1
QString ReadSoundPath(const IniStore& store, const QString& appDir);  // else appDir + "/Clip.wav"
// Exactly "True" once GetIniValue has mapped "Vero" (any case) to it; "true" does not count.
bool ReadSuspended(const IniStore& store);
// "MantieniAppunti": a copied text stays on the clipboard when the program that
// copied it quits; on unless the value says false.
bool ReadMantieniAppunti(const IniStore& store);

// The values of section "Generali" that the options dialog saves.
struct GeneraliValues {
  int32_t MemoCount = 0;
  int32_t RowChars = 0;
  QString EditorPath;
  int16_t SoundOn = 0;
  QString SoundPath;
  bool MantieniAppunti = true;
};
// Sets them in the document, in the order of the catalogue (Sospendi is the
// program's own and not among them); the caller saves.
void WriteGenerali(IniStore& store, const GeneraliValues& values);

}  // namespace tess
