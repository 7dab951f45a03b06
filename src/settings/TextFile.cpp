#include "settings/TextFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include "log/Log.h"

namespace tess {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five undefined
// codes keep their C1 value, as the Windows converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QString DecodeCp1252(const QByteArray& bytes) {
  QString out;
  out.resize(bytes.size());
  QChar* dst = out.data();
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    *dst++ = (b >= 0x80 && b <= 0x9F) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
  }
  return out;
}

constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kPrivateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString ignored = decoder(bytes);
  return !decoder.hasError();
}

QString DecodeText(const QByteArray& bytes) {
  // A leading U+FEFF is part of the text (a clipboard text may start with one);
  // readers of formats that allow a byte-order mark drop it themselves.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder(bytes);
  if (!decoder.hasError()) return text;
  return DecodeCp1252(bytes);
}

QByteArray EncodeText(const QString& text) { return text.toUtf8(); }

bool WriteFileAtomic(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    qCWarning(lcFiles) << "cannot write" << path << file.errorString();
    return false;
  }
  // QSaveFile writes to a temporary file created with the process umask; make it
  // private before any byte of the user's text lands in it.
  file.setPermissions(kPrivateFile);
  if (file.write(data) != data.size()) {
    qCWarning(lcFiles) << "cannot write" << path << file.errorString();
    file.cancelWriting();
    (void)file.commit();  // only discards the file written aside
    return false;
  }
  if (!file.commit()) {
    qCWarning(lcFiles) << "cannot replace" << path << file.errorString();
    return false;
  }
  return true;
}

bool EnsurePrivateDir(const QString& path) {
  QDir dir(path);
  if (!dir.exists()) {
    if (!QDir().mkpath(path)) {
      qCWarning(lcFiles) << "cannot create folder" << path;
      return false;
    }
    QFile::setPermissions(path, kPrivateDir);
  }
  return QDir(path).exists();
}

}  // namespace tess
