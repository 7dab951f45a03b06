#pragma once
// Slot files: one entry of a list per file, the text followed by CR LF.
// An empty slot holds CR LF only (2 bytes).
//
// Every write replaces the file by a rename and never changes an existing file in
// place; the rotation relies on this to let two slot names share one file.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace tess {

struct HistoryState;

// Slots 1..kMaxSlots besides slot 0; slot files numbered above it are never touched.
inline constexpr int kMaxSlots = 100;

// The data folder of the application folder: appDir + "/Dati", unless what
// stands there is a link or another user's folder, where someone else could
// replace the entries. Such a folder is refused: the result is then a path under
// a device file, where every slot operation fails as it does when "Dati" is a
// plain file, and nothing is read or written through the link.
QString DataFolder(const QString& appDir);

// Paths of slot n: DataDir + "/Testo " + n + ".tox" (Lista Clipboard) or ".mox".
QString ClipSlotPath(const QString& dataDir, int n);
QString MarsSlotPath(const QString& dataDir, int n);

// The bytes of a slot file holding text: the text encoded, then CR LF.
QByteArray SlotBytes(const QString& text);

// Write rule: replaces the file with the text + CR LF, atomically. False on failure.
[[nodiscard]] bool WriteSlot(const QString& path, const QString& text);
// The same with bytes already made by SlotBytes.
[[nodiscard]] bool WriteSlotBytes(const QString& path, const QByteArray& bytes);
// Gives the slot file at from the name to, replacing any file of that name. False on failure.
[[nodiscard]] bool RenameSlotFile(const QString& from, const QString& to);
// Deletes a slot or scratch file. True when it is gone, also when it was missing.
[[nodiscard]] bool RemoveSlotFile(const QString& path);
// Read rule: everything but the final CR LF. nullopt when missing, unreadable, not
// a plain file (a link is not followed) or shorter than 2 bytes.
[[nodiscard]] std::optional<QString> ReadSlot(const QString& path);
// Size of the file in bytes; nullopt when it does not exist.
[[nodiscard]] std::optional<int64_t> SlotFileSize(const QString& path);
// Length of the text in bytes (file size - 2); -1 for a missing file, < 0 for a short one.
int64_t SlotTextSize(const QString& path);
// Empty test: the file holds exactly 2 bytes.
bool SlotIsEmpty(const QString& path);

// Number of UTF-16 units that hold the first maxChars characters of text (a
// surrogate pair is one character and is never split).
qsizetype HeadUnits(const QString& text, qsizetype maxChars);
// Number of characters of text (surrogate pairs count once).
qsizetype CharCount(const QString& text);

// The head of a slot's text: at most maxChars characters, and whether the text
// goes on beyond them.
struct SlotHead {
  QString text;
  bool longer = false;
};
// What tells one slot file's contents from another's. Slot files are replaced,
// never changed in place, and a rename keeps all of these: a slot name that
// shows the same stamp as before still holds the same text.
struct SlotStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  bool operator==(const SlotStamp&) const = default;
};
// The stamp of the plain file at path (a link is not followed); nullopt when the
// name is missing or is not a plain file.
[[nodiscard]] std::optional<SlotStamp> SlotFileStamp(const QString& path);

// Reads only as much of the file as maxChars characters can take (4 bytes each).
// nullopt as for ReadSlot. With stamp, also gives the stamp of the file read.
[[nodiscard]] std::optional<SlotHead> ReadSlotHeadInfo(const QString& path, int maxChars,
                                                       SlotStamp* stamp = nullptr);
// The first maxChars characters of the slot's text. nullopt as for ReadSlot.
[[nodiscard]] std::optional<QString> ReadSlotHead(const QString& path, int maxChars);

// What a duplicate search learns of a slot it reads: the file's stamp and a hash
// of the first kPrintBytes bytes of its text. While the stamp holds, a text whose
// own head hash differs cannot be the slot's, and the file need not be opened.
inline constexpr int64_t kPrintBytes = 4096;
struct SlotPrint {
  SlotStamp stamp;
  size_t headHash = 0;
};
// The head hash of slot bytes (as made by SlotBytes), or of the bytes a text is
// stored as (only its head is encoded).
size_t HeadHash(const QByteArray& bytes);
size_t HeadHash(const QString& text);

// True when the slot's text (the file but its last 2 bytes) is exactly the first
// bytes.size() - 2 bytes of bytes (as made by SlotBytes). Reads the file in
// chunks and stops at the first difference. nullopt when the file cannot be read.
// With print, a file of the same size as bytes also gives its print.
[[nodiscard]] std::optional<bool> SlotTextEquals(const QString& path, const QByteArray& bytes,
                                                 std::optional<SlotPrint>* print = nullptr);
// The same against a text, encoded a piece at a time as the file is read: a text
// of megabytes is compared without being encoded whole.
[[nodiscard]] std::optional<bool> SlotTextEquals(const QString& path, const QString& text,
                                                 std::optional<SlotPrint>* print = nullptr);

// Whether the slot holds text in the old single-byte form (one Windows-1252
// byte per UTF-16 unit, not UTF-8), as the read rule reads such a file. Only a
// file of text.size() + 2 bytes is opened; the comparison stops at the first
// byte that differs. nullopt when the file cannot be read.
[[nodiscard]] std::optional<bool> SlotHoldsSingleByteText(const QString& path, const QString& text);

// What a slot name held by a folder, a link or a pipe is renamed to at preparation.
inline constexpr char kSetAsideSuffix[] = ".scartato";

// Create the data folder and the slots 0..MemoCount that are missing, delete
// surplus slots up to 100, and set DataDir and ClipFiles / MarsFiles. The folder
// is made owner-only; a slot name held by anything but a plain file is set aside
// first (see kSetAsideSuffix).
// False when a folder or file could not be created or deleted (the rest still runs where it can).
[[nodiscard]] bool PrepareClipSlots(HistoryState& h);
[[nodiscard]] bool PrepareMarsSlots(HistoryState& h);

}  // namespace tess
