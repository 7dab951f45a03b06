#include "history/ColumnFill.h"

#include <QStringList>

#include <algorithm>

#include "files/TextFile.h"
#include "history/ClipCache.h"
#include "history/HistoryState.h"

namespace tess {
namespace {

constexpr int kClipColumn = 1;
constexpr int kMarsColumn = 2;

bool FillColumn(const HistoryState& h, const QStringList& files, int col, int endRow, int rowChars,
                ColumnView& view) {
  bool ok = true;
  for (int r = 1; r <= h.MemoCount; ++r) {
    view.SetCurrentCell(r, col);
    // A slot that cannot be read keeps its old cell; the rows below still get theirs.
    const std::optional<QString> text = r < files.size() ? SlotCellText(files.at(r), rowChars) : std::nullopt;
    if (text) {
      view.SetCurrentCellText(*text);
    } else {
      ok = false;
    }
  }
  // Row 0, the header, when no entry is current: a key acting on the current row
  // must then find no entry there.
  if (endRow >= 0 && endRow <= h.MemoCount) {
    view.SetCurrentCell(endRow, col);
  } else {
    ok = false;
  }
  return ok;
}

// The memo's cells move down by the rotations it has not followed yet; the rows
// that come in at the top are unknown.
void FollowRotations(ColumnMemo& memo, uint64_t rotations, int rows) {
  if (rotations < memo.rotations) {
    memo.stamps.clear();
    memo.cells.clear();
  } else if (const uint64_t shift = rotations - memo.rotations; shift > 0 && memo.stamps.size() > 1) {
    const auto n = static_cast<std::ptrdiff_t>(std::min<uint64_t>(shift, static_cast<uint64_t>(rows)));
    memo.stamps.insert(memo.stamps.begin() + 1, n, std::nullopt);
    memo.cells.insert(memo.cells.begin() + 1, n, QString());
  }
  memo.rotations = rotations;
}

bool RefillColumn(const HistoryState& h, const QStringList& files, int col, int endRow, int rowChars,
                  uint64_t rotations, const std::vector<std::optional<SlotStamp>>* seen, ColumnView& view,
                  ColumnMemo& memo) {
  const int rows = std::max(h.MemoCount, 0);
  if (memo.rowChars != rowChars) memo = ColumnMemo{rowChars, rotations, {}, {}};
  FollowRotations(memo, rotations, rows);
  memo.stamps.resize(rows + 1);
  memo.cells.resize(rows + 1);
  // Stamps the capture has just seen, by slot, when no file has changed since.
  if (seen && seen->size() != static_cast<size_t>(rows) + 1) seen = nullptr;
  bool ok = true;
  for (int r = 1; r <= rows; ++r) {
    std::optional<SlotStamp>& known = memo.stamps[r];
    const std::optional<SlotStamp> now = seen && (*seen)[r]    ? (*seen)[r]
                                         : r < files.size() ? SlotFileStamp(files.at(r))
                                                            : std::nullopt;
    if (!known || known != now) {
      known.reset();
      SlotStamp stamp;
      const std::optional<SlotHead> head =
          r < files.size() ? ReadSlotHeadInfo(files.at(r), rowChars, &stamp) : std::nullopt;
      if (!head) {
        // As in the walking fill: the cell keeps what it showed.
        ok = false;
        continue;
      }
      known = stamp;
      memo.cells[r] = CellTextFor(*head, rowChars);
    }
    view.SetCellText(r, col, memo.cells[r]);
  }
  // Where the walking fill leaves the current cell: on endRow, or on the last row
  // when the list has no such row; every other cell of the column has been left.
  const bool endOk = endRow >= 0 && endRow <= rows;
  const int landing = endOk ? endRow : rows;
  for (int r = 1; r <= rows; ++r) {
    if (r != landing) view.ShowCellLook(r, col, false);
  }
  view.SetCurrentCell(landing, col);
  view.ShowCellLook(landing, col, true);
  return ok && endOk;
}

}  // namespace

QString CellTextFor(const QString& text, int rowChars, bool longer) {
  if (text.isEmpty() && !longer) return QString();
  const qsizetype units = HeadUnits(text, rowChars);
  QString cell = QStringLiteral(" ") + text.left(units);
  if (longer || units < text.size()) cell += kCutMarker;
  return cell;
}

QString CellTextFor(const SlotHead& head, int rowChars) {
  return CellTextFor(head.text, rowChars, head.longer);
}

std::optional<QString> SlotCellText(const QString& path, int rowChars) {
  const std::optional<SlotHead> head = ReadSlotHeadInfo(path, rowChars);
  if (!head) return std::nullopt;
  return CellTextFor(*head, rowChars);
}

bool FillClipColumn(const HistoryState& h, int rowChars, ColumnView& view) {
  return FillColumn(h, h.ClipFiles, kClipColumn, h.ClipRow, rowChars, view);
}

bool FillMarsColumn(const HistoryState& h, int rowChars, ColumnView& view) {
  return FillColumn(h, h.MarsFiles, kMarsColumn, h.MarsRow, rowChars, view);
}

}  // namespace tess

namespace tess {

bool FillClipColumn(const HistoryState& h, int rowChars, ColumnView& view, ColumnMemo& memo,
                    const ClipCache* known) {
  const bool seenHolds = known && known->StampsHold(h.MemoCount);
  return RefillColumn(h, h.ClipFiles, kClipColumn, h.ClipRow, rowChars, h.ClipRotations,
                      seenHolds ? &known->Stamps : nullptr, view, memo);
}

bool FillMarsColumn(const HistoryState& h, int rowChars, ColumnView& view, ColumnMemo& memo) {
  return RefillColumn(h, h.MarsFiles, kMarsColumn, h.MarsRow, rowChars, 0, nullptr, view, memo);
}

}  // namespace tess
