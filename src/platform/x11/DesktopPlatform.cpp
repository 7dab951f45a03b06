/*
 * Builds the X11 desktop Platform by filling its clipboard, sound, single-instance lock and editor
 * slots with X11 and lock-file implementations, each owned by a unique_ptr.
 */
#include "platform/Platform.h"

#include "platform/LockFileInstance.h"
#include "platform/EventSoundPlayer.h"
#include "platform/x11/X11Clipboard.h"
#include "platform/x11/XdoEditorHandoff.h"

namespace tess {

Platform MakeDesktopPlatform() {
  Platform platform;
  platform.clipboard = std::make_unique<X11Clipboard>();
  platform.sound = std::make_unique<EventSoundPlayer>(EventSoundPlayer::HelperBesideProgram());
  platform.instanceLock = std::make_unique<LockFileInstance>();
  platform.editor = std::make_unique<XdoEditorHandoff>();
  return platform;
}

}  // namespace tess
