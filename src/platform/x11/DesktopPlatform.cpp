#include "platform/Platform.h"

#include "platform/LockFileInstance.h"
#include "platform/QtSoundPlayer.h"
#include "platform/x11/X11Clipboard.h"

namespace tess {

Platform MakeDesktopPlatform() {
  Platform platform;
  platform.clipboard = std::make_unique<X11Clipboard>();
  platform.sound = std::make_unique<QtSoundPlayer>();
  platform.instanceLock = std::make_unique<LockFileInstance>();
  return platform;
}

}  // namespace tess
