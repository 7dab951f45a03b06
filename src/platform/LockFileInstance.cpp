#include "platform/LockFileInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "log/Log.h"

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

namespace {

// A real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace

QString LockFileInstance::PrivateFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return runtime;
  const QString own = QDir::tempPath() + QStringLiteral("/tessaloro-") + QString::number(::geteuid());
  ::mkdir(QFile::encodeName(own).constData(), 0700);  // may exist already: checked below
  if (IsPrivateFolder(own)) return own;
  qCWarning(lcPlatform) << "no private runtime folder;" << own << "is not ours alone";
  return {};
}

QString LockFileInstance::LockPathFor(const QString& appDir) {
  const QString dir = PrivateFolder();
  if (dir.isEmpty()) return {};
  return dir + QStringLiteral("/tessaloro-") + FolderKey(appDir) + QStringLiteral(".lock");
}

bool LockFileInstance::TryAcquire(const QString& appDir) {
  if (lock_ && lock_->isLocked()) return true;
  const QString path = LockPathFor(appDir);
  if (path.isEmpty()) return true;  // nowhere safe for a lock: run unguarded
  auto lock = std::make_unique<QLockFile>(path);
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
