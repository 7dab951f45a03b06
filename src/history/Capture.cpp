#include "history/Capture.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/ClipCache.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"

namespace tess {
namespace {

QString ClipSlot(const HistoryState& h, int n) {
  return n >= 0 && n < h.ClipFiles.size() ? h.ClipFiles.at(n) : QString();
}

// Gives slot 0's file the name `to` as well. Slot files are only ever replaced by
// rename, never rewritten in place, so the two names may share one file; where the
// file system has no hard links, the bytes are copied.
bool LinkOrCopySlot(const QString& from, const QString& to) {
  if (LinkFile(from, to)) return true;
  if (errno == EEXIST) {
    if (!RemoveFile(to)) return false;
    if (LinkFile(from, to)) return true;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV && errno != EMLINK) return false;
  QFile file;
  const int fd = OpenRegularForRead(from);
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    if (fd >= 0) ::close(fd);
    return false;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  file.close();
  return WriteSlotBytes(to, bytes);
}

// Which of the slot names 1..count-1 the data folder holds, from one reading of
// the folder rather than one test per slot: a capture runs this every time. A
// name not seen is tested again on its own before anything is written there.
std::vector<bool> ClipNamesTaken(const HistoryState& h, int count) {
  std::vector<bool> taken(static_cast<size_t>(std::max(count, 1)), false);
  if (h.ClipFiles.size() < 2 || h.ClipFiles.at(1) != ClipSlotPath(h.DataDir, 1)) return taken;
  DIR* dir = ::opendir(QFile::encodeName(h.DataDir).constData());
  if (!dir) return taken;
  constexpr std::string_view kHead = "Testo ";
  constexpr std::string_view kTail = ".tox";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() <= kHead.size() + kTail.size() || !name.starts_with(kHead) || !name.ends_with(kTail)) continue;
    const std::string_view digits = name.substr(kHead.size(), name.size() - kHead.size() - kTail.size());
    int n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Only the names the program writes: no sign, no leading zero.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.front() == '0') continue;
    if (n >= 1 && n < count) taken[static_cast<size_t>(n)] = true;
  }
  ::closedir(dir);
  return taken;
}

QString Incoming(const QString& dataDir) { return dataDir + QStringLiteral("/Temp in.tox.tmp"); }
QString Outgoing(const QString& dataDir) { return dataDir + QStringLiteral("/Temp out.tox.tmp"); }

// Deletes the parked oldest entry. A folder that took a slot's name while the
// program ran cannot be deleted: it is set aside, so that it does not stop every
// later rotation. A plain file that cannot be deleted now is tried again later.
bool DropOutgoing(const QString& out) {
  if (RemoveFile(out)) return true;
  struct stat info {};
  if (::lstat(QFile::encodeName(out).constData(), &info) != 0 || S_ISREG(info.st_mode)) return false;
  return RenameFile(out, out + QLatin1String(kSetAsideSuffix));
}

// Renames slots from..to-1 back one place up (slot n+1 -> n), newest shift
// first; the undo of shifts that have been made. False when one fails.
bool UndoShifts(const HistoryState& h, int from, int to) {
  for (int n = from; n < to; ++n) {
    if (!RenameSlotFile(h.ClipFiles.at(n + 1), h.ClipFiles.at(n))) return false;
  }
  return true;
}

