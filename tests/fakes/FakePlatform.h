/*
 * Builds a Platform whose clipboard, sound player, instance lock and editor hand-off are fakes,
 * and keeps a plain pointer to each so the test can still reach them after the Platform is handed
 * over.
 */
#pragma once
// A Platform made of fakes, with plain pointers so the test can reach them after
// handing the Platform over.

#include <memory>

#include "fakes/FakeClipboard.h"
#include "fakes/FakeEditorHandoff.h"
#include "fakes/FakeInstanceLock.h"
#include "fakes/FakeSoundPlayer.h"
#include "platform/Platform.h"

namespace tess::fake {

struct FakePlatform {
  Platform platform;
  FakeClipboard* clipboard = nullptr;
  FakeSoundPlayer* sound = nullptr;
  FakeInstanceLock* instanceLock = nullptr;
  FakeEditorHandoff* editor = nullptr;
};

inline FakePlatform MakeFakePlatform() {
  FakePlatform fake;
  auto clipboard = std::make_unique<FakeClipboard>();
  auto sound = std::make_unique<FakeSoundPlayer>();
  auto instanceLock = std::make_unique<FakeInstanceLock>();
  // The pointers are taken before the moves, because a moved-from unique_ptr is empty afterwards.
  fake.clipboard = clipboard.get();
  fake.sound = sound.get();
  fake.instanceLock = instanceLock.get();
  fake.platform.clipboard = std::move(clipboard);
  fake.platform.sound = std::move(sound);
  fake.platform.instanceLock = std::move(instanceLock);
  auto editor = std::make_unique<FakeEditorHandoff>();
  fake.editor = editor.get();
  fake.platform.editor = std::move(editor);
  // Moving the Platform moves only the unique_ptrs, so the fakes stay where they are and the
  // pointers remain valid for as long as the Platform's owner keeps it.
  return fake;
}

}  // namespace tess::fake
