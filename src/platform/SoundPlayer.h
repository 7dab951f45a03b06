#pragma once
// A wave player driven like the old string-command player: open, play, prev, close.
// A missing or unplayable file leaves it silent; nothing is reported.

#include <QString>

namespace tess {

class SoundPlayer {
 public:
  virtual ~SoundPlayer() = default;
  virtual void Open(const QString& wavPath) = 0;  // select the file (closes any other)
  virtual void Play() = 0;                        // start without waiting for the end
  virtual void Prev() = 0;                        // rewind to the start
  virtual void Close() = 0;
  virtual QString FileName() const = 0;
};

}  // namespace tess
