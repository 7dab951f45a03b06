#include "history/Mars.h"

#include <QLoggingCategory>
#include <algorithm>
#include <optional>

#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/Move.h"
#include "history/SlotFile.h"
#include "log/Log.h"

namespace tess {
namespace {

int Rows(const HistoryState& h) {
  return std::min<int>({h.MemoCount, int(h.ClipFiles.size()) - 1, int(h.MarsFiles.size()) - 1});
}

}  // namespace

void ReloadClipText(HistoryState& h) {
  if (h.ClipFiles.isEmpty()) return;
  const std::optional<QString> text = ReadSlot(h.ClipFiles.at(0));
  if (!text) return;
  // A text the program put on the clipboard for the watcher to store (ClipText
  // ahead of LastClipText) stays to be stored: marking it handled would lose it.
  if (h.ClipText == h.LastClipText) h.LastClipText = *text;
  h.ClipText = *text;
}

int FirstMarsHole(const HistoryState& h) {
  const int rows = Rows(h);
  for (int n = 1; n <= rows; ++n) {
    const std::optional<int64_t> size = SlotFileSize(h.MarsFiles.at(n));
    if (!size || *size <= 2) return n;
  }
  return 0;
}

MarsResult CopyToMars(HistoryState& h, int source) {
  if (source < 1 || source > Rows(h)) return {};
  const std::optional<QString> text = ReadSlot(h.ClipFiles.at(source));
  ReloadClipText(h);
  if (!text) return {MarsOutcome::Failed, 0};
  if (const int r = FindInMars(h, *text)) return {MarsOutcome::Present, r};
  const int hole = FirstMarsHole(h);
  if (hole == 0) return {MarsOutcome::Full, 0};
  if (!WriteSlot(h.MarsFiles.at(hole), *text)) return {MarsOutcome::Failed, 0};
  if (source == h.ClipRow) h.MarsRow = hole;
  return {MarsOutcome::Inserted, hole};
}

MarsResult InsertIntoMars(HistoryState& h, const QString& text, int target, InsertedIs kind) {
  const int rows = Rows(h);
  if (rows < 1) return {};
  target = std::clamp(target, 1, rows);
  if (const int r = FindInMars(h, text)) return {MarsOutcome::Present, r};
  const int hole = FirstMarsHole(h);
  if (hole == 0) return {MarsOutcome::Full, 0};

  // Closing the hole and opening room at the target, as one move of the
  // entries in between: those below the hole move up, or those from the
  // target down to the hole move down. Entries beyond both keep their files.
  int marsRow = h.MarsRow;
  if (hole < marsRow) --marsRow;
  if (hole < target) --target;
  // The text first takes the hole's place, which is a whole pouch of its own;
  // then it moves to its row as any move does. A crash in between is finished
  // by start-up's repair of moves, so the shift never stops with an empty row
  // where no hole was.
  const QString& holeFile = h.MarsFiles.at(hole);
  if (!WriteSlot(holeFile, text)) return {MarsOutcome::Failed, 0};
  // A move lands just above its drop row: moving down, that is one row further.
  if (target != hole && MoveEntry(h, SlotList::Mars, hole, target > hole ? target + 1 : target) != target) {
    // The move undid what it did; the hole gets its place back, unless the undo
    // was cut short and another entry stands there now (start-up finishes that move).
    if (SlotTextEquals(holeFile, SlotBytes(text)).value_or(false) && !WriteSlot(holeFile, QString())) {
      qCWarning(lcFiles) << "pouch text left at the hole's row" << hole;
    }
    return {MarsOutcome::Failed, 0};
  }
  if (marsRow >= target) ++marsRow;
  h.MarsRow = kind == InsertedIs::ClipboardText ? target : marsRow;
  return {MarsOutcome::Inserted, target};
}

MarsResult PasteIntoMars(HistoryState& h, int target) {
  MarsResult result{MarsOutcome::Failed, 0};
  // Slot 0 holds what the clipboard holds. That is the entry at ClipRow too,
  // except while a text the program put there (a pouch entry recalled, the
  // join) waits for the watcher to store it and to move ClipRow.
  if (!h.ClipFiles.isEmpty()) {
    if (const std::optional<QString> text = ReadSlot(h.ClipFiles.at(0))) {
      result = InsertIntoMars(h, *text, std::max(target, 1), InsertedIs::ClipboardText);
    }
  }
  ReloadClipText(h);
  return result;
}

}  // namespace tess
