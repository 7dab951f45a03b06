#include "files/TextFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/FileFaults.h"
#include "log/Log.h"

namespace tess {
namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; the five undefined
// codes keep their C1 value, as the Windows converter does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Cp1252Unit(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 0x80 && b <= 0x9F) ? kCp1252High[b - 0x80] : char16_t(b);
}

QString DecodeCp1252(const QByteArray& bytes) {
  QString out;
  out.resize(bytes.size());
  QChar* dst = out.data();
  for (const char c : bytes) *dst++ = QChar(Cp1252Unit(c));
  return out;
}

constexpr QFileDevice::Permissions kPrivateDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

}  // namespace

bool IsValidUtf8(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString ignored = decoder(bytes);
  return !decoder.hasError();
}

QString DecodeText(const QByteArray& bytes) {
  // A leading U+FEFF is part of the text (a clipboard text may start with one);
  // readers of formats that allow a byte-order mark drop it themselves.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString text = decoder(bytes);
  if (!decoder.hasError()) return text;
  return DecodeCp1252(bytes);
}

QByteArray EncodeText(const QString& text) { return text.toUtf8(); }

bool SingleByteMatch::Take(QByteArrayView piece) {
  if (piece.size() > text_.size() - pos_) return false;
  const char16_t* units = text_.utf16() + pos_;
  for (qsizetype i = 0; i < piece.size(); ++i) {
    if (Cp1252Unit(piece[i]) != units[i]) return false;
  }
  pos_ += piece.size();
  // Only bytes that also read as the text need the UTF-8 test, and only until it
  // fails. The decoder decodes when its result is made a string.
  if (!utf8_.hasError()) {
    const QString decoded = utf8_(piece);
  }
  return true;
}

bool SingleByteMatch::Holds() {
  if (pos_ != text_.size()) return false;
  // A sequence cut off by the end of the bytes is not UTF-8 either: one more
  // byte that cannot continue it makes the decoder say so.
  if (!utf8_.hasError()) {
    const QString decoded = utf8_(QByteArrayView("\n", 1));
  }
  return utf8_.hasError();
}

qsizetype EncodedSize(QStringView text) {
  qsizetype size = 0;
  const qsizetype n = text.size();
  const char16_t* units = text.utf16();
  qsizetype i = 0;
  while (i < n) {
    // Four ASCII units at a time: texts are mostly ASCII, and a capture counts
    // texts of megabytes.
    if (i + 4 <= n) {
      uint64_t four = 0;
      std::memcpy(&four, units + i, sizeof four);
      if ((four & 0xFF80FF80FF80FF80ULL) == 0) {
        size += 4;
        i += 4;
        continue;
      }
    }
    const char16_t u = units[i++];
    if (u < 0x80) {
      size += 1;
    } else if (u < 0x800) {
      size += 2;
    } else if (QChar::isHighSurrogate(u) && i < n && QChar::isLowSurrogate(units[i])) {
      size += 4;
      ++i;
    } else if (QChar::isSurrogate(u)) {
      size += 1;  // a lone half of a pair is encoded as '?'
    } else {
      size += 3;
    }
  }
  return size;
}

QByteArrayView EncodedStream::Next(qsizetype want) {
  pending_.remove(0, used_);
  // Small steps into one buffer kept for the whole stream: encoding reserves
  // three bytes a unit, and an array as large as a whole piece was mapped afresh
  // (or given back to the system and taken again) at every step, see the
  // allocator's thresholds set at start: each page then faults in anew, at many
  // times the cost of the encoding itself.
  constexpr qsizetype kStep = 16384;
  const qsizetype room = want + 3 * std::min(kStep, text_.size() - pos_);
  if (pending_.capacity() < room) pending_.reserve(room);
  while (pending_.size() < want && pos_ < text_.size()) {
    qsizetype n = std::min(text_.size() - pos_, std::clamp<qsizetype>(want, 1024, kStep));
    // A pair is encoded together: a piece never ends between its halves.
    if (pos_ + n < text_.size() && text_[pos_ + n - 1].isHighSurrogate() && text_[pos_ + n].isLowSurrogate()) ++n;
    pending_ += text_.sliced(pos_, n).toUtf8();
    pos_ += n;
  }
  used_ = std::min(want, pending_.size());
  return QByteArrayView(pending_.constData(), used_);
}

