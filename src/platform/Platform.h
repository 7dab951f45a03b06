#pragma once
// The set of desktop facilities the program uses, so tests can swap in fakes.

#include <memory>

#include "platform/Clipboard.h"
#include "platform/EditorHandoff.h"
#include "platform/InstanceLock.h"
#include "platform/SoundPlayer.h"

namespace tess {

struct Platform {
  std::unique_ptr<Clipboard> clipboard;
  std::unique_ptr<SoundPlayer> sound;
  std::unique_ptr<InstanceLock> instanceLock;
  std::unique_ptr<EditorHandoff> editor;
};

// The real facilities (the X11 clipboard, the sound helper, the lock file, libxdo). Call it
// once the QApplication exists: the clipboard attaches to the application's.
Platform MakeDesktopPlatform();

}  // namespace tess
