#include "history/ColumnFill.h"

#include <QStringList>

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