// A capture from the write of slot 0 to the reset of the button strip; the caller restores the watcher and the pointer
// whatever happens here. Every call into the host may run a nested capture or
// change the history's length, so nothing read from h before such a call is
// trusted after it.
bool CaptureSteps(HistoryState& h, ClipCache& cache, CaptureHost& host) {
  if (!h.NewestHead.isNull()) {
    // Start-up read only the head of a huge newest entry. The main window's load
    // captures that head: it is row 1 already, and must not be stored as a new,
    // cut entry.
    if (h.ClipText == h.NewestHead && h.ClipFiles.size() > 1 &&
        SlotTextSize(h.ClipFiles.at(1)) == h.NewestSize) {
      if (!host.EditMode()) host.ShowText1(Text1Part(h.ClipText));
      h.ClipRow = 1;
      return true;
    }
    h.NewestHead = QString();
  }
  // The text once encoded: written to slot 0 and compared with the candidates.
  QString encodedText = h.ClipText;
  if (!WriteSlot(ClipSlot(h, 0), encodedText)) return false;

  if (!host.EditMode()) host.ShowText1(Text1Part(h.ClipText));

  // The host may have set another ClipText (a nested capture of a newer text).
  if (!h.ClipText.isSharedWith(encodedText) && h.ClipText != encodedText) {
    encodedText = h.ClipText;
  }
  const std::optional<int64_t> s = SlotFileSize(ClipSlot(h, 0));
  if (!s) return false;

  // Duplicate search: sizes first, content only for the slots that can hold the
  // text. A UTF-8 file must have slot 0's size: same size and same bytes is the
  // same text. A file in the old single-byte form holds one byte per unit of the
  // text, whatever its UTF-8 size.
  // A slot whose print is still its file's and whose head differs is not opened.
  const int64_t singleByteSize = int64_t{encodedText.size()} + 2;
  const size_t headHash = HeadHash(encodedText);
  std::vector<std::optional<SlotStamp>> seen(static_cast<size_t>(std::max(h.MemoCount, 0)) + 1);
  for (int n = 1; n <= h.MemoCount && n < h.ClipFiles.size(); ++n) {
    const QString path = h.ClipFiles.at(n);
    // One look at a plain file gives its size and its stamp; anything else is
    // sized as before, and its reading then fails.
    const std::optional<SlotStamp> stamp = SlotFileStamp(path);
    seen[static_cast<size_t>(n)] = stamp;
    const std::optional<int64_t> size = stamp ? std::optional<int64_t>(stamp->size) : SlotFileSize(path);
    // A slot that cannot be looked at or read cannot be shown to hold the text:
    // it is passed over, not a reason to lose the capture.
    if (!size) continue;
    bool equal = false;
    if (*size == *s) {
      if (cache.Prints.size() <= static_cast<size_t>(n)) cache.Prints.resize(static_cast<size_t>(n) + 1);
      std::optional<SlotPrint>& print = cache.Prints[static_cast<size_t>(n)];
      if (print && stamp && print->stamp == *stamp && print->headHash != headHash) continue;
      print.reset();
      equal = SlotTextEquals(path, encodedText, &print).value_or(false);
    } else if (*size == singleByteSize) {
      equal = SlotHoldsSingleByteText(path, encodedText).value_or(false);
    }
    if (equal) {
      h.LastClipText = h.ClipText;
      h.ClipRow = n;
      return true;
    }
  }
  cache.Stamps = std::move(seen);
  cache.DateStamps();

  host.ShowCaptureFlash();
  if (host.SoundOn()) host.PlayCaptureSound();
  if (!RotateClipSlots(h, cache)) {
    // Do not leave the capture flash on for a capture that did not happen.
    host.ResetButtonStrip();
    return false;
  }
  host.PumpEvents();
  h.LastClipText = h.ClipText;
  host.FillClipColumn(cache);
  host.PumpEvents();
  host.ScrollToCurrentRow();
  host.ResetButtonStrip();
  return true;
}

}  // namespace

QString Text1Part(const QString& text) {
  if (text.size() <= kText1MaxChars) return text;
  return text.left(HeadUnits(text, kText1MaxChars));
}

bool CaptureClipText(HistoryState& h, ClipCache& cache, CaptureHost& host) {
  const FolderScope folder(h.DataDir);
  host.CaptureBegins();
  const bool watcherWasOn = host.WatcherOn();
  host.SetBusyPointer(true);
  host.SetWatcher(false);

  const bool ok = CaptureSteps(h, cache, host);
  // Known only for the capture's own fill: a later fill looks at the files again.
  cache.Stamps.clear();

  if (!host.MainVisible()) host.SetMainShown(false);
  // Restored on failure too: a failed capture must not leave the watcher off
  // or the pointer busy.
  if (watcherWasOn) host.SetWatcher(true);
  host.SetBusyPointer(false);
  host.CaptureEnds(ok);
  return ok;
}

