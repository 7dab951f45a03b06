#include "history/ItemOps.h"

#include <algorithm>
#include <optional>

#include "history/SlotFile.h"
#include "log/Log.h"

namespace tess {
namespace {

int Rows(const QStringList& files, const HistoryState& h) { return std::min<int>(h.MemoCount, files.size() - 1); }

const QStringList& Files(const HistoryState& h, SlotList list) {
  return list == SlotList::Clip ? h.ClipFiles : h.MarsFiles;
}

}  // namespace

RecallResult RecallEntry(HistoryState& h, SlotList list, const std::function<int()>& row, const PutAttempt& put) {
  const bool clip = list == SlotList::Clip;
  for (;;) {
    const QStringList& files = Files(h, list);
    const int r = row();
    if (r < 1 || r > Rows(files, h)) return RecallResult::NoEntry;
    if (SlotTextSize(files.at(r)) > kRecallLimit) return RecallResult::TooLarge;
    (clip ? h.ClipRow : h.MarsRow) = r;
    if (const std::optional<QString> text = ReadSlot(files.at(r))) h.ClipText = *text;
    if (!put(h.ClipText, clip ? OwnText::Handled : OwnText::ToCapture)) return RecallResult::Put;
  }
}

bool DeleteClipEntry(HistoryState& h, int a, const std::function<bool()>& clearClipboard) {
  const QStringList& files = h.ClipFiles;
  const int rows = Rows(files, h);
  if (a < 1 || a > rows) return false;
  if (a == h.ClipRow && clearClipboard()) h.LastClipText = h.ClipText;
  if (a < h.ClipRow) --h.ClipRow;

  bool ok = RemoveSlotFile(files.at(a));
  for (int i = a + 1; i <= rows; ++i) {
    if (!RenameSlotFile(files.at(i), files.at(i - 1))) ok = false;
  }
  if (!WriteSlot(files.at(rows), QString())) ok = false;
  // A rename that failed left a slot without a file: it holds no entry.
  for (int i = a; i < rows; ++i) {
    if (!SlotFileSize(files.at(i)) && !WriteSlot(files.at(i), QString())) ok = false;
  }
  return ok;
}

bool DeleteMarsEntry(HistoryState& h, int r) {
  if (r < 1 || r > Rows(h.MarsFiles, h)) return false;
  return WriteSlot(h.MarsFiles.at(r), QString());
}

bool ClearList(HistoryState& h, SlotList list) {
  const QStringList& files = Files(h, list);
  bool ok = true;
  for (int n = 0; n <= Rows(files, h); ++n) {
    if (!WriteSlot(files.at(n), QString())) ok = false;
  }
  if (list == SlotList::Clip) h.LastClipText.clear();
  return ok;
}

QString JoinClipEntries(HistoryState& h) {
  h.ClipText.clear();
  h.LastClipText.clear();
  QStringList parts;
  for (int n = 1; n <= Rows(h.ClipFiles, h); ++n) {
    // Entries are never empty inside the history: the first empty slot is its end.
    if (SlotTextSize(h.ClipFiles.at(n)) < 1) break;
    const std::optional<QString> text = ReadSlot(h.ClipFiles.at(n));
    if (!text) {
      qCWarning(lcFiles) << "join ends at an unreadable slot:" << h.ClipFiles.at(n);
      break;
    }
    parts << *text;
  }
  h.ClipText = parts.join(QLatin1Char('\n'));
  return h.ClipText;
}

}  // namespace tess
