#pragma once
// The history's share of start-up: what a crash or another program left in the
// data folder is repaired, the slots are prepared, and the newest entry becomes
// the text already handled.

#include <cstdint>

namespace tess {

struct HistoryState;

// A newest entry longer than this many bytes is not read whole at start-up:
// ClipText gets its head only (see HistoryState::NewestHead).
inline constexpr int64_t kNewestReadLimit = int64_t{16} << 20;

// With h.AppDir and h.MemoCount set: deletes files left half-written, finishes
// an interrupted move or rotation, makes the data folder's files owner-only,
// prepares both lists, and sets ClipText = LastClipText = the newest entry
// (empty when it cannot be read), which slot 0 then holds as well. False when a
// list could not be made complete.
bool StartHistory(HistoryState& h);

}  // namespace tess
