#pragma once
// The wave player. Each sound is played by a small helper program on the
// desktop's event-sound library (the way desktops play their own event sounds),
// started for the sound and gone when it ends: the sound-server client and its
// decoders stay out of the tray program, which could never unload them.

#include <chrono>
#include <memory>
#include <optional>

#include <QString>

#include "platform/SoundPlayer.h"

class QProcess;

namespace tess {

class EventSoundPlayer : public SoundPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // helperPath: the helper program that plays one file.
  explicit EventSoundPlayer(QString helperPath);
  ~EventSoundPlayer() override;
  EventSoundPlayer(const EventSoundPlayer&) = delete;
  EventSoundPlayer& operator=(const EventSoundPlayer&) = delete;

  void Open(const QString& wavPath) override;
  void Play() override;
  void Prev() override;
  void Close() override;
  // The file last opened; closing keeps it, as the options dialog reads it back.
  QString FileName() const override { return fileName_; }

  // True while a sound is being played.
  bool Playing() const;
  // True after a play failed (no helper, device or sound server), until one succeeds.
  bool PlayFailed() const { return failedSince_.has_value(); }

  // The helper's name beside the program.
  static QString HelperBesideProgram();

 private:
  void Stop();
  void Finished(int exitCode, bool crashed);

  QString helperPath_;
  QString fileName_;
  bool playable_ = false;
  std::unique_ptr<QProcess> process_;
  // A machine without sound is not asked again at every capture.
  std::optional<Clock::time_point> failedSince_;
};

}  // namespace tess
