#pragma once
// Tells whether another instance of the program already runs for this application folder.

#include <QString>

namespace tess {

class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
  // Takes the lock; false when another live instance holds it. Touches no file of
  // the application folder (the lock lives in the runtime folder).
  [[nodiscard]] virtual bool TryAcquire(const QString& appDir) = 0;
};

}  // namespace tess
