#pragma once
// The wave player on QSoundEffect. The effect loads its file asynchronously; a
// play asked for while it loads is remembered and started once the file is ready,
// so "open" then "play" at start-up plays the sound without waiting for it.

#include <memory>

#include <QString>

#include "platform/SoundPlayer.h"

class QSoundEffect;

namespace tess {

class QtSoundPlayer : public SoundPlayer {
 public:
  QtSoundPlayer();
  ~QtSoundPlayer() override;

  void Open(const QString& wavPath) override;
  void Play() override;
  void Prev() override;
  void Close() override;
  // The file last opened; closing keeps it, as the options dialog reads it back.
  QString FileName() const override { return fileName_; }

  // True while a play waits for the file to finish loading.
  bool PlayPending() const { return playPending_; }
  // True while the media backend is still loading the file.
  bool Loading() const;

 private:
  void OnStatusChanged();

  QString fileName_;
  std::unique_ptr<QSoundEffect> effect_;
  bool playPending_ = false;
};

}  // namespace tess
