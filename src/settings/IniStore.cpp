#include "settings/IniStore.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "log/Log.h"

namespace tess {
namespace {

const QLatin1Char kSpace(' ');

// Only the space character is blank in this file format; tabs are text.
QString TrimSpaces(QStringView text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && text[begin] == kSpace) ++begin;
  while (end > begin && text[end - 1] == kSpace) --end;
  return text.mid(begin, end - begin).toString();
}

// A header line is one whose first non-space character is "[".
bool IsHeader(const QString& line) {
  for (const QChar c : line) {
    if (c != kSpace) return c == QLatin1Char('[');
  }
  return false;
}

// "[" + section + "]" anywhere in a header line, in any letter case, so that
// "  [generali] remark" answers for "Generali" while "[Window Predefinita]"
// does not answer for "Window".
bool IsHeaderOf(const QString& line, const QString& bracketed) {
  return IsHeader(line) && line.contains(bracketed, Qt::CaseInsensitive);
}

// A key line is a non-header line with "="; key and value are the trimmed
// texts either side of the first "=". Headers must be ruled out by the caller.
bool SplitKeyLine(const QString& line, QString* key, QString* value) {
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  *key = TrimSpaces(QStringView(line).left(eq));
  if (value) *value = TrimSpaces(QStringView(line).mid(eq + 1));
  return true;
}

bool IsKeyLineFor(const QString& line, const QString& key, QString* value = nullptr) {
  QString lineKey;
  return SplitKeyLine(line, &lineKey, value) && lineKey.compare(key, Qt::CaseInsensitive) == 0;
}

QString Bracketed(const QString& section) {
  return QLatin1Char('[') + section + QLatin1Char(']');
}

bool HasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

bool IsDigits(QStringView text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}

}  // namespace

// The file the settings are read from and written to. A symbolic link is
// followed only when it is the user's own, in a folder no one else can write, and
// leads to an existing plain file of the user's: a settings file linked into a
// dotfiles folder works, while a link planted by someone else, or one that
// leads nowhere, is neither read nor written through (the defaults apply).
std::optional<QString> SettingsTarget(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  struct stat link {};
  if (::lstat(native.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  const uid_t me = ::geteuid();
  struct stat folder {};
  const QByteArray folderName = QFile::encodeName(QFileInfo(path).absolutePath());
  if (link.st_uid != me || ::stat(folderName.constData(), &folder) != 0 || (folder.st_mode & 022) != 0) {
    qCWarning(lcSettings) << "settings link not followed (not the user's own, or in a shared folder):" << path;
    return std::nullopt;
  }
  char resolved[PATH_MAX];
  struct stat target {};
  if (::realpath(native.constData(), resolved) == nullptr || ::stat(resolved, &target) != 0 ||
      !S_ISREG(target.st_mode) || target.st_uid != me) {
    qCWarning(lcSettings) << "settings link not followed (leads to no file of the user's):" << path;
    return std::nullopt;
  }
  return QFile::decodeName(resolved);
}

bool SettingsFileTooLarge(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
         info.st_size > kMaxSettingsBytes;
}

IniStore::IniStore() : IniLines{QString()} {}

IniStore::IniStore(const QString& path) : IniPath(path), IniLines{QString()} {}

void IniStore::ClearLines() { IniLines = QStringList{QString()}; }

QStringList SplitIniLines(const QString& text) {
  QStringList lines;
  QString current;
  bool endedWithBreak = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      // CR LF is one line end; CR alone and LF alone are one each.
      if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      lines.append(current);
      current.clear();
      endedWithBreak = true;
    } else {
      current.append(c);
      endedWithBreak = false;
    }
  }
  if (!endedWithBreak || lines.isEmpty()) lines.append(current);
  return lines;
}

bool IniStore::LoadIni() {
  ClearLines();
  const std::optional<QString> target = SettingsTarget(IniPath);
  if (!target) return false;
  QFile file;
  const int fd = OpenRegularForRead(*target);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    qCWarning(lcSettings) << "cannot read" << IniPath << "(missing, unreadable or not a plain file)";
    return false;
  }
  if (file.size() > kMaxSettingsBytes) {
    qCWarning(lcSettings) << "settings file too large, not read:" << IniPath << file.size();
    return false;
  }
  const QByteArray bytes = file.read(kMaxSettingsBytes);
  if (file.error() != QFileDevice::NoError) {
    qCWarning(lcSettings) << "cannot read" << IniPath << file.errorString();
    return false;
  }
  QString text = DecodeText(bytes);
  // Editors may begin the file with a byte-order mark; it is no part of the first line.
  if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
  IniLines = SplitIniLines(text);
  return true;
}

bool IniStore::SaveIni() {
  QString text;
  for (const QString& line : IniLines) {
    text += line;
    text += QLatin1String("\r\n");
  }
  const std::optional<QString> target = SettingsTarget(IniPath);
  if (!target || !WriteFileAtomic(*target, EncodeText(text))) return false;
  ClearLines();
  return true;
}

