#include "history/Capture.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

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
  const QByteArray src = QFile::encodeName(from);
  const QByteArray dst = QFile::encodeName(to);
  if (::link(src.constData(), dst.constData()) == 0) return true;
  if (errno == EEXIST) {
    ::unlink(dst.constData());
    if (::link(src.constData(), dst.constData()) == 0) return true;
  }
  QFile file(from);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  file.close();
  return WriteSlotBytes(to, bytes);
}

// Steps 2 to 7 of a capture; the caller restores the watcher and the pointer
// whatever happens here. Every call into the host may run a nested capture or
// change the history's length, so nothing read from h before such a call is
// trusted after it.
bool CaptureSteps(HistoryState& h, CaptureHost& host) {
  // The text once encoded: written to slot 0 and compared with the candidates.
  QString encodedText = h.ClipText;
  QByteArray bytes = SlotBytes(encodedText);
  if (!WriteSlotBytes(ClipSlot(h, 0), bytes)) return false;

  if (!host.EditMode()) host.ShowText1(Text1Part(h.ClipText));

  // The host may have set another ClipText (a nested capture of a newer text).
  if (!h.ClipText.isSharedWith(encodedText) && h.ClipText != encodedText) {
    encodedText = h.ClipText;
    bytes = SlotBytes(encodedText);
  }
  const std::optional<int64_t> s = SlotFileSize(ClipSlot(h, 0));
  if (!s) return false;

  // Duplicate search: sizes first, content only for the slots of the same size.
  // Same size and same bytes is the same text: a file in the old single-byte form
  // of that size decodes to a longer encoding.
  bool found = false;
  for (int n = 1; n <= h.MemoCount && n < h.ClipFiles.size(); ++n) {
    const QString path = h.ClipFiles.at(n);
    const std::optional<int64_t> size = SlotFileSize(path);
    if (!size) return false;
    if (*size != *s) continue;
    const std::optional<bool> equal = SlotTextEquals(path, bytes);
    if (!equal) return false;
    if (*equal) {
      h.LastClipText = h.ClipText;
      h.ClipRow = n;
      found = true;
      break;
    }
  }
  if (found) return true;

  host.ShowCaptureFlash();
  if (host.SoundOn()) host.PlayCaptureSound();
  if (!RotateClipSlots(h)) {
    // Do not leave the capture flash on for a capture that did not happen.
    host.ResetButtonStrip();
    return false;
  }
  host.PumpEvents();
  h.LastClipText = h.ClipText;
  host.FillClipColumn();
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

bool CaptureClipText(HistoryState& h, CaptureHost& host) {
  const bool watcherWasOn = host.WatcherOn();
  host.SetBusyPointer(true);
  host.SetWatcher(false);

  const bool ok = CaptureSteps(h, host);

  if (!host.MainVisible()) host.SetMainShown(false);
  // Restored on failure too: a failed capture must not leave the watcher off
  // or the pointer busy.
  if (watcherWasOn) host.SetWatcher(true);
  host.SetBusyPointer(false);
  return ok;
}

bool RotateClipSlots(HistoryState& h) {
  const int count = h.MemoCount;
  if (count < 1 || h.ClipFiles.size() <= count) return false;

  // The oldest entry goes; one already missing is as good as deleted.
  if (!RemoveSlotFile(h.ClipFiles.at(count))) return false;
  for (int n = count; n >= 2; --n) {
    if (!RenameSlotFile(h.ClipFiles.at(n - 1), h.ClipFiles.at(n))) return false;
  }
  if (!LinkOrCopySlot(h.ClipFiles.at(0), h.ClipFiles.at(1))) return false;
  h.ClipRow = 1;
  return true;
}

int FindInMars(const HistoryState& h, const QString& text) {
  const QByteArray bytes = SlotBytes(text);
  for (int n = 1; n <= h.MemoCount && n < h.MarsFiles.size(); ++n) {
    const QString path = h.MarsFiles.at(n);
    if (SlotFileSize(path) != int64_t{bytes.size()}) continue;
    if (SlotTextEquals(path, bytes).value_or(false)) return n;
  }
  return 0;
}

}  // namespace tess
