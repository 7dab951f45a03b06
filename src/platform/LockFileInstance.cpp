#include "platform/LockFileInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace tess {

LockFileInstance::LockFileInstance() = default;

LockFileInstance::~LockFileInstance() = default;

QString LockFileInstance::FolderKey(const QString& appDir) {
  // The canonical path when it exists, so that a folder reached through a link
  // still maps to one lock.
  const QFileInfo info(appDir);
  QString folder = info.canonicalFilePath();
  if (folder.isEmpty()) folder = QDir::cleanPath(info.absoluteFilePath());
  const QByteArray hash =
      QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
  return QString::fromLatin1(hash);
}

QString LockFileInstance::LockPathFor(const QString& appDir) {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + QStringLiteral("/tessaloro-") + FolderKey(appDir) + QStringLiteral(".lock");
}

bool LockFileInstance::TryAcquire(const QString& appDir) {
  if (lock_ && lock_->isLocked()) return true;
  auto lock = std::make_unique<QLockFile>(LockPathFor(appDir));
  // Never judge a lock by its age: only a lock whose process is gone is stale.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    lock_ = std::move(lock);
    return true;
  }
  // Only a lock held by a live process means another instance. When the lock file
  // cannot be made at all (no writable runtime folder), refusing to start would
  // lock the user out of the program for good, so it runs unguarded.
  return lock->error() != QLockFile::LockFailedError;
}

}  // namespace tess