QString IniStore::GetIniValue(const QString& section, const QString& key) const {
  if (section.isEmpty()) return QString();
  const QString bracketed = Bracketed(section);
  if (key.isEmpty()) {
    for (const QString& line : IniLines) {
      if (IsHeaderOf(line, bracketed)) return bracketed;
    }
    return QString();
  }
  const qsizetype last = IniLines.size() - 1;
  qsizetype i = 0;
  while (i <= last) {
    if (!IsHeaderOf(IniLines[i], bracketed)) {
      ++i;
      continue;
    }
    qsizetype j = i + 1;
    for (; j <= last && !IsHeader(IniLines[j]); ++j) {
      QString value;
      if (IsKeyLineFor(IniLines[j], key, &value)) {
        if (value.compare(QLatin1String("Falso"), Qt::CaseInsensitive) == 0) return QStringLiteral("False");
        if (value.compare(QLatin1String("Vero"), Qt::CaseInsensitive) == 0) return QStringLiteral("True");
        return value;
      }
    }
    // The header that ended the block is not tested again: the scan resumes
    // after it, so only a later repetition of the section is searched.
    i = j + 1;
  }
  return QString();
}

int IniStore::SetIniValue(const QString& section, const QString& key, const QString& value) {
  if (section.isEmpty()) return kIniNothingDone;
  // A line break would split the written line and could forge other keys on
  // the next load (a file name may hold one); such a call changes nothing.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return kIniNothingDone;
  const QString bracketed = Bracketed(section);
  const qsizetype last = IniLines.size() - 1;

  if (!key.isEmpty() && !value.isEmpty()) {
    const QString keyLine = key + QLatin1Char('=') + value;
    for (qsizetype h = 0; h <= last; ++h) {
      if (!IsHeaderOf(IniLines[h], bracketed)) continue;
      if (h == last) {
        IniLines.append(keyLine);
        return kIniKeyAdded;
      }
      qsizetype p = h + 1;
      for (; p <= last && !IsHeader(IniLines[p]); ++p) {
        if (IsKeyLineFor(IniLines[p], key)) {
          IniLines[p] = keyLine;
          return kIniValueReplaced;
        }
      }
      // New key after the section's last non-empty line; the empty lines that
      // separate it from the next header stay after the new key.
      IniLines.insert(p, QString());
      while (p > 0 && IniLines[p - 1].isEmpty()) --p;
      IniLines[p] = keyLine;
      return kIniKeyAdded;
    }
    IniLines.append(QString());
    IniLines.append(bracketed);
    IniLines.append(keyLine);
    return kIniSectionAdded;
  }

  if (!key.isEmpty()) {  // value empty: delete the key
    bool metHeader = false;
    qsizetype i = 0;
    while (i <= last) {
      const bool header = IsHeader(IniLines[i]);
      metHeader = metHeader || header;
      if (!header || i == last || !IsHeaderOf(IniLines[i], bracketed)) {
        ++i;
        continue;
      }
      qsizetype j = i + 1;
      for (; j <= last && !IsHeader(IniLines[j]); ++j) {
        if (IsKeyLineFor(IniLines[j], key)) {
          IniLines.removeAt(j);
          return kIniKeyDeleted;
        }
      }
      if (j > last) return kIniKeyNotInLastSection;
      // A header ended the block: it counts as met and is not tested again.
      i = j + 1;
    }
    return metHeader ? kIniNotFound : kIniNothingDone;
  }

  if (!value.isEmpty()) return kIniNothingDone;

  // Delete the section: its header and every line up to the next header.
  for (qsizetype h = 0; h <= last; ++h) {
    if (!IsHeaderOf(IniLines[h], bracketed)) continue;
    qsizetype end = h + 1;
    while (end <= last && !IsHeader(IniLines[end])) ++end;
    qsizetype begin = h;
    // A section that ran to the end of the file also takes the one empty line
    // just before its header, the separator written when it was added; so
    // deleting and adding the section again does not grow the file. In the
    // middle of the file the block's own trailing empty lines go with it and
    // the separator before the header stays to part the neighbours. Nothing
    // but an empty line is ever taken from the section above.
    if (end > last && begin > 0 && IniLines[begin - 1].isEmpty()) --begin;
    IniLines.remove(begin, end - begin);
    if (IniLines.isEmpty()) IniLines.append(QString());
    return kIniSectionDeleted;
  }
  return kIniNotFound;
}

float ParseDecimal(QString& text, bool* ok) {
  text = TrimSpaces(text);
  if (ok) *ok = false;
  qsizetype sep = text.indexOf(QLatin1Char(','));
  if (sep < 0) sep = text.indexOf(QLatin1Char('.'));

  const QLocale c = QLocale::c();
  bool converted = false;
  double result = 0.0;
  if (sep < 0) {
    result = c.toDouble(text, &converted);
  } else {
    // w + f / 10^n, worked out from the digits so that long fractions do not
    // overflow; the sign of the whole part applies to the fraction too.
    QString whole = TrimSpaces(QStringView(text).left(sep));
    const QStringView fraction = QStringView(text).mid(sep + 1);
    QString sign;
    if (whole.startsWith(QLatin1Char('-')) || whole.startsWith(QLatin1Char('+'))) {
      sign = whole.left(1);
      whole = TrimSpaces(QStringView(whole).mid(1));
    }
    if (IsDigits(whole) && IsDigits(fraction)) {
      result = c.toDouble(sign + whole + QLatin1Char('.') + fraction.toString(), &converted);
    }
  }
  const auto single = static_cast<float>(result);
  if (!converted || !std::isfinite(single)) return 0.0f;
  if (ok) *ok = true;
  return single;
}

}  // namespace tess
