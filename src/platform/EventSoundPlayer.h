#pragma once
// The wave player. Sounds are played by a small helper program on the desktop's
// event-sound library (the way desktops play their own event sounds): the
// sound-server client and its decoders stay out of the tray program, which could
// never unload them. The helper stays while sounds are asked for, so a sound
// costs a request on a pipe, and ends after a while without one.

#include <chrono>
#include <memory>
#include <optional>

#include <QString>

#include "platform/SoundPlayer.h"

class QObject;
class QProcess;
class QTimer;

namespace tess {

class EventSoundPlayer : public SoundPlayer {
 public:
  using Clock = std::chrono::steady_clock;

  // How long the helper stays after the last sound asked for.
  static constexpr std::chrono::milliseconds kHelperIdle = std::chrono::minutes(5);

  // helperPath: the helper program that plays the files.
  explicit EventSoundPlayer(QString helperPath, std::chrono::milliseconds helperIdle = kHelperIdle);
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

  // The running helper's process id, or 0.
  qint64 HelperProcessId() const;

  // The helper shipped with the program: beside it, or where it was installed.
  static QString ShippedHelper();

 private:
  void Stop();
  bool StartHelper();
  void EndHelper();
  void ReadAnswers();
  void HelperEnded();
  void Failed();

  QString helperPath_;
  QString fileName_;
  bool playable_ = false;
  // Parent of the helper processes, the running one and any still ending.
  std::unique_ptr<QObject> helpers_;
  QProcess* process_ = nullptr;  // the running helper, or none
  std::unique_ptr<QTimer> idleTimer_;
  // Plays asked of the running helper; its answers carry these numbers.
  quint32 plays_ = 0;
  // The play still sounding, or 0.
  quint32 sounding_ = 0;
  // A machine without sound is not asked again at every capture.
  std::optional<Clock::time_point> failedSince_;
};

}  // namespace tess
