/*
 * Provides typed readers and writers over the IniStore's text values, together with a catalogue of
 * every known key with its value form, a description of its default, and an optional range. Every
 * reader goes through Present, so an empty stored value counts as absent. Readers return optionals
 * or apply a given fallback. The writers produce text that the readers parse back: decimals with
 * "," or ".", and booleans in English or Italian. The ranged readers look their bounds up in the
 * catalogue through KeyRange.
 */
#include "settings/Settings.h"

#include <QLocale>
#include <charconv>
#include <cmath>

#include "settings/IniStore.h"

namespace tess {

namespace {

// GetIniValue returns empty text both for a missing key and for "key=", so both become nullopt
// here.
std::optional<QString> Present(const IniStore& store, const QString& section, const QString& key) {
  QString value = store.GetIniValue(section, key);
  if (value.isEmpty()) return std::nullopt;
  return value;
}

}  // namespace

// The table is built by the lambda on the first call only and then shared by all callers.
const QList<SettingKey>& SettingsCatalogue() {
  using namespace ini;
  using F = ValueForm;
  static const QList<SettingKey> table = [] {
    const QString design = QStringLiteral("design value stays");
    const QString window = QStringLiteral("window keeps its design place and size");
    return QList<SettingKey>{
        {kGenerali, kNumeroMemorizzazioni, F::Whole, QStringLiteral("30; outside 10..100 gives 30"),
         Range{10, 100, 30}},
        {kGenerali, kCaratteriPerRiga, F::Whole,
         QStringLiteral("30 at first load, else RowChars stays; outside 10..200 gives 30"), Range{10, 200, 30}},
        {kGenerali, kPathEditor, F::Text, QStringLiteral("the default editor")},
        {kGenerali, kSuono, F::Whole, QStringLiteral("sound on; only \"0\" turns it off")},
        {kGenerali, kPathSuono, F::Text, QStringLiteral("application folder + /Clip.wav")},
        {kGenerali, kSospendi, F::Boolean, QStringLiteral("not suspended")},
        {kGenerali, kMantieniAppunti, F::Boolean, QStringLiteral("on; only \"False\" turns it off")},

        {kWindow, kLeft, F::Decimal, window},
        {kWindow, kTop, F::Decimal, window},
        {kWindow, kWidth, F::Decimal, window},
        {kWindow, kHeight, F::Decimal, window},
        {kWindow, kRapp, F::Decimal, QStringLiteral("Rapp stays (0.17 at first load); unusable gives 0")},
        {kWindow, kPrimoPiano, F::Boolean, QStringLiteral("always on top")},
        {kWindow, kModo, F::Whole, QStringLiteral("3; outside 1..3 gives 3"), Range{1, 3, 3}},

        {kWindowPredefinita, kDefaultLeft, F::Whole, QStringLiteral("the window's left")},
        {kWindowPredefinita, kDefaultTop, F::Whole, QStringLiteral("the window's top")},
        {kWindowPredefinita, kDefaultWidth, F::Whole, QStringLiteral("the window's width")},
        {kWindowPredefinita, kDefaultHeight, F::Whole, QStringLiteral("the window's height")},
        {kWindowPredefinita, kDefaultRapp, F::Decimal, QStringLiteral("Rapp")},
        {kWindowPredefinita, kDefaultEnabled, F::Boolean, QStringLiteral("enabled")},

        {kAspetto, kText1FontName, F::Text, design},
        {kAspetto, kText1FontSize, F::Decimal, design},
        {kAspetto, kText1FontBold, F::Boolean, design},
        {kAspetto, kText1FontItalic, F::Boolean, design},
        {kAspetto, kText1FontUnderline, F::Boolean, design},
        {kAspetto, kText1ForeColor, F::Colour, design},
        {kAspetto, kText1BackColor, F::Colour, design},
        {kAspetto, kText1EditorForeColor, F::Colour, design},
        {kAspetto, kText1EditorBackColor, F::Colour, design},
        // The load takes any stored height; the range is what the dialog offers.
        {kAspetto, kSpessoreRighe, F::Whole, design, Range{250, 990, 300}},
        {kAspetto, k0FontName, F::Text, design},
        {kAspetto, k0FontSize, F::Decimal, design},
        {kAspetto, k0FontBold, F::Boolean, design},
        {kAspetto, k0FontItalic, F::Boolean, design},
        {kAspetto, k0FontUnderline, F::Boolean, design},
        {kAspetto, kGridBackColorFixed, F::Colour, design},
        {kAspetto, kGridForeColorFixed, F::Colour, design},
        {kAspetto, k1FontName, F::Text, design},
        {kAspetto, k1FontSize, F::Decimal, design},
        {kAspetto, k1FontBold, F::Boolean, QStringLiteral("off")},
        {kAspetto, k1FontItalic, F::Boolean, QStringLiteral("off")},
        {kAspetto, k1FontUnderline, F::Boolean, QStringLiteral("off")},
        {kAspetto, k1ForeColor, F::Colour, design},
        {kAspetto, k1BackColor, F::Colour, design},
        {kAspetto, k1ForeColorSel, F::Colour, design},
        {kAspetto, k1BackColorSel, F::Colour, design},
        {kAspetto, k2FontName, F::Text, design},
        {kAspetto, k2FontSize, F::Decimal, design},
        {kAspetto, k2FontBold, F::Boolean, QStringLiteral("as column 1")},
        {kAspetto, k2FontItalic, F::Boolean, QStringLiteral("as column 1")},
        {kAspetto, k2FontUnderline, F::Boolean, QStringLiteral("as column 1")},
        {kAspetto, k2ForeColor, F::Colour, design},
        {kAspetto, k2BackColor, F::Colour, design},
        {kAspetto, k2ForeColorSel, F::Colour, design},
        {kAspetto, k2BackColorSel, F::Colour, design},
    };
  }();
  return table;
}

// This is a linear scan with case-sensitive QString equality, unlike GetIniValue's
// case-insensitive lookup. Only entries that carry a Range can match; for any other key the assert
// fires in debug builds, and otherwise a default Range is returned.
Range KeyRange(const QString& section, const QString& key) {
  for (const SettingKey& entry : SettingsCatalogue()) {
    if (entry.section == section && entry.key == key && entry.range) return *entry.range;
  }
  Q_ASSERT_X(false, "KeyRange", "key without a range");
  return Range{};
}

// An absent or unparsable value reaches Range::Clamp as an empty optional, and Clamp decides the
// result for it too.
int32_t ReadClamped(const IniStore& store, const QString& section, const QString& key) {
  return KeyRange(section, key).Clamp(ReadWhole(store, section, key));
}

std::optional<int32_t> ToWhole(const QString& text) {
  bool ok = false;
  // For example, "12" and "-7" convert, while "1.5", "0x10" and values beyond int32 fail.
  const int32_t value = text.toInt(&ok, 10);  // sign and surrounding blanks allowed
  if (!ok) return std::nullopt;
  return value;
}

std::optional<int32_t> ReadWhole(const IniStore& store, const QString& section, const QString& key) {
  const auto text = Present(store, section, key);
  return text ? ToWhole(*text) : std::nullopt;
}

// Colours use the same parse as whole numbers.
std::optional<int32_t> ReadColour(const IniStore& store, const QString& section, const QString& key) {
  return ReadWhole(store, section, key);
}

std::optional<float> ReadDecimal(const IniStore& store, const QString& section, const QString& key) {
  auto text = Present(store, section, key);
  if (!text) return std::nullopt;
  bool ok = false;
  // ParseDecimal trims the copied text in place and accepts either separator, so "9,75" and "9.75"
  // both give 9.75.
  const float value = ParseDecimal(*text, &ok);
  if (!ok) return std::nullopt;
  return value;
}

// GetIniValue has already turned Vero/Falso into True/False. For example, "0" gives false, "2" or
// "-1" gives true, and "yes" gives nullopt.
std::optional<bool> ReadBool(const IniStore& store, const QString& section, const QString& key) {
  const auto text = Present(store, section, key);
  if (!text) return std::nullopt;
  if (text->compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
  if (text->compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
  if (const auto number = ToWhole(*text)) return *number != 0;
  return std::nullopt;
}

std::optional<QString> ReadText(const IniStore& store, const QString& section, const QString& key) {
  return Present(store, section, key);
}

QString WholeText(int32_t value) { return QString::number(value); }

QString ColourText(int32_t colour) { return QString::number(colour); }

QString DecimalText(float value) {
  // The shortest fixed-point text that reads back as the same float: 0.17f is
  // "0.17", not the "0.17000000178813934" its double would give.
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // A failed conversion or a NaN or infinite value is written as "0".
  if (error != std::errc() || !std::isfinite(value)) return QStringLiteral("0");
  QString text = QString::fromLatin1(buffer, end - buffer);
  // Only "," and "." read back, so other separators are written as ".".
  const QString point = QLocale().decimalPoint();
  // In a locale whose decimal point is ",", 9.75 is written "9,75" and -0.5 "-0,5". ParseDecimal
  // reads both, taking the first "," as the separator and the sign from the whole part.
  if (point == QLatin1String(",")) text.replace(QLatin1Char('.'), QLatin1Char(','));
  return text;
}

QString BoolText(bool value) {
  // Written in the user's language; the readers take both languages' words.
  if (QLocale().language() == QLocale::Italian) {
    return value ? QStringLiteral("Vero") : QStringLiteral("Falso");
  }
  return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The value is clamped to the catalogue range of NumeroMemorizzazioni.
int32_t ReadMemoCount(const IniStore& store) {
  return ReadClamped(store, ini::kGenerali, ini::kNumeroMemorizzazioni);
}

// The value is clamped to the catalogue range of Modo.
int32_t ReadListMode(const IniStore& store) { return ReadClamped(store, ini::kWindow, ini::kModo); }

// An empty stored path counts as absent, so the fallback applies.
QString ReadEditorPath(const IniStore& store, const QString& fallback) {
  return ReadText(store, ini::kGenerali, ini::kPathEditor).value_or(fallback);
}

int16_t ReadSoundOn(const IniStore& store) {
  // GetIniValue trims spaces, so " 0 " turns the sound off, while "00" or "False" leave it on.
  return store.GetIniValue(ini::kGenerali, ini::kSuono) == QLatin1String("0") ? 0 : 1;
}

QString ReadSoundPath(const IniStore& store, const QString& appDir) {
  if (auto path = ReadText(store, ini::kGenerali, ini::kPathSuono)) return *path;
  return appDir + QStringLiteral("/Clip.wav");
}

// Six keys are written, and Sospendi is not among them. An empty EditorPath or SoundPath deletes
// its key, so the next read falls back to the default editor or to Clip.wav.
void WriteGenerali(IniStore& store, const GeneraliValues& values) {
  store.SetIniValue(ini::kGenerali, ini::kNumeroMemorizzazioni, WholeText(values.MemoCount));
  store.SetIniValue(ini::kGenerali, ini::kCaratteriPerRiga, WholeText(values.RowChars));
  store.SetIniValue(ini::kGenerali, ini::kPathEditor, values.EditorPath);
  store.SetIniValue(ini::kGenerali, ini::kSuono, WholeText(values.SoundOn));
  store.SetIniValue(ini::kGenerali, ini::kPathSuono, values.SoundPath);
  store.SetIniValue(ini::kGenerali, ini::kMantieniAppunti, BoolText(values.MantieniAppunti));
}

bool ReadSuspended(const IniStore& store) {
  // Only the exact text "True" suspends; "Vero" also does because GetIniValue maps it, but
  // lowercase "true" does not.
  return store.GetIniValue(ini::kGenerali, ini::kSospendi) == QLatin1String("True");
}

bool ReadMantieniAppunti(const IniStore& store) {
  // Only the exact text "False" (or "Falso" in any case, via GetIniValue) turns this off, so an
  // absent key leaves it on.
  return store.GetIniValue(ini::kGenerali, ini::kMantieniAppunti) != QLatin1String("False");
}

}  // namespace tess
