#pragma once
// Decodes a UTF-8 text that arrives in pieces, as QString::fromUtf8 decodes it
// whole: a sequence cut between two pieces waits for the rest, and a byte-order
// mark is dropped only at the very start.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tess {

class Utf8Pieces {
 public:
  // Makes room at once for bytes known to be still to come (and the one
  // unit more a decoder asks to be given).
  void Expect(qsizetype bytes);
  void Add(const char* data, int size);
  // The whole text; the object is empty afterwards.
  QString Finish();

 private:
  // Decodes straight into the end of the text, with no text of its own between.
  void Decode(QByteArrayView bytes);

  QString text_;
  QByteArray carry_;
  bool started_ = false;  // a first piece was decoded: a later mark is text
};

}  // namespace tess