namespace {

FileChanges fileChanges;

// Writes what produce hands to its sink into a new file beside path, then renames
// it over path. total is the full size, for the fault seam's half-way point.
using Sink = std::function<bool(QByteArrayView)>;
bool WriteAtomicFrom(const QString& path, qsizetype total, const std::function<bool(const Sink&)>& produce);

}  // namespace

bool WriteFileAtomic(const QString& path, const QByteArray& data) {
  return WriteAtomicFrom(path, data.size(), [&](const Sink& put) { return put(data); });
}

// Encoded bytes written at a time: few system calls, and small enough that the
// encoder's buffer stays in the heap's reused memory (below the allocator's
// thresholds), never mapped and faulted in afresh for every text.
constexpr qsizetype kWritePiece = qsizetype{1} << 16;

bool WriteTextAtomic(const QString& path, QStringView text, QByteArrayView tail) {
#ifdef TESSALORO_FILE_FAULTS
  const qsizetype total = EncodedSize(text) + tail.size();
#else
  // Only the fault seam asks for the size: a pass over a big text saved.
  const qsizetype total = 0;
#endif
  return WriteAtomicFrom(path, total, [&](const Sink& put) {
    EncodedStream stream(text);
    for (QByteArrayView piece = stream.Next(kWritePiece); !piece.isEmpty(); piece = stream.Next(kWritePiece)) {
      if (!put(piece)) return false;
    }
    return put(tail);
  });
}

namespace {

bool WriteAtomicFrom(const QString& path, qsizetype total, const std::function<bool(const Sink&)>& produce) {
  fileChanges.Note();
  if (faults::FaultHere("create")) {
    qCWarning(lcFiles) << "cannot write" << path << qt_error_string(errno);
    return false;
  }
  QByteArray aside = QFile::encodeName(path) + kPartialInfix + "XXXXXX";
  // mkostemp creates the file 0600: no byte of the user's text is ever readable by others.
  const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
  if (fd < 0) {
    qCWarning(lcFiles) << "cannot write" << path << qt_error_string(errno);
    return false;
  }
  const auto fail = [&](const char* what) {
    const int err = errno;
    ::close(fd);
    ::unlink(aside.constData());
    qCWarning(lcFiles) << what << path << qt_error_string(err);
    return false;
  };
  qsizetype done = 0;
  const qsizetype half = total / 2;
  bool asked = false;
  bool faulted = false;
  const Sink put = [&](QByteArrayView data) {
    qsizetype written = 0;
    while (written < data.size()) {
      // Half-way the seam may end the process, leaving a partial file aside.
      if (!asked && done >= half) {
        asked = true;
        if (faults::FaultHere("write")) {
          faulted = true;
          return false;
        }
      }
      const qsizetype chunk = std::min<qsizetype>(data.size() - written, qsizetype{1} << 24);
      const ssize_t n = ::write(fd, data.data() + written, static_cast<size_t>(chunk));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += n;
      done += n;
    }
    return true;
  };
  if (!produce(put) || faulted) return fail("cannot write");
  if (!asked && faults::FaultHere("write")) return fail("cannot write");
  // The new name must never point at bytes the disk has not got yet.
  if (::fdatasync(fd) != 0 && errno != EINVAL) return fail("cannot sync");
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(aside.constData());
    qCWarning(lcFiles) << "cannot write" << path << qt_error_string(err);
    return false;
  }
  if (faults::FaultHere("rename") || ::rename(aside.constData(), QFile::encodeName(path).constData()) != 0) {
    const int err = errno;
    ::unlink(aside.constData());
    qCWarning(lcFiles) << "cannot replace" << path << qt_error_string(err);
    return false;
  }
  return true;
}

}  // namespace

const FileChanges& LayerFileChanges() { return fileChanges; }

