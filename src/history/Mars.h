#pragma once
// The pouch (Lista Marsupio): copying a Lista Clipboard entry into its first
// hole, and inserting a text before a row, closing the first hole so that the
// entries below the insertion move down by one. The pouch never holds a text
// twice: an equal entry is reported instead of a second copy.
//
// These routines change the slot files and MarsRow only; the window refills its
// column, moves its current cell, plays the sound and shows the pouch-full message.

#include <QString>

namespace tess {

struct HistoryState;

enum class MarsOutcome {
  Nothing,   // the row addresses no entry (the header, or beyond the list): nothing changed
  Inserted,  // the text now stands at row
  Present,   // an equal entry stands at row; nothing changed
  Full,      // the pouch has no hole; nothing changed
  Failed,    // the source could not be read, or a file step failed (logged)
};

struct MarsResult {
  MarsOutcome outcome = MarsOutcome::Nothing;
  int row = 0;
};

// First pouch row 1..MemoCount without an entry: a slot holding only the line
// break, or one that is missing or too short to hold even that. 0 when none.
int FirstMarsHole(const HistoryState& h);

// Copies Lista Clipboard entry `source` into the first hole of the pouch. Whatever
// the outcome (but Nothing), ClipText and LastClipText are reloaded from slot 0.
// MarsRow becomes the new row when the entry is the clipboard's (source == ClipRow).
[[nodiscard]] MarsResult CopyToMars(HistoryState& h, int source);

// Whether the inserted entry is the one holding the clipboard text.
enum class InsertedIs { ClipboardText, OtherText };

// Inserts text before pouch row target (the header counts as row 1). The first
// hole closes up, so the new entry lands on target, or on target - 1 when the
// hole was above it. MarsRow follows its entry through the shifts, or becomes
// the new row for InsertedIs::ClipboardText. The text is written into the hole
// and then moved (see MoveEntry), so a crash leaves it either at the hole's row
// or where it belongs once start-up has finished the move.
[[nodiscard]] MarsResult InsertIntoMars(HistoryState& h, const QString& text, int target, InsertedIs kind);

// Inserts the clipboard's text (slot 0, which mirrors it) before pouch row
// target, then reloads ClipText and LastClipText from slot 0.
[[nodiscard]] MarsResult PasteIntoMars(HistoryState& h, int target);

// ClipText and LastClipText become slot 0's text again; unchanged when it cannot
// be read. LastClipText stays as it is while a text the program put on the
// clipboard waits for the watcher to store it (ClipText differs from it).
void ReloadClipText(HistoryState& h);

}  // namespace tess
