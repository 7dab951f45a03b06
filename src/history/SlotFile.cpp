#include "history/SlotFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/HistoryState.h"
#include "log/Log.h"

namespace tess {
namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Length of the longest prefix of bytes that does not end inside a UTF-8
// sequence: a head read from the middle of a file may stop part-way through one.
qsizetype CompleteUtf8Prefix(const QByteArray& bytes) {
  const qsizetype size = bytes.size();
  qsizetype i = size;
  // Step back over at most three continuation bytes to the last lead byte.
  while (i > 0 && size - i < 3 && (static_cast<unsigned char>(bytes[i - 1]) & 0xC0) == 0x80) --i;
  if (i == 0) return size;
  const auto lead = static_cast<unsigned char>(bytes[i - 1]);
  qsizetype need = 1;
  if ((lead & 0xE0) == 0xC0) need = 2;
  else if ((lead & 0xF0) == 0xE0) need = 3;
  else if ((lead & 0xF8) == 0xF0) need = 4;
  const qsizetype have = size - (i - 1);
  return have < need ? i - 1 : size;
}

using SlotPathFn = QString (*)(const QString&, int);

// A slot name held by something that is not a plain file (a folder, a link, a
// pipe) is no entry any rule can read, and a rotation could never move it out:
// it is set aside under its name + kSetAsideSuffix for the user to look at.
bool SetAsideIfNotPlain(const QString& path) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  if (::lstat(native.constData(), &info) != 0 || S_ISREG(info.st_mode)) return true;
  qCWarning(lcFiles) << "not a plain file, set aside:" << path;
  return RenameFile(path, path + QLatin1String(kSetAsideSuffix));
}

bool PrepareSlots(HistoryState& h, QStringList& files, SlotPathFn pathOf) {
  bool ok = true;
  const QString dataDir = DataFolder(h.AppDir);
  if (!EnsurePrivateDir(dataDir)) ok = false;
  h.DataDir = dataDir;

  const int count = std::clamp(h.MemoCount, 0, kMaxSlots);
  QStringList paths;
  paths.reserve(count + 1);
  for (int n = 0; n <= count; ++n) {
    const QString path = pathOf(dataDir, n);
    paths << path;
    if (!SetAsideIfNotPlain(path)) ok = false;
    // An existing file is the user's data whatever it holds: never rewritten here.
    if (!NameTaken(path) && !WriteSlot(path, QString())) ok = false;
  }
  for (int n = count + 1; n <= kMaxSlots; ++n) {
    if (!RemoveFile(pathOf(dataDir, n))) ok = false;
  }
  files = paths;
  return ok;
}

}  // namespace

QString DataFolder(const QString& appDir) {
  const QString dataDir = appDir + QStringLiteral("/Dati");
  struct stat info {};
  if (::lstat(QFile::encodeName(dataDir).constData(), &info) != 0) return dataDir;  // made when needed
  if (S_ISLNK(info.st_mode) || (S_ISDIR(info.st_mode) && info.st_uid != ::geteuid())) {
    qCWarning(lcFiles) << "data folder refused (a link, or another user's):" << dataDir;
    return QStringLiteral("/dev/null/Dati");
  }
  return dataDir;
}

QString ClipSlotPath(const QString& dataDir, int n) {
  return dataDir + QStringLiteral("/Testo ") + QString::number(n) + QStringLiteral(".tox");
}

QString MarsSlotPath(const QString& dataDir, int n) {
  return dataDir + QStringLiteral("/Testo ") + QString::number(n) + QStringLiteral(".mox");
}

QByteArray SlotBytes(const QString& text) {
  QByteArray bytes = EncodeText(text);
  bytes.append(kLineEnd);
  return bytes;
}

bool WriteSlotBytes(const QString& path, const QByteArray& bytes) {
  return WriteFileAtomic(path, bytes);
}

bool WriteSlot(const QString& path, const QString& text) {
  return WriteTextAtomic(path, text, QByteArrayView(kLineEnd));
}

bool RenameSlotFile(const QString& from, const QString& to) { return RenameFile(from, to); }

bool RemoveSlotFile(const QString& path) { return RemoveFile(path); }