namespace {
struct OpenFolder {
  QString path;
  int fd = -1;
  int depth = 0;
};
OpenFolder openFolder;
}  // namespace

FolderScope::FolderScope(const QString& dir) {
  if (openFolder.depth > 0) {
    if (dir != openFolder.path) return;
  } else {
    if (dir.isEmpty()) return;
    // O_PATH: the folder is only named through, never read; a folder that cannot
    // be opened leaves every call on its whole path.
    openFolder.fd = ::open(QFile::encodeName(dir).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    openFolder.path = dir;
  }
  ++openFolder.depth;
  opened_ = true;
}

FolderScope::~FolderScope() {
  if (!opened_ || --openFolder.depth > 0) return;
  if (openFolder.fd >= 0) ::close(openFolder.fd);
  openFolder = OpenFolder{};
}

FileAt LocateFile(const QString& path) {
  const QString& dir = openFolder.path;
  const qsizetype start = dir.size() + 1;
  if (openFolder.fd >= 0 && path.size() > start && path.at(dir.size()) == QLatin1Char('/') &&
      path.indexOf(QLatin1Char('/'), start) < 0 && path.startsWith(dir)) {
    return FileAt{openFolder.fd, QFile::encodeName(path.sliced(start))};
  }
  return FileAt{AT_FDCWD, QFile::encodeName(path)};
}

bool RenameFile(const QString& from, const QString& to) {
  fileChanges.Note();
  const FileAt src = LocateFile(from);
  const FileAt dst = LocateFile(to);
  if (!faults::FaultHere("rename") && ::renameat(src.dir, src.name.constData(), dst.dir, dst.name.constData()) == 0) {
    return true;
  }
  qCWarning(lcFiles) << "cannot rename" << from << "to" << to << qt_error_string(errno);
  return false;
}

bool RemoveFile(const QString& path) {
  const FileAt at = LocateFile(path);
  struct stat info {};
  // Nothing to do is no operation at all: the seam counts only real changes.
  if (::fstatat(at.dir, at.name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return true;
  fileChanges.Note();
  if (!faults::FaultHere("unlink") && (::unlinkat(at.dir, at.name.constData(), 0) == 0 || errno == ENOENT)) return true;
  qCWarning(lcFiles) << "cannot delete" << path << qt_error_string(errno);
  return false;
}

bool LinkFile(const QString& from, const QString& to) {
  fileChanges.Note();
  const FileAt src = LocateFile(from);
  const FileAt dst = LocateFile(to);
  if (!faults::FaultHere("link") && ::linkat(src.dir, src.name.constData(), dst.dir, dst.name.constData(), 0) == 0) {
    return true;
  }
  qCWarning(lcFiles) << "cannot link" << from << "to" << to << qt_error_string(errno);
  return false;
}

void RemovePartialFiles(const QString& dir) {
  const QDir folder(dir);
  const QString infix = QLatin1String(kPartialInfix);
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    // Only names the writer makes: its infix and the six characters of mkostemp.
    const qsizetype at = name.lastIndexOf(infix);
    if (at > 0 && name.size() == at + infix.size() + 6) static_cast<void>(RemoveFile(folder.filePath(name)));
  }
}

bool NameTaken(const QString& path) {
  const FileAt at = LocateFile(path);
  struct stat info {};
  return ::fstatat(at.dir, at.name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

int OpenRegularForRead(const QString& path) {
  const FileAt at = LocateFile(path);
  const int fd = ::openat(at.dir, at.name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  return fd;
}

bool EnsurePrivateDir(const QString& path) {
  QDir dir(path);
  if (!dir.exists()) {
    if (!QDir().mkpath(path)) {
      qCWarning(lcFiles) << "cannot create folder" << path;
      return false;
    }
    QFile::setPermissions(path, kPrivateDir);
  }
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  // Only a folder of our own is ours to tighten.
  if ((info.st_mode & 077) != 0 && info.st_uid == ::geteuid()) ::chmod(native.constData(), 0700);
  return true;
}

}  // namespace tess
