#pragma once
// Slot files: one entry of a list per file, the text followed by CR LF.
// An empty slot holds CR LF only (2 bytes).

#include <QString>
#include <cstdint>
#include <optional>

namespace tess {

struct HistoryState;

// Paths of slot n: DataDir + "/Testo " + n + ".tox" (Lista Clipboard) or ".mox".
QString ClipSlotPath(const QString& dataDir, int n);
QString MarsSlotPath(const QString& dataDir, int n);

// Write rule: replaces the file with the text + CR LF, atomically. False on failure.
bool WriteSlot(const QString& path, const QString& text);
// Read rule: everything but the final CR LF. nullopt when missing, unreadable or shorter than 2 bytes.
std::optional<QString> ReadSlot(const QString& path);
// Length of the text in bytes (file size - 2); -1 for a missing file, < 0 for a short one.
int64_t SlotTextSize(const QString& path);
// Empty test: the file holds exactly 2 bytes.
bool SlotIsEmpty(const QString& path);
// The first maxChars characters of the slot's text, reading only as much of the
// file as those characters can take. nullopt as for ReadSlot.
std::optional<QString> ReadSlotHead(const QString& path, int maxChars);

// Create the data folder and the slots 0..MemoCount that are missing, delete
// surplus slots up to 100, and set DataDir and ClipFiles / MarsFiles.
// False when a folder or file could not be created or deleted (the rest still runs where it can).
bool PrepareClipSlots(HistoryState& h);
bool PrepareMarsSlots(HistoryState& h);

}  // namespace tess
