#pragma once
// An instance lock whose answer the test chooses.

#include <QString>
#include <QStringList>

#include "platform/InstanceLock.h"

namespace tess::fake {

class FakeInstanceLock : public InstanceLock {
 public:
  bool result = true;        // false: another instance runs
  QStringList askedFolders;  // every appDir asked about

  bool TryAcquire(const QString& appDir) override {
    askedFolders.append(appDir);
    return result;
  }
};

}  // namespace tess::fake