namespace {
// Slot readers open only plain files: a link or a pipe under a slot's name must
// neither lead outside the data folder nor block the program.
bool OpenSlot(QFile& file, const QString& path) {
  const int fd = OpenRegularForRead(path);
  if (fd < 0) return false;
  if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
  ::close(fd);
  return false;
}
}  // namespace

std::optional<QString> ReadSlot(const QString& path) {
  QFile file;
  if (!OpenSlot(file, path)) {
    qCWarning(lcFiles) << "cannot read" << path << qt_error_string(errno);
    return std::nullopt;
  }
  const qint64 size = file.size();
  if (size < 2) return std::nullopt;
  const QByteArray bytes = file.read(size - 2);
  if (bytes.size() != size - 2) return std::nullopt;
  return DecodeText(bytes);
}

std::optional<int64_t> SlotFileSize(const QString& path) {
  // One stat call: the duplicate searches ask this of every slot.
  const FileAt at = LocateFile(path);
  struct stat info {};
  if (::fstatat(at.dir, at.name.constData(), &info, 0) != 0) return std::nullopt;
  return static_cast<int64_t>(info.st_size);
}

int64_t SlotTextSize(const QString& path) {
  const std::optional<int64_t> size = SlotFileSize(path);
  return size ? *size - 2 : -1;
}

bool SlotIsEmpty(const QString& path) { return SlotFileSize(path) == int64_t{2}; }

qsizetype HeadUnits(const QString& text, qsizetype maxChars) {
  qsizetype units = 0;
  qsizetype chars = 0;
  const qsizetype size = text.size();
  while (units < size && chars < maxChars) {
    const bool pair = units + 1 < size && text[units].isHighSurrogate() && text[units + 1].isLowSurrogate();
    units += pair ? 2 : 1;
    ++chars;
  }
  return units;
}

qsizetype CharCount(const QString& text) {
  qsizetype chars = text.size();
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
      --chars;
      ++i;
    }
  }
  return chars;
}

