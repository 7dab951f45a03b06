#include "platform/EventSoundPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>

namespace tess {
namespace {

Q_LOGGING_CATEGORY(lcSound, "tessaloro.sound", QtWarningMsg)

// How long the player stays silent after a play failed before it tries again
// (a headset plugged in, a sound server started late).
constexpr auto kRetryAfterFailure = std::chrono::seconds(60);
// The helper's exit status when it could not play.
constexpr int kHelperCouldNotPlay = 1;

bool LooksLikeWave(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

}  // namespace

EventSoundPlayer::EventSoundPlayer(QString helperPath) : helperPath_(std::move(helperPath)) {}

EventSoundPlayer::~EventSoundPlayer() { Stop(); }

QString EventSoundPlayer::HelperBesideProgram() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/tessaloro-sound");
}

void EventSoundPlayer::Open(const QString& wavPath) {
  Close();
  fileName_ = wavPath;
  // Only wave files are played; anything else stays silent.
  playable_ = QFileInfo(wavPath).isFile() && LooksLikeWave(wavPath);
}

void EventSoundPlayer::Play() {
  if (!playable_) return;
  if (failedSince_ && Clock::now() - *failedSince_ < kRetryAfterFailure) return;
  Stop();  // a new play starts the sound again from the beginning
  process_ = std::make_unique<QProcess>();
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->setStandardOutputFile(QProcess::nullDevice());
  QProcess* process = process_.get();
  QObject::connect(process, &QProcess::finished, process, [this](int exitCode, QProcess::ExitStatus status) {
    Finished(exitCode, status == QProcess::CrashExit);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [this](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    qCInfo(lcSound) << "sound helper not started:" << helperPath_;
    failedSince_ = Clock::now();
  });
  process->start(helperPath_, {QFileInfo(fileName_).absoluteFilePath()});
}

void EventSoundPlayer::Prev() {
  // A rewind stops the sound, so the next play starts at the beginning.
  Stop();
}

void EventSoundPlayer::Close() {
  playable_ = false;
  Stop();
}

bool EventSoundPlayer::Playing() const { return process_ && process_->state() != QProcess::NotRunning; }

void EventSoundPlayer::Stop() {
  if (!process_) return;
  // Stopped on purpose: not a failure to remember.
  QObject::disconnect(process_.get(), nullptr, nullptr, nullptr);
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    static_cast<void>(process_->waitForFinished(1000));  // reaped now, or by the object's end
  }
  process_.reset();
}

void EventSoundPlayer::Finished(int exitCode, bool crashed) {
  if (!crashed && exitCode == 0) {
    failedSince_.reset();
  } else if (crashed || exitCode == kHelperCouldNotPlay) {
    qCInfo(lcSound) << "could not play" << fileName_;
    failedSince_ = Clock::now();
  }
}

}  // namespace tess
