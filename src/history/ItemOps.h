#pragma once
// Recall, delete, clear and join on the two lists. The Lista Clipboard is a
// history without holes: deleting an entry moves the ones below it up. The
// pouch keeps its layout: a deleted pouch entry becomes a hole.
//
// Rows 1..MemoCount are entries; row 0 (the header) and rows beyond the list
// address none, and every routine leaves the lists alone for them.

#include <QString>
#include <cstdint>
#include <functional>

#include "history/HistoryState.h"
#include "history/Move.h"

namespace tess {

// One attempt to put our own text on the clipboard, the message-pump passes
// before it included. True when the clipboard was held by another program and
// the whole attempt is to be repeated.
using PutAttempt = std::function<bool(const QString& text, OwnText kind)>;

// An entry of more bytes than this is not put back on the clipboard. The clipboard
// takes a text only whole: reading gigabytes into memory (as bytes, then again as
// characters) would hold up the window for many seconds and could exhaust memory.
// The limit stays well above the largest texts programs usually copy.
inline constexpr int64_t kRecallLimit = int64_t{128} << 20;

enum class RecallResult {
  NoEntry,   // the row addresses no entry: nothing changed
  Put,       // the entry (or the text kept before, when it could not be read) is on the clipboard
  TooLarge,  // the entry is over kRecallLimit: nothing read, nothing changed
};

// Puts entry `row()` of the list on the clipboard: ClipRow (or MarsRow) := row,
// ClipText := the entry (kept as it was when the slot cannot be read). A clip
// entry counts as handled; a pouch entry is left for the watcher to store. While
// the clipboard is busy the whole attempt runs again, row and reading included,
// since the pump passes in between may have moved the current row or the entries.
RecallResult RecallEntry(HistoryState& h, SlotList list, const std::function<int()>& row, const PutAttempt& put);

// Deletes Lista Clipboard entry a: the entries below move up, the last row
// becomes empty, ClipRow follows its entry. When a held the clipboard text,
// clearClipboard runs first; when it succeeds, LastClipText := ClipText.
// The entry is parked ("Temp cancella <a>.tox.tmp") until the shift is done, so
// a crash part-way is finished by RepairDeletes. False when the row addresses no
// entry or a file step failed (the steps made are undone where they can be;
// otherwise the next delete or start-up finishes the delete).
bool DeleteClipEntry(HistoryState& h, int a, const std::function<bool()>& clearClipboard);
// Finishes every delete found cut short in AppDir/Dati: moves the entries below
// the hole up and drops the parked entry. Runs at start-up before the slots are
// prepared, which would fill the hole with an empty row. False when one could
// not be finished (its parked file then stays).
[[nodiscard]] bool RepairDeletes(const HistoryState& h);

// Empties pouch entry r in place. MarsRow does not change.
bool DeleteMarsEntry(HistoryState& h, int r);

// Empties every slot of the list, slot 0 included; for the Lista Clipboard,
// LastClipText := "" so the next tick stores the clipboard's text again.
bool ClearList(HistoryState& h, SlotList list);

// What a change to the lists leaves for the main window to show again.
struct ListRefresh {
  bool relayout = false;    // the grid's rows, their numbers and the window's layout
  bool clipColumn = false;  // column 1 filled again
  bool marsColumn = false;  // column 2 filled again
};

// The history's length becomes memo: the slot lists are made again for it (a
// slot that cannot be made is logged and shows as an empty row), and a current
// entry beyond a shorter list is gone, so that list has none. The grid is laid
// out and both columns filled again.
[[nodiscard]] ListRefresh ResizeHistory(HistoryState& h, int memo);

// Slot 0 mirrors the clipboard: after the program has put text there itself (a
// recall, a join, an edit) it holds that text, and after it emptied the clipboard
// the empty entry. So a later paste into the pouch takes what the clipboard holds.
// False when the slot could not be written (logged).
[[nodiscard]] bool MirrorClipboard(HistoryState& h, const QString& text);

// The entries from row 1 down to the first empty (or unreadable) one, joined
// with line feeds into ClipText; LastClipText := "" so that the watcher stores
// the joined text as a new entry. Returns ClipText.
QString JoinClipEntries(HistoryState& h);

}  // namespace tess
