#include "platform/Utf8Pieces.h"

#include <QStringDecoder>

#include <utility>

namespace tess {

namespace {

// How many of the last bytes to keep for the next piece: those of a sequence the
// piece does not complete, cut before its lead byte.
int IncompleteTail(const char* data, int size) {
  for (int back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(data[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    int need = 1;
    if ((byte & 0xE0) == 0xC0) need = 2;
    else if ((byte & 0xF0) == 0xE0) need = 3;
    else if ((byte & 0xF8) == 0xF0) need = 4;
    return need > back ? back : 0;
  }
  return 0;
}

}  // namespace

void Utf8Pieces::Expect(qsizetype bytes) { text_.reserve(text_.size() + bytes + 1); }

void Utf8Pieces::Add(const char* data, int size) {
  QByteArray joined;
  if (!carry_.isEmpty()) {
    joined = carry_ + QByteArray::fromRawData(data, size);
    data = joined.constData();
    size = static_cast<int>(joined.size());
  }
  const int keep = IncompleteTail(data, size);
  Decode(QByteArrayView(data, size - keep));
  carry_ = QByteArray(data + size - keep, keep);
}

QString Utf8Pieces::Finish() {
  if (!carry_.isEmpty()) Decode(carry_);
  carry_.clear();
  started_ = false;
  text_.squeeze();
  return std::exchange(text_, QString());
}

void Utf8Pieces::Decode(QByteArrayView bytes) {
  // Every call is whole, since the tail of a cut sequence is held back; only the
  // first drops a byte-order mark.
  const auto flags = started_ ? QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom
                              : QStringDecoder::Flag::Stateless;
  started_ = started_ || !bytes.isEmpty();
  QStringDecoder decoder(QStringDecoder::Utf8, flags);
  const qsizetype at = text_.size();
  text_.resize(at + decoder.requiredSpace(bytes.size()));
  const QChar* end = decoder.appendToBuffer(text_.data() + at, bytes);
  text_.truncate(end - text_.constData());
}

}  // namespace tess
