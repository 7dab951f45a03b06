#pragma once
// Helpers for tests that work on a data folder of slot files.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include "fakes/Rows.h"
#include "history/Capture.h"
#include "history/ClipCache.h"
#include "history/HistoryState.h"
#include "history/SlotFile.h"
#include "history/StartHistory.h"

namespace tess::test {

inline QByteArray FileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
  return file.readAll();
}

// Writes raw bytes, as another program or an older version might have left them.
inline void PutBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Rewrites a slot file in place with bytes of the same size and gives it back its
// modification time: a change that no stamp of the file shows, so only a reader
// that opens the file again sees it.
inline void RewriteUnseen(const QString& path, const QByteArray& bytes) {
  struct stat before {};
  QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
  QCOMPARE(qint64(before.st_size), qint64(bytes.size()));
  PutBytes(path, bytes);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0);
}

inline ino_t Inode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

inline mode_t Mode(const QString& path) {
  struct stat info {};
  return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// A prepared history in dir with memoCount rows of both lists.
inline HistoryState MakeHistory(const QTemporaryDir& dir, int memoCount) {
  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = memoCount;
  if (!PrepareClipSlots(h) || !PrepareMarsSlots(h)) qFatal("cannot prepare the slots in %s", qPrintable(h.AppDir));
  return h;
}

// The history of memoCount rows as start-up leaves it in dir, whatever start-up
// said of the files it met.
inline HistoryState StartedHistory(const QTemporaryDir& dir, int memoCount) {
  HistoryState h;
  h.AppDir = dir.path();
  h.MemoCount = memoCount;
  static_cast<void>(StartHistory(h));
  return h;
}

using fake::Numbered;

// The texts of rows 1..MemoCount of the Lista Clipboard ("<unreadable>" for a bad slot).
inline QStringList ClipRows(const HistoryState& h) {
  QStringList rows;
  for (int n = 1; n <= h.MemoCount; ++n) rows << ReadSlot(h.ClipFiles.at(n)).value_or(QStringLiteral("<unreadable>"));
  return rows;
}

inline void SetClipRows(const HistoryState& h, const QStringList& rows) {
  for (int n = 1; n <= h.MemoCount; ++n) QVERIFY(WriteSlot(h.ClipFiles.at(n), rows.value(n - 1)));
}

// A capture host with no window: the capture's file steps alone. Text1 is kept.
class QuietHost : public CaptureHost {
 public:
  QString text1;
  bool WatcherOn() const override { return true; }
  void SetWatcher(bool) override {}
  void SetBusyPointer(bool) override {}
  bool EditMode() const override { return false; }
  void ShowText1(const QString& text) override { text1 = text; }
  void ShowCaptureFlash() override {}
  bool SoundOn() const override { return false; }
  void PlayCaptureSound() override {}
  void PumpEvents() override {}
  void FillClipColumn(const ClipCache&) override {}
  ClipCache cache;
  void ScrollToCurrentRow() override {}
  void ResetButtonStrip() override {}
  bool MainVisible() const override { return false; }
  void SetMainShown(bool) override {}
};

}  // namespace tess::test