bool RotateClipSlots(HistoryState& h, ClipCache& cache) {
  const int count = h.MemoCount;
  if (count < 1 || h.ClipFiles.size() <= count) return false;
  // What an earlier rotation left half done is finished first; if it cannot
  // be, nothing more is moved.
  if (!RepairRotation(h.DataDir, count)) return false;
  // The stamps known before the rotation follow it only when nothing else has
  // changed a file since they were taken (a repair above included).
  const bool stampsHold = cache.StampsHold(count);

  // The new entry and the oldest one are parked under names that say a rotation
  // is under way, so that whatever step fails or is cut short, every entry has a
  // file: the failed steps are undone here, a crash is finished by start-up.
  // A slot missing from the list is an empty entry: give it its file, so the only
  // hole during the renames is the one the rotation makes.
  const std::vector<bool> taken = ClipNamesTaken(h, count);
  for (int n = 1; n < count; ++n) {
    if (!taken[n] && !NameTaken(h.ClipFiles.at(n)) && !WriteSlot(h.ClipFiles.at(n), QString())) return false;
  }
  const QString in = Incoming(h.DataDir);
  const QString out = Outgoing(h.DataDir);
  if (!LinkOrCopySlot(h.ClipFiles.at(0), in)) return false;
  // A missing oldest slot is as good as deleted.
  if (NameTaken(h.ClipFiles.at(count)) && !RenameSlotFile(h.ClipFiles.at(count), out)) {
    static_cast<void>(RemoveFile(in));
    return false;
  }
  const auto undo = [&](int shiftedFrom) {
    // Shifts of slots shiftedFrom..count-1 were made; put them back, then the oldest.
    if (UndoShifts(h, shiftedFrom, count) && (!NameTaken(out) || RenameSlotFile(out, h.ClipFiles.at(count)))) {
      static_cast<void>(RemoveFile(in));
    }
    // Otherwise the parked files and the one hole stay consistent: the next
    // rotation or start-up finishes the rotation.
    return false;
  };
  for (int n = count; n >= 2; --n) {
    if (!RenameSlotFile(h.ClipFiles.at(n - 1), h.ClipFiles.at(n))) return undo(n);
  }
  if (!RenameSlotFile(in, h.ClipFiles.at(1))) return undo(1);
  // The oldest entry goes; what cannot be deleted yet is dealt with by the next
  // rotation or start-up.
  static_cast<void>(DropOutgoing(out));
  h.ClipRow = 1;
  ++h.ClipRotations;
  // What was learnt of the entries moves down with them; the new one is unknown.
  if (cache.Prints.size() > 1) {
    cache.Prints.insert(cache.Prints.begin() + 1, std::nullopt);
    cache.Prints.resize(static_cast<size_t>(count) + 1);
  }
  // Renames keep a file's stamp. Slot 1's file is slot 0's, or a copy of it: not known.
  // A slot created above for a missing name had no stamp either.
  if (stampsHold) {
    cache.Stamps.insert(cache.Stamps.begin() + 1, std::nullopt);
    cache.Stamps.resize(static_cast<size_t>(count) + 1);
    cache.DateStamps();
  } else {
    cache.Stamps.clear();
  }
  return true;
}

bool RepairRotation(const QString& dataDir, int memoCount) {
  const QString in = Incoming(dataDir);
  const QString out = Outgoing(dataDir);
  if (NameTaken(in)) {
    // The one hole the rotation moves up the list; none means it had not begun.
    int hole = 0;
    for (int n = 1; n <= std::min(memoCount, kMaxSlots) && hole == 0; ++n) {
      if (!NameTaken(ClipSlotPath(dataDir, n))) hole = n;
    }
    if (hole == 0) {
      if (!RemoveFile(in)) return false;
    } else {
      for (int n = hole; n >= 2; --n) {
        if (!RenameSlotFile(ClipSlotPath(dataDir, n - 1), ClipSlotPath(dataDir, n))) return false;
      }
      if (!RenameSlotFile(in, ClipSlotPath(dataDir, 1))) return false;
    }
  }
  return DropOutgoing(out);
}

int FindInMars(const HistoryState& h, const QString& text) {
  // Every capture asks this: the text's encoded size is counted only once a pouch
  // entry could have it (a unit takes 1 to 3 bytes), and the text is encoded only
  // to compare it with an entry of that size. An entry in the old single-byte
  // form has one byte per unit.
  const int64_t units = text.size();
  std::optional<int64_t> fileSize;
  for (int n = 1; n <= h.MemoCount && n < h.MarsFiles.size(); ++n) {
    const QString path = h.MarsFiles.at(n);
    const std::optional<int64_t> size = SlotFileSize(path);
    if (!size || *size < units + 2 || *size > 3 * units + 2) continue;
    if (!fileSize) fileSize = EncodedSize(text) + 2;
    const bool equal = *size == *fileSize ? SlotTextEquals(path, text).value_or(false)
                       : *size == units + 2 ? SlotHoldsSingleByteText(path, text).value_or(false)
                                            : false;
    if (equal) return n;
  }
  return 0;
}

void FollowClipTextInMars(HistoryState& h) { h.MarsRow = FindInMars(h, h.ClipText); }

}  // namespace tess
