#pragma once
// The history store's share of the program-wide state. One instance lives in the
// application object and is passed explicitly to every routine that needs it.

#include <QString>
#include <QStringList>
#include <cstdint>

namespace tess {

struct HistoryState {
  QString AppDir;          // the application folder (settings, data folder, sound)
  QString DataDir;         // AppDir + "/Dati", set by the slot preparation
  int32_t MemoCount = 0;   // N, entries per list, 10..100 once start-up has run
  QStringList ClipFiles;   // paths of the Lista Clipboard slots 0..MemoCount
  QStringList MarsFiles;   // paths of the Lista Marsupio slots 0..MemoCount
  QString ClipText;        // clipboard text last read or put by the program
  QString LastClipText;    // clipboard text already handled
  int32_t ClipRow = 0;     // row of the current Lista Clipboard entry
  int32_t MarsRow = 0;     // row of the pouch entry holding ClipText, 0 when none
  // Set by start-up when the newest entry was too large to read whole: ClipText
  // and LastClipText then hold only NewestHead, the head of a text of NewestSize bytes.
  QString NewestHead;
  int64_t NewestSize = -1;
  // Rotations of the Lista Clipboard so far: a view of the list that knows how many
  // it has followed moves its rows down by the rest instead of reading them again.
  uint64_t ClipRotations = 0;
};

// How the watcher is to treat a text the program puts on the clipboard itself.
enum class OwnText {
  Handled,    // already in the history: LastClipText := the text, the next tick stores nothing
  ToCapture,  // LastClipText left as it is, so the next tick stores the text as a new entry
};

}  // namespace tess
