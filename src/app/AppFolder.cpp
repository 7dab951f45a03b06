#include "app/AppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

#include "files/TextFile.h"
#include "platform/ProgramFiles.h"

namespace tess {

QString ChooseAppFolder(const QString& programDir) {
  const QByteArray native = QFile::encodeName(programDir);
  if (IsPortableFolder(programDir) && ::access(native.constData(), W_OK | X_OK) == 0) return programDir;
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  const QString folder = QDir(data).filePath(QStringLiteral("tessaloro"));
  // A folder that cannot be made shows up as failed writes later, each logged.
  static_cast<void>(EnsurePrivateDir(folder));
  return folder;
}

}  // namespace tess
