#pragma once

#include <cstdint>
#include <functional>
// Byte-level helpers shared by the settings file and the slot files: how stored
// bytes become text, and how a file is replaced without ever being half-written.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

namespace tess {

// Texts are stored as UTF-8. Bytes that are not valid UTF-8 come from folders
// written by the older single-byte program and are read as Windows-1252.
QString DecodeText(const QByteArray& bytes);
QByteArray EncodeText(const QString& text);
// The size EncodeText gives, counted without encoding.
qsizetype EncodedSize(QStringView text);
// A text's bytes as EncodeText gives them, encoded a piece at a time as they are
// asked for, so that a text of megabytes is never held encoded whole.
class EncodedStream {
 public:
  explicit EncodedStream(QStringView text) : text_(text) {}
  // The next want bytes; fewer only at the end of the text. Valid until the next call.
  QByteArrayView Next(qsizetype want);

 private:
  QStringView text_;
  qsizetype pos_ = 0;
  QByteArray pending_;
  qsizetype used_ = 0;
};
// Whether bytes taken a piece at a time are what DecodeText reads as text in the
// old single-byte form: one Windows-1252 byte per UTF-16 unit of text, and the
// bytes as a whole not UTF-8 (else they would be read as UTF-8). Such a file and
// the text's UTF-8 form differ in size whenever the text is not ASCII, so the
// byte comparison of two UTF-8 forms cannot find it.
class SingleByteMatch {
 public:
  explicit SingleByteMatch(QStringView text) : text_(text) {}
  // The next bytes; false as soon as they can no longer be text.
  bool Take(QByteArrayView piece);
  // Whether the bytes taken so far are text, whole.
  bool Holds();

 private:
  QStringView text_;
  qsizetype pos_ = 0;
  QStringDecoder utf8_{QStringDecoder::Utf8};
};
// WriteFileAtomic of the encoded text followed by tail, encoded a piece at a time:
// a text of megabytes is never held a second time, encoded, in memory.
[[nodiscard]] bool WriteTextAtomic(const QString& path, QStringView text, QByteArrayView tail);

// True when the bytes are well-formed UTF-8 (an empty array is).
bool IsValidUtf8(const QByteArray& bytes);

// Replaces the file at path by data atomically: written aside under
// path + kPartialInfix + six characters, owner-only, synced, then renamed over
// path. A symbolic link at path is replaced, never written through. Returns
// false and leaves any old file as it was on failure.
[[nodiscard]] bool WriteFileAtomic(const QString& path, const QByteArray& data);
// What a file being written aside is called after its final name; start-up
// deletes what a crash left of them.
inline constexpr char kPartialInfix[] = ".partial-";
// Deletes the files in dir that a crash left half-written aside.
void RemovePartialFiles(const QString& dir);

// The other file operations, one system call each, through the same test seam
// as the writer. Rename replaces any file at to; remove is true when the file
// is gone, also when it was missing.
[[nodiscard]] bool RenameFile(const QString& from, const QString& to);
[[nodiscard]] bool RemoveFile(const QString& path);
[[nodiscard]] bool LinkFile(const QString& from, const QString& to);

// How many changes the program has made to files through this layer so far
// (writes, renames, removals, links; a failed one counts too). What was learnt of
// a file while the count has not moved still holds, unless another program
// changed the file meanwhile. The layer counts every operation into one for the
// process; whoever keeps what it learnt of files is given it, to date that
// knowledge.
class FileChanges {
 public:
  FileChanges() = default;
  FileChanges(const FileChanges&) = delete;
  FileChanges& operator=(const FileChanges&) = delete;
  uint64_t Count() const { return count_; }
  void Note() { ++count_; }

 private:
  uint64_t count_ = 0;
};
// The count the operations of this layer keep.
const FileChanges& LayerFileChanges();

// While one is alive, the operations of this layer on a file directly inside
// dir reach it through a descriptor of dir opened once, not by walking the whole
// path at every call: a capture makes some 300 such calls in the data folder.
// Scopes nest; one for another folder while a scope is open changes nothing.
class FolderScope {
 public:
  explicit FolderScope(const QString& dir);
  ~FolderScope();
  FolderScope(const FolderScope&) = delete;
  FolderScope& operator=(const FolderScope&) = delete;

 private:
  bool opened_ = false;
};

// Where a call of this layer finds path: a descriptor of its folder and its
// name there while a FolderScope holds that folder, else AT_FDCWD and the path.
struct FileAt {
  int dir;
  QByteArray name;
};
FileAt LocateFile(const QString& path);

// True when something (a file, a folder, a link even a dangling one) has the name.
bool NameTaken(const QString& path);

// Opens a regular file for reading without following a symbolic link and
// without blocking on a pipe. -1 when missing, a link, a folder or unreadable.
int OpenRegularForRead(const QString& path);

// Creates the folder (and parents) when missing, owner-only; an existing folder of
// ours that others may enter is made owner-only. True when it exists afterwards.
[[nodiscard]] bool EnsurePrivateDir(const QString& path);

}  // namespace tess
