#include "history/Pouch.h"

#include <QLoggingCategory>
#include <algorithm>
#include <optional>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "log/Log.h"

namespace tess {
namespace {

int Rows(const HistoryState& h) {
  return std::min<int>({h.MemoCount, int(h.ClipFiles.size()) - 1, int(h.MarsFiles.size()) - 1});
}

void ReloadClipText(HistoryState& h) {
  if (h.ClipFiles.isEmpty()) return;
  if (const std::optional<QString> text = ReadSlot(h.ClipFiles.at(0))) h.ClipText = h.LastClipText = *text;
}

// Moves the hole at `from` to `to`, one rename per entry in between. Each step
// fills the hole the previous one left; when one fails, the hole becomes an
// empty entry again, so every slot exists and no entry is held twice.
bool ShiftSlots(const QStringList& files, int from, int to) {
  const int step = to > from ? 1 : -1;
  for (int j = from; j != to; j += step) {
    if (RenameSlotFile(files.at(j + step), files.at(j))) continue;
    if (!SlotFileSize(files.at(j)) && !WriteSlot(files.at(j), QString())) {
      qCWarning(lcFiles) << "pouch slot left missing:" << files.at(j);
    }
    return false;
  }
  return true;
}

}  // namespace

int FirstPouchHole(const HistoryState& h) {
  const int rows = Rows(h);
  for (int n = 1; n <= rows; ++n) {
    const std::optional<int64_t> size = SlotFileSize(h.MarsFiles.at(n));
    if (!size || *size <= 2) return n;
  }
  return 0;
}

PouchResult CopyToMars(HistoryState& h, int source) {
  if (source < 1 || source > Rows(h)) return {};
  const std::optional<QString> text = ReadSlot(h.ClipFiles.at(source));
  ReloadClipText(h);
  if (!text) return {PouchOutcome::Failed, 0};
  if (const int r = FindInMars(h, *text)) return {PouchOutcome::Present, r};
  const int hole = FirstPouchHole(h);
  if (hole == 0) return {PouchOutcome::Full, 0};
  if (!WriteSlot(h.MarsFiles.at(hole), *text)) return {PouchOutcome::Failed, 0};
  if (source == h.ClipRow) h.MarsRow = hole;
  return {PouchOutcome::Inserted, hole};
}

PouchResult InsertIntoMars(HistoryState& h, const QString& text, int target, InsertedIs kind) {
  const int rows = Rows(h);
  if (rows < 1) return {};
  target = std::clamp(target, 1, rows);
  if (const int r = FindInMars(h, text)) return {PouchOutcome::Present, r};
  const int hole = FirstPouchHole(h);
  if (hole == 0) return {PouchOutcome::Full, 0};

  // Closing the hole and opening room at the target, as one move of the
  // entries in between: those below the hole move up, or those from the
  // target down to the hole move down. Entries beyond both keep their files.
  int marsRow = h.MarsRow;
  if (hole < marsRow) --marsRow;
  if (hole < target) --target;
  if (!ShiftSlots(h.MarsFiles, hole, target)) return {PouchOutcome::Failed, 0};
  if (!WriteSlot(h.MarsFiles.at(target), text)) {
    qCWarning(lcFiles) << "pouch entry not written at row" << target;
    return {PouchOutcome::Failed, 0};
  }
  if (marsRow >= target) ++marsRow;
  h.MarsRow = kind == InsertedIs::ClipboardText ? target : marsRow;
  return {PouchOutcome::Inserted, target};
}

PouchResult PasteIntoMars(HistoryState& h, int target) {
  h.DragRow = h.ClipRow;
  PouchResult result{PouchOutcome::Failed, 0};
  if (h.DragRow >= 0 && h.DragRow < h.ClipFiles.size()) {
    if (const std::optional<QString> text = ReadSlot(h.ClipFiles.at(h.DragRow))) {
      result = InsertIntoMars(h, *text, std::max(target, 1), InsertedIs::ClipboardText);
    }
  }
  ReloadClipText(h);
  h.DragRow = 0;
  return result;
}

}  // namespace tess
