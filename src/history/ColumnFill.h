#pragma once
// Cell texts of the grid's list columns, computed from the slot files.

#include <QString>
#include <optional>
#include <vector>

#include "history/SlotFile.h"

namespace tess {

struct ClipCache;
struct HistoryState;

// The marker after a cut cell text: space, three full stops, space, three U+203A.
inline const QString kCutMarker = QStringLiteral(" ... \u203A\u203A\u203A");

// Cell text of an entry of the given text: empty, " " + text, or
// " " + first rowChars characters + kCutMarker. Never cuts inside a character.
QString CellTextFor(const QString& text, int rowChars, bool longer);

// The same from a slot's head (as ReadSlotHeadInfo gives it).
QString CellTextFor(const SlotHead& head, int rowChars);

// Cell text of slot file path, reading only the part that is shown.
// nullopt when the file is missing or shorter than 2 bytes (the cell is left as it was).
[[nodiscard]] std::optional<QString> SlotCellText(const QString& path, int rowChars);

// The view a column fill writes into: the grid's current cell moves through every row.
class ColumnView {
 public:
  virtual ~ColumnView() = default;
  virtual void SetCurrentCell(int row, int col) = 0;
  virtual void SetCurrentCellText(const QString& text) = 0;
  // For the fills that keep a ColumnMemo: a cell's text set without moving the
  // current cell, and the look the current cell's passage leaves on a cell (the
  // current-entry look when current, the plain one otherwise). By default the
  // current cell is walked there, which leaves the same look.
  virtual void SetCellText(int row, int col, const QString& text) {
    SetCurrentCell(row, col);
    SetCurrentCellText(text);
  }
  virtual void ShowCellLook(int /*row*/, int /*col*/, bool /*current*/) {}
};

// What a column shows, row by row, with the stamp of the file each cell was read
// from: a later fill keeps every cell whose file is still the same and reads only
// the others. One per column of one grid; a new grid starts with an empty memo.
struct ColumnMemo {
  int rowChars = -1;
  uint64_t rotations = 0;                        // HistoryState::ClipRotations followed
  std::vector<std::optional<SlotStamp>> stamps;  // by row; nullopt: read the row
  std::vector<QString> cells;
};

// Rewrite column 1 (Lista Clipboard) or column 2 (Lista Marsupio), rows 1..MemoCount,
// and end on row ClipRow / MarsRow, which is row 0 (the header) when no entry is
// current. A slot that cannot be read leaves its cell as it was and the fill goes
// on with the next row; the result is then false, as it is for an end row beyond
// the list (the current cell then stays on the last row filled).
[[nodiscard]] bool FillClipColumn(const HistoryState& h, int rowChars, ColumnView& view);
[[nodiscard]] bool FillMarsColumn(const HistoryState& h, int rowChars, ColumnView& view);

// The same result, without walking the current cell through the column and
// reading only the rows whose file changed since the memo was made: a rotation
// moves the cells down with their entries first. Each row's file is still
// checked (one stat), so a change the memo did not hear of is read, never missed.
// known: what a running capture has just seen of the files, when it holds still.
[[nodiscard]] bool FillClipColumn(const HistoryState& h, int rowChars, ColumnView& view, ColumnMemo& memo,
                                  const ClipCache* known = nullptr);
[[nodiscard]] bool FillMarsColumn(const HistoryState& h, int rowChars, ColumnView& view, ColumnMemo& memo);

}  // namespace tess
