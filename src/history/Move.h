#pragma once
// Moving an entry to another row of the same list, by renaming slot files.
//
// The dragged entry is first parked under a name that records the move
// ("Temp S-T.tox.tmp" for entry S dropped on row T), then the entries in
// between shift one place into the hole it left, then the parked file takes
// its new name. Every rename moves the single hole by one place, so after a
// crash at any step each entry is in some slot or parked, and the name of the
// parked file says how to finish the move: RepairMoves does that at start-up.

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace tess {

struct HistoryState;

enum class SlotList { Clip, Mars };

// The row where entry `source` lands when dropped on row `target` (the header,
// row 0, counts as row 1): just above the drop row, so target - 1 when moving down.
int MoveLanding(int source, int target);

// Where the entry now at `row` stands after moving `source` onto `target`.
int FollowMove(int row, int source, int target);

// Name of the parked file of a move of entry source onto row target.
QString ParkedMovePath(const QString& dataDir, SlotList list, int source, int target);

// The renames of a move, in order: (from, to) pairs over the list's slot paths.
// Empty when the entry does not change place.
std::vector<std::pair<QString, QString>> MoveRenames(const QStringList& files, const QString& parked,
                                                     int source, int target);

// Moves entry source (1..MemoCount) of the list to land above row target
// (0..MemoCount) and makes ClipRow / MarsRow follow the entries. Returns the
// landing row, or 0 when nothing moved: same place, rows out of range, or a
// file step failed (the renames already done are then undone, and what cannot
// be undone is left for RepairMoves).
[[nodiscard]] int MoveEntry(HistoryState& h, SlotList list, int source, int target);

// Finishes every interrupted move found in AppDir/Dati: a parked file goes to the
// place its move meant, after the remaining shifts. A scratch file of the older
// program ("Temp.tmp") fills the one missing slot when there is exactly one, and
// is dropped otherwise, as is the edit scratch file "Temp~.tmp". Runs before the
// slot preparation, which would fill a hole with an empty slot. False when a
// parked entry could not be put back (it then stays where it is).
[[nodiscard]] bool RepairMoves(const HistoryState& h);

}  // namespace tess
