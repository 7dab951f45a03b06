#pragma once
// The settings file's own line engine: the file is held as lines while one
// settings operation runs (LoadIni, any GetIniValue/SetIniValue, SaveIni). Each
// operation makes its own document and drops it when done: none outlives the
// operation, so a modal loop that runs another settings operation (a main
// window's load) can never meet a half-done edit.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace tess {

class IniStore {
 public:
  QString IniPath;       // application folder + "/Clip.ini"
  QStringList IniLines;  // always at least one element

  IniStore();
  explicit IniStore(const QString& path);

  // IniLines := the file's lines. CR LF, LF alone and CR alone each end a line;
  // a line end at the very end of the file does not start another line, so an
  // empty file gives one empty line. Bytes are read as UTF-8, or Windows-1252
  // when they are not valid UTF-8. A file that cannot be read, is not a plain
  // file, is larger than kMaxSettingsBytes or is a link that is not followed
  // (see SettingsTarget) leaves one empty line and returns false.
  [[nodiscard]] bool LoadIni();
  // The file := IniLines, each followed by CR LF, in UTF-8, replaced atomically
  // with owner-only permissions; then IniLines := one empty line. On failure the
  // lines stay, the old file is untouched, and false is returned.
  [[nodiscard]] bool SaveIni();
  // IniLines := one empty line.
  void ClearLines();

  // The value of key in section, trimmed of spaces; "Vero"/"Falso" in any
  // letter case come back as "True"/"False". Empty text when absent. With an
  // empty key: "[" + section + "]" when the section has a header, else empty.
  QString GetIniValue(const QString& section, const QString& key) const;
  // Sets (all three given), deletes the key (value empty) or deletes the
  // section (key and value empty). Edits IniLines only; the caller saves.
  // An argument holding CR or LF changes nothing (result 0).
  // Result codes: see SetResult.
  int SetIniValue(const QString& section, const QString& key, const QString& value);
};

// Result codes of IniStore::SetIniValue.
enum SetResult : int {
  kIniNothingDone = 0,      // no operation selected, a line break in an argument,
                            // or a key deletion met no header at all
  kIniNotFound = 1,         // key deletion: not found (a header was met); section deletion: not found
  kIniSectionDeleted = 2,
  kIniKeyNotInLastSection = 3,  // key deletion: the section runs to the end and lacks the key
  kIniKeyDeleted = 4,
  kIniSectionAdded = 5,     // set: new section added at the end with the key
  kIniKeyAdded = 6,         // set: key added to the existing section
  kIniValueReplaced = 7,    // set: value of the existing key replaced
};

// The program writes settings files of a few kilobytes; one beyond this is no
// settings file of ours and is not read.
inline constexpr int64_t kMaxSettingsBytes = int64_t{1} << 20;
// True when a plain file at path is larger than kMaxSettingsBytes.
bool SettingsFileTooLarge(const QString& path);
// The file behind path that the engine reads and writes: path itself, or the
// target of a symbolic link the user can trust; nullopt for a link that is not
// followed.
std::optional<QString> SettingsTarget(const QString& path);

// Splits decoded file text into lines as LoadIni does (always at least one).
QStringList SplitIniLines(const QString& text);

// Parses a decimal written with either separator ("9,75", "0.17", " 12 "):
// the first "," is the separator, else the first "."; without one the text is
// an ordinary number. Trims the caller's text of spaces in place. Sets ok to
// false (and returns 0) when the text does not convert: empty, letters, or an
// empty part before or after the separator.
float ParseDecimal(QString& text, bool* ok = nullptr);

}  // namespace tess
