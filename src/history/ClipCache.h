#pragma once
// What captures learn of the Lista Clipboard's files, kept beside the history's
// state rather than in it: hints that save reading and looking at files again,
// each checked against its file (or against the count of file changes) before use.

#include <cstdint>
#include <optional>
#include <vector>

#include "files/TextFile.h"
#include "history/SlotFile.h"

namespace tess {

struct ClipCache {
  explicit ClipCache(const FileChanges& changes = LayerFileChanges()) : Changes(&changes) {}

  // The program's count of file changes, which dates the stamps below.
  const FileChanges* Changes;
  // What the duplicate search learnt of each slot (by slot number), moved down
  // with the rotations; nullopt where nothing is known. A print whose stamp no
  // longer matches its slot's file is ignored.
  std::vector<std::optional<SlotPrint>> Prints;
  // The stamps of the slots (by slot number) as the running capture saw them,
  // moved down with its rotation; nullopt where not known. They hold while the
  // count of changes is still StampsAt: the fill that ends the capture takes them
  // instead of looking at every file a second time. Emptied when the capture ends.
  std::vector<std::optional<SlotStamp>> Stamps;
  uint64_t StampsAt = 0;

  // True when Stamps hold for a list of slots 0..memoCount.
  bool StampsHold(int memoCount) const {
    return StampsAt == Changes->Count() && Stamps.size() == static_cast<size_t>(memoCount) + 1;
  }
  void DateStamps() { StampsAt = Changes->Count(); }
};

}  // namespace tess
