#pragma once
// The settings catalogue: every section and key of the settings file with its
// value form, default and range, as typed readers and writers over an IniStore.

#include <QString>
#include <cstdint>
#include <optional>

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
}  // namespace ini

// Typed readers: std::nullopt when the key is absent (GetIniValue gives empty
// text) or, for numbers and Booleans, when the text does not convert.
std::optional<int32_t> ReadWhole(const IniStore& store, const QString& section, const QString& key);
std::optional<int32_t> ReadColour(const IniStore& store, const QString& section, const QString& key);
std::optional<float> ReadDecimal(const IniStore& store, const QString& section, const QString& key);
std::optional<bool> ReadBool(const IniStore& store, const QString& section, const QString& key);
std::optional<QString> ReadText(const IniStore& store, const QString& section, const QString& key);

// Text forms for writing: the user's words and decimal separator.
QString WholeText(int32_t value);
QString ColourText(int32_t colour);   // signed decimal; system colours are negative
QString DecimalText(float value);     // locale separator, as many digits as needed
QString BoolText(bool value);         // "Vero"/"Falso" under Italian, else "True"/"False"

// Start-up values with their clamping.
int32_t ReadMemoCount(const IniStore& store);      // 10..100, else 30
int32_t ReadListMode(const IniStore& store);       // 1..3, else 3
QString ReadEditorPath(const IniStore& store, const QString& fallback);
int16_t ReadSoundOn(const IniStore& store);        // 0 only for exactly "0"
QString ReadSoundPath(const IniStore& store, const QString& appDir);
bool ReadSuspended(const IniStore& store);         // exactly "True" or "Vero"

}  // namespace tess
