#include "history/ItemOps.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <optional>

#include "files/TextFile.h"
#include "history/Capture.h"
#include "history/SlotFile.h"
#include "log/Log.h"

namespace tess {
namespace {

int Rows(const QStringList& files, const HistoryState& h) { return std::min<int>(h.MemoCount, files.size() - 1); }

const QStringList& Files(const HistoryState& h, SlotList list) {
  return list == SlotList::Clip ? h.ClipFiles : h.MarsFiles;
}

// The deleted entry waits under this name while the entries below it move up:
// the name tells where the shift began, should it be cut short.
QString ParkedDeletePath(const QString& dataDir, int row) {
  return dataDir + QStringLiteral("/Temp cancella %1.tox.tmp").arg(row);
}

// Finishes the delete of row `row` whose entry is parked: the entries below the
// one hole move up, the last one present becomes empty, the parked entry goes.
bool FinishDelete(const QString& dataDir, const QString& parked, int row, int rows) {
  int hole = 0;
  for (int n = std::max(row, 1); n <= rows && hole == 0; ++n) {
    if (!NameTaken(ClipSlotPath(dataDir, n))) hole = n;
  }
  // No hole: the shift and the new last row were done, only the parked file is left.
  if (hole != 0) {
    int n = hole + 1;
    for (; n <= rows && NameTaken(ClipSlotPath(dataDir, n)); ++n) {
      if (!RenameSlotFile(ClipSlotPath(dataDir, n), ClipSlotPath(dataDir, n - 1))) return false;
    }
    if (!WriteSlot(ClipSlotPath(dataDir, n - 1), QString())) return false;
  }
  return RemoveSlotFile(parked);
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

  // What a capture or a delete left half done is finished first, so that the
  // only hole during the shift is the one this delete makes.
  if (!RepairRotation(h.DataDir, h.MemoCount) || !RepairDeletes(h)) return false;
  // A slot without a file holds no entry: it gets an empty one.
  for (int i = a; i <= rows; ++i) {
    if (!NameTaken(files.at(i)) && !WriteSlot(files.at(i), QString())) return false;
  }
  const QString parked = ParkedDeletePath(h.DataDir, a);
  if (!RenameSlotFile(files.at(a), parked)) return false;
  // Shifts of rows a+1..shifted were made: move them back down, then the entry
  // back in. Where that fails too, the parked file and the one hole stay for the
  // next delete or start-up to finish.
  const auto undo = [&](int shifted) {
    for (int j = shifted; j > a; --j) {
      if (!RenameSlotFile(files.at(j - 1), files.at(j))) return false;
    }
    static_cast<void>(RenameSlotFile(parked, files.at(a)));
    return false;
  };
  for (int i = a + 1; i <= rows; ++i) {
    if (!RenameSlotFile(files.at(i), files.at(i - 1))) return undo(i - 1);
  }
  if (!WriteSlot(files.at(rows), QString())) return undo(rows);
  if (a < h.ClipRow) --h.ClipRow;
  // A parked file that cannot be deleted now is deleted by the next repair.
  static_cast<void>(RemoveSlotFile(parked));
  return true;
}

bool RepairDeletes(const HistoryState& h) {
  const QString dataDir = DataFolder(h.AppDir);
  const QDir dir(dataDir);
  static const QRegularExpression parkedName(QStringLiteral("^Temp cancella (\\d{1,3})\\.tox\\.tmp$"));
  bool ok = true;
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QRegularExpressionMatch m = parkedName.match(name);
    if (!m.hasMatch()) continue;
    if (!FinishDelete(dataDir, dir.filePath(name), m.captured(1).toInt(), std::min(h.MemoCount, kMaxSlots))) {
      qCWarning(lcFiles) << "interrupted delete not finished:" << name;
      ok = false;
    }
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

bool MirrorClipboard(HistoryState& h, const QString& text) {
  if (h.ClipFiles.isEmpty()) return false;
  if (WriteSlot(h.ClipFiles.at(0), text)) return true;
  qCWarning(lcFiles) << "slot 0 does not hold the clipboard's text:" << h.ClipFiles.at(0);
  return false;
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

ListRefresh ResizeHistory(HistoryState& h, int memo) {
  h.MemoCount = memo;
  static_cast<void>(PrepareClipSlots(h));
  static_cast<void>(PrepareMarsSlots(h));
  if (h.ClipRow > memo) h.ClipRow = 0;
  if (h.MarsRow > memo) h.MarsRow = 0;
  return ListRefresh{true, true, true};
}

}  // namespace tess
