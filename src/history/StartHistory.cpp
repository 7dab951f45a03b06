#include "history/StartHistory.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/Capture.h"
#include "history/HistoryState.h"
#include "history/ItemOps.h"
#include "history/Move.h"
#include "history/SlotFile.h"
#include "log/Log.h"

namespace tess {
namespace {

// The history is the user's private data: plain files of ours in the data folder
// are made owner-only, and readable and writable by their owner again where they
// were not (an unreadable slot would show as empty and stop the rotation).
// Links are not followed.
void TightenFiles(const QString& dataDir) {
  const QDir dir(dataDir);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    const QByteArray native = QFile::encodeName(dir.filePath(name));
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if ((info.st_mode & 0777) != 0600 && info.st_uid == ::geteuid()) ::chmod(native.constData(), 0600);
  }
}

}  // namespace

bool StartHistory(HistoryState& h) {
  const QString dataDir = DataFolder(h.AppDir);
  RemovePartialFiles(dataDir);
  // Before the preparation, which would fill the hole of an interrupted move or
  // rotation with an empty slot. What cannot be placed stays parked; it is logged.
  if (!RepairMoves(h)) qCWarning(lcFiles) << "an interrupted move could not be finished";
  if (!RepairDeletes(h)) qCWarning(lcFiles) << "an interrupted delete could not be finished";
  if (!RepairRotation(dataDir, h.MemoCount)) qCWarning(lcFiles) << "an interrupted capture could not be finished";
  bool ok = PrepareClipSlots(h);
  ok = PrepareMarsSlots(h) && ok;
  TightenFiles(dataDir);

  h.ClipText.clear();
  h.NewestHead = QString();
  h.NewestSize = -1;
  bool readWhole = false;
  if (h.ClipFiles.size() > 1) {
    const QString& newest = h.ClipFiles.at(1);
    const int64_t size = SlotTextSize(newest);
    if (size > kNewestReadLimit) {
      // Reading gigabytes would hold up the start and the memory for nothing: the
      // text only has to differ from a new clipboard text and fill Text1.
      if (const auto head = ReadSlotHeadInfo(newest, kText1MaxChars)) {
        h.ClipText = head->text;
        h.NewestHead = head->text;
        h.NewestSize = size;
      }
    } else if (const auto text = ReadSlot(newest)) {
      h.ClipText = *text;
      readWhole = true;
    }
  }
  h.LastClipText = h.ClipText;
  // Slot 0 mirrors the clipboard, which counts as holding the newest entry until
  // the watcher reads it; when it does, nothing is captured, so slot 0 must hold
  // that entry already. A huge newest entry read only in part is left alone.
  if (readWhole && !SlotTextEquals(h.ClipFiles.at(0), SlotBytes(h.ClipText)).value_or(false)) {
    static_cast<void>(MirrorClipboard(h, h.ClipText));
  }
  return ok;
}

}  // namespace tess