namespace {
SlotStamp StampOf(const struct stat& info) {
  return SlotStamp{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                   static_cast<int64_t>(info.st_size),
                   static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Reads up to want bytes at the start of fd; fewer only at the end of the file.
bool ReadFully(int fd, QByteArray& buffer, qint64 want) {
  buffer.resize(want);
  qint64 got = 0;
  while (got < want) {
    const ssize_t n = ::read(fd, buffer.data() + got, static_cast<size_t>(want - got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += n;
  }
  return true;
}
}  // namespace

std::optional<SlotStamp> SlotFileStamp(const QString& path) {
  const FileAt at = LocateFile(path);
  struct stat info {};
  if (::fstatat(at.dir, at.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return StampOf(info);
}

std::optional<SlotHead> ReadSlotHeadInfo(const QString& path, int maxChars, SlotStamp* stamp) {
  // Plain system calls: the grid asks this of up to 100 slots per column.
  const int fd = OpenRegularForRead(path);
  if (fd < 0) {
    qCWarning(lcFiles) << "cannot read" << path << qt_error_string(errno);
    return std::nullopt;
  }
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  const qint64 size = info.st_size;
  if (size < 2) return std::nullopt;
  maxChars = std::max(maxChars, 0);
  const qint64 textBytes = size - 2;
  // A character takes at most 4 bytes in UTF-8 (and 1 in the old single-byte form),
  // so this many bytes hold more than maxChars characters whenever the text has them.
  const qint64 limit = (static_cast<qint64>(maxChars) + 1) * 4;
  const bool whole = textBytes <= limit;
  const qint64 want = whole ? textBytes : limit;
  QByteArray head;
  if (!ReadFully(fd, head, want)) return std::nullopt;
  if (stamp) *stamp = StampOf(info);

  SlotHead result;
  if (whole) {
    result.text = DecodeText(head);
  } else {
    const QByteArray complete = head.left(CompleteUtf8Prefix(head));
    // Bytes that are not UTF-8 even once cut cleanly come from an old single-byte folder.
    result.text = IsValidUtf8(complete) ? DecodeText(complete) : DecodeText(head);
  }
  // Part of the file is still unread: more characters follow whatever was decoded.
  result.longer = !whole || CharCount(result.text) > maxChars;
  result.text.truncate(HeadUnits(result.text, maxChars));
  return result;
}

std::optional<QString> ReadSlotHead(const QString& path, int maxChars) {
  std::optional<SlotHead> head = ReadSlotHeadInfo(path, maxChars);
  if (!head) return std::nullopt;
  return std::move(head->text);
}

namespace {

// Whether the slot's text (the file but its last 2 bytes) is what take accepts a
// piece at a time and done accepts whole, read as far as take agrees. A file
// whose text is not knownTextBytes long differs without being read. With print,
// a file that is read gives its print. nullopt when the file cannot be read.
std::optional<bool> CompareSlotText(const QString& path, std::optional<int64_t> knownTextBytes,
                                    const std::function<bool(QByteArrayView)>& take,
                                    const std::function<bool()>& done, std::optional<SlotPrint>* print) {
  // Plain system calls: a capture may ask this of up to 100 slots.
  const int fd = OpenRegularForRead(path);
  if (fd < 0) return std::nullopt;
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 2) return std::nullopt;
  const int64_t textBytes = info.st_size - 2;
  if (knownTextBytes && *knownTextBytes != textBytes) return false;
  // Texts of equal size usually differ early: start small, grow for true duplicates.
  // The first chunk is the head that the print hashes.
  int64_t chunk = kPrintBytes;
  QByteArray buffer;
  int64_t pos = 0;
  if (textBytes == 0 && print) *print = SlotPrint{StampOf(info), qHash(QByteArrayView())};
  while (pos < textBytes) {
    const int64_t want = std::min(chunk, textBytes - pos);
    if (!ReadFully(fd, buffer, want)) return std::nullopt;
    if (pos == 0 && print) *print = SlotPrint{StampOf(info), qHash(QByteArrayView(buffer.constData(), want))};
    if (!take(QByteArrayView(buffer.constData(), want))) return false;
    pos += want;
    chunk = std::min<int64_t>(chunk * 4, int64_t{1} << 20);
  }
  return done();
}

// CompareSlotText against bytes that next hands out as asked for: the file must
// give the same bytes, and the two must end together.
std::optional<bool> CompareSlotBytes(const QString& path, std::optional<int64_t> knownTextBytes,
                                     const std::function<QByteArrayView(qsizetype)>& next,
                                     std::optional<SlotPrint>* print) {
  return CompareSlotText(
      path, knownTextBytes, [&](QByteArrayView piece) { return piece == next(piece.size()); },
      [&] { return next(1).isEmpty(); }, print);
}

}  // namespace

size_t HeadHash(const QByteArray& bytes) {
  const qsizetype text = std::max<qsizetype>(bytes.size() - 2, 0);
  return qHash(QByteArrayView(bytes.constData(), std::min<qsizetype>(text, kPrintBytes)));
}

size_t HeadHash(const QString& text) {
  // Each character takes at least one byte: this many characters hold the head.
  EncodedStream stream(QStringView(text).first(std::min<qsizetype>(text.size(), kPrintBytes + 1)));
  return qHash(stream.Next(kPrintBytes));
}

std::optional<bool> SlotTextEquals(const QString& path, const QByteArray& bytes, std::optional<SlotPrint>* print) {
  const int64_t textBytes = bytes.size() - 2;
  int64_t pos = 0;
  return CompareSlotBytes(
      path, textBytes,
      [&](qsizetype want) {
        const QByteArrayView piece = QByteArrayView(bytes).sliced(pos, std::min<int64_t>(want, textBytes - pos));
        pos += piece.size();
        return piece;
      },
      print);
}

std::optional<bool> SlotTextEquals(const QString& path, const QString& text, std::optional<SlotPrint>* print) {
  EncodedStream stream(text);
  // The caller has usually matched the sizes already: counting the encoded size
  // again for every candidate would walk a text of megabytes each time.
  return CompareSlotBytes(path, std::nullopt, [&](qsizetype want) { return stream.Next(want); }, print);
}

std::optional<bool> SlotHoldsSingleByteText(const QString& path, const QString& text) {
  SingleByteMatch match(text);
  return CompareSlotText(
      path, text.size(), [&](QByteArrayView piece) { return match.Take(piece); }, [&] { return match.Holds(); },
      nullptr);
}

bool PrepareClipSlots(HistoryState& h) { return PrepareSlots(h, h.ClipFiles, &ClipSlotPath); }

bool PrepareMarsSlots(HistoryState& h) { return PrepareSlots(h, h.MarsFiles, &MarsSlotPath); }

}  // namespace tess
