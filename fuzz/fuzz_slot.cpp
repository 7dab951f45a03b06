// The slot reader and the cell-text cutter on random files.
//
// Input: two bytes of character limit, one byte of row characters, then the
// slot file's bytes. Properties: the head read never holds more characters than
// asked nor cuts a surrogate pair; for a file of valid UTF-8 the head is the
// whole text's beginning and "longer" says exactly whether characters were left
// out; a cell never holds more than the row's characters plus the marker, and
// never a half pair.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <unistd.h>

#include "files/TextFile.h"
#include "history/ColumnFill.h"
#include "history/SlotFile.h"

using namespace tess;

namespace {

// In memory where the system has a tmpfs: a file rewritten in place on a disk
// file system may be flushed at every close.
QString SlotPath() {
  static const QString path = (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                           : QDir::tempPath()) +
                              QStringLiteral("/tessaloro-fuzz-slot-%1.tox").arg(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int maxChars = (data[0] << 8 | data[1]) % 1200;
  const int rowChars = data[2] % 210;
  const QByteArray file(reinterpret_cast<const char*>(data + 3), static_cast<qsizetype>(size - 3));
  {
    QFile::remove(SlotPath());
    QFile f(SlotPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(file) != file.size()) std::abort();
  }

  const std::optional<QString> whole = ReadSlot(SlotPath());
  const std::optional<SlotHead> head = ReadSlotHeadInfo(SlotPath(), maxChars);
  if (whole.has_value() != head.has_value()) std::abort();
  if (file.size() < 2) {
    if (whole) std::abort();
    return 0;
  }
  if (!whole) std::abort();
  if (CharCount(head->text) > maxChars) std::abort();
  const QByteArray textBytes = file.left(file.size() - 2);
  if (IsValidUtf8(textBytes)) {
    if (!whole->startsWith(head->text)) std::abort();
    if (head->longer != (CharCount(*whole) > maxChars)) std::abort();
    if (!head->longer && head->text != *whole) std::abort();
    // The cut falls between characters of the whole text.
    const qsizetype cut = head->text.size();
    if (cut > 0 && cut < whole->size() && whole->at(cut - 1).isHighSurrogate() && whole->at(cut).isLowSurrogate()) {
      std::abort();
    }
  }
  if (SlotTextSize(SlotPath()) != file.size() - 2) std::abort();
  if (SlotTextEquals(SlotPath(), SlotBytes(*whole)) == std::optional<bool>(false) && IsValidUtf8(textBytes) &&
      SlotBytes(*whole) == file) {
    std::abort();
  }

  // A cell is " " + a beginning of the text of at most rowChars characters,
  // cut between characters, with the marker behind when something was left out.
  for (const auto& [text, cell] : {std::pair{head->text, CellTextFor(*head, rowChars)},
                                   std::pair{*whole, CellTextFor(*whole, rowChars, false)}}) {
    if (cell.isEmpty()) continue;
    if (!cell.startsWith(QLatin1Char(' '))) std::abort();
    QString shown = cell.mid(1);
    if (!text.startsWith(shown)) {
      if (!shown.endsWith(kCutMarker)) std::abort();
      shown.chop(kCutMarker.size());
      if (!text.startsWith(shown)) std::abort();
    }
    if (CharCount(shown) > rowChars) std::abort();
    const qsizetype at = shown.size();
    if (at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() && text.at(at).isLowSurrogate()) std::abort();
  }
  return 0;
}
