#pragma once
// The single-instance test on a QLockFile in the user's private runtime folder,
// named after the application folder, so copies in different folders run side by
// side. A lock left by a process that has died is taken over. When no lock file
// can be made at all, the program is let run: in a folder others can write, any
// of them could plant the lock and keep the program from ever starting.

#include <memory>

#include <QString>

#include "platform/InstanceLock.h"

class QLockFile;

namespace tess {

class LockFileInstance : public InstanceLock {
 public:
  LockFileInstance();
  ~LockFileInstance() override;  // releases the lock

  bool TryAcquire(const QString& appDir) override;

  // The lock file that stands for appDir: "tessaloro-<hash>.lock" in
  // PrivateFolder(); empty when there is none.
  static QString LockPathFor(const QString& appDir);
  // $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may
  // enter, otherwise <temporary folder>/tessaloro-<uid>, made 0700 and checked
  // the same way. Empty when neither can be trusted.
  static QString PrivateFolder();
  // 16 hex digits that stand for appDir, the same for every path to it.
  static QString FolderKey(const QString& appDir);

 private:
  std::unique_ptr<QLockFile> lock_;
};

}  // namespace tess
