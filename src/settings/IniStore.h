#pragma once
// The settings file's own line engine: the file is held as lines while one
// settings operation runs (LoadIni, any GetIniValue/SetIniValue, SaveIni).

#include <QString>
#include <QStringList>

namespace tess {

class IniStore {
 public:
  QString IniPath;       // application folder + "/Clip.ini"
  QStringList IniLines;  // always at least one element

  IniStore();

  // IniLines := the file's lines (CR LF or LF alone end a line). A file that
  // cannot be read leaves one empty line and returns false.
  bool LoadIni();
  // The file := IniLines, each followed by CR LF, replaced atomically; then
  // IniLines := one empty line. On failure the lines stay and false is returned.
  bool SaveIni();
  // IniLines := one empty line.
  void ClearLines();

  QString GetIniValue(const QString& section, const QString& key) const;
  // Result codes 0..7 as documented in IniStore.cpp. Edits IniLines only.
  int SetIniValue(const QString& section, const QString& key, const QString& value);
};

// Parses a decimal written with either separator ("9,75", "0.17", " 12 ").
// Trims the caller's text in place. Sets ok to false when the text does not convert.
float ParseDecimal(QString& text, bool* ok = nullptr);

}  // namespace tess
