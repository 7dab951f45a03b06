#include "platform/ProgramFiles.h"

#include <QDir>
#include <QFileInfo>

namespace tess {
namespace {

QString BesideOr(const QString& programDir, const QString& name, const char* installedDir) {
  const QDir dir(programDir);
  const QString beside = dir.filePath(name);
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(dir.filePath(QString::fromUtf8(installedDir) + QLatin1Char('/') + name));
}

}  // namespace

bool IsPortableFolder(const QString& programDir) {
  if (programDir.isEmpty()) return false;
  return QFileInfo(QDir(programDir).filePath(QString::fromLatin1(kPortableMarker))).isFile();
}

QString ProgramHelper(const QString& programDir, const QString& name) {
  return BesideOr(programDir, name, TESSALORO_INSTALLED_HELPER_DIR);
}

QString ProgramDataFile(const QString& programDir, const QString& name) {
  return BesideOr(programDir, name, TESSALORO_INSTALLED_DATA_DIR);
}

}  // namespace tess
