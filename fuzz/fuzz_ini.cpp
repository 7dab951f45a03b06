// The settings line engine on random files and random operations.
//
// Input: the settings file's bytes, then (after the first 0xFF byte, if any)
// operations. Each operation is one byte (which of get, set, delete key, delete
// section) and three short texts (section, key, value) ended by 0xFE.
// Properties: nothing crashes or grows without bound; a set that the engine
// reports done reads back (as the reader normalises it: trimmed of spaces,
// "Vero"/"Falso" as "True"/"False") for names the format can hold; a
// save of the lines loads back to the same lines.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

#include "files/TextFile.h"
#include "settings/IniStore.h"

using namespace tess;

namespace {

QString Take(const uint8_t*& p, const uint8_t* end) {
  QByteArray bytes;
  while (p < end && *p != 0xFE && bytes.size() < 40) bytes.append(static_cast<char>(*p++));
  if (p < end) ++p;
  return DecodeText(bytes);
}

// Names whose set the format can show back: a key without "=" that does not
// start like a header, a section without "]", no spaces at their ends. Other
// names are still run through the engine for crashes and bounds.
bool Holdable(const QString& section, const QString& key) {
  const auto bare = [](const QString& s) {
    return !s.isEmpty() && !s.startsWith(QLatin1Char(' ')) && !s.endsWith(QLatin1Char(' '));
  };
  return bare(section) && bare(key) && !key.contains(QLatin1Char('=')) && !key.startsWith(QLatin1Char('[')) &&
         !section.contains(QLatin1Char('[')) && !section.contains(QLatin1Char(']'));
}

QString Normalised(const QString& value) {
  QString v = value;
  while (v.startsWith(QLatin1Char(' '))) v.remove(0, 1);
  while (v.endsWith(QLatin1Char(' '))) v.chop(1);
  if (v.compare(QLatin1String("vero"), Qt::CaseInsensitive) == 0) return QStringLiteral("True");
  if (v.compare(QLatin1String("falso"), Qt::CaseInsensitive) == 0) return QStringLiteral("False");
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* end = data + size;
  const uint8_t* split = data;
  while (split < end && *split != 0xFF) ++split;
  IniStore ini;
  ini.IniLines = SplitIniLines(DecodeText(QByteArray(reinterpret_cast<const char*>(data), split - data)));
  if (ini.IniLines.isEmpty()) std::abort();

  const uint8_t* p = split < end ? split + 1 : end;
  while (p < end) {
    const uint8_t op = *p++ % 4;
    const QString section = Take(p, end);
    const QString key = Take(p, end);
    const QString value = Take(p, end);
    const qsizetype before = ini.IniLines.size();
    switch (op) {
      case 0:
        static_cast<void>(ini.GetIniValue(section, key));
        break;
      case 1: {
        const int r = ini.SetIniValue(section, key, value);
        if (r != kIniNothingDone && ini.IniLines.size() > before + 3) std::abort();
        const bool done = r == kIniSectionAdded || r == kIniKeyAdded || r == kIniValueReplaced;
        if (done && Holdable(section, key) && !value.trimmed().isEmpty() &&
            ini.GetIniValue(section, key) != Normalised(value)) {
          std::abort();
        }
        break;
      }
      case 2:
        static_cast<void>(ini.SetIniValue(section, key, QString()));
        break;
      default:
        static_cast<void>(ini.SetIniValue(section, QString(), QString()));
        break;
    }
    if (ini.IniLines.isEmpty() || ini.IniLines.size() > before + 3) std::abort();
  }

  // What a save writes, a load reads back line for line (no line holds a line break).
  QString text;
  for (const QString& line : ini.IniLines) text += line + QLatin1String("\r\n");
  const QStringList again = SplitIniLines(DecodeText(EncodeText(text)));
  bool hasBreak = false;
  for (const QString& line : ini.IniLines) hasBreak |= line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'));
  if (!hasBreak && again != ini.IniLines) {
    // A lone surrogate cannot be encoded; the file then holds U+FFFD instead.
    if (EncodeText(text) == text.toUtf8() && QString::fromUtf8(text.toUtf8()) == text) std::abort();
  }
  return 0;
}
