#pragma once
// An entry dragged with the mouse inside the grid, in one place: the list the
// press was in, the row being dragged once the pointer moves with the button
// held, and the moves made so far. The window holds it for its lifetime, so a
// drag ends with the window; the item actions drive it.

#include <cstdint>

namespace tess {

class EntryDrag {
 public:
  // A press in grid column 1 (Lista Clipboard) or 2 (Lista Marsupio).
  void Press(int col) { (col == 1 ? fromClip_ : fromMars_) = true; }
  bool FromClip() const { return fromClip_; }
  bool FromMars() const { return fromMars_; }
  bool FromEither() const { return fromClip_ || fromMars_; }

  // A move with the left button held over row `row` of a list pressed in.
  void Move(int32_t row) {
    row_ = row;
    ++moves_;
  }
  // A move without a drag under way: the count of moves starts again.
  void Still() { moves_ = 0; }
  // The row being dragged, 0 when none; it stays set while the entry waits to
  // be pasted into Text1 after a release above the grid.
  int32_t Row() const { return row_; }
  bool Pending() const { return row_ > 0; }
  int Moves() const { return moves_; }
  // A short move is a click, not a drag.
  bool PastThreshold() const { return moves_ > 5; }

  // An entry waiting to be pasted into Text1 no longer does: the clipboard's
  // text went into the pouch meanwhile. The press's list stays.
  void DropPendingPaste() { row_ = 0; }
  // The drag is over: dropped, pasted or given up.
  void End() {
    row_ = 0;
    moves_ = 0;
    fromClip_ = false;
    fromMars_ = false;
  }

 private:
  bool fromClip_ = false;
  bool fromMars_ = false;
  int32_t row_ = 0;
  int moves_ = 0;
};

}  // namespace tess
