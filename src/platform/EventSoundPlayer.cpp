#include "platform/EventSoundPlayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>

#include <utility>

#include "platform/ProgramFiles.h"

namespace tess {
namespace {

Q_LOGGING_CATEGORY(lcSound, "tessaloro.sound", QtCriticalMsg)

// How long the player stays silent after a play failed before it tries again
// (a headset plugged in, a sound server started late).
constexpr auto kRetryAfterFailure = std::chrono::seconds(60);
// How long a helper asked to end may take before it is killed.
constexpr auto kHelperGrace = std::chrono::milliseconds(1000);

bool LooksLikeWave(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

}  // namespace

EventSoundPlayer::EventSoundPlayer(QString helperPath, std::chrono::milliseconds helperIdle)
    : helperPath_(std::move(helperPath)), helpers_(std::make_unique<QObject>()), idleTimer_(std::make_unique<QTimer>()) {
  idleTimer_->setSingleShot(true);
  idleTimer_->setInterval(helperIdle);
  idleTimer_->callOnTimeout([this] { EndHelper(); });
}

EventSoundPlayer::~EventSoundPlayer() {
  EndHelper();
  // Helpers still ending are waited for briefly: none is left behind the program.
  for (QProcess* process : helpers_->findChildren<QProcess*>()) {
    if (process->state() == QProcess::NotRunning) continue;
    if (!process->waitForFinished(static_cast<int>(kHelperGrace.count()))) process->kill();
    static_cast<void>(process->waitForFinished(1000));  // reaped now, or by the object's end
  }
}

QString EventSoundPlayer::ShippedHelper() {
  return ProgramHelper(QCoreApplication::applicationDirPath(), QStringLiteral("tessaloro-sound"));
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
  if (process_ == nullptr && !StartHelper()) return;
  // A new play stops the sound before it and starts again from the beginning.
  QByteArray request = QFile::encodeName(QFileInfo(fileName_).absoluteFilePath());
  request.append('\0');
  if (process_->write(request) != request.size()) {
    Failed();
    return;
  }
  sounding_ = ++plays_;
  idleTimer_->start();
}

void EventSoundPlayer::Prev() {
  // A rewind stops the sound, so the next play starts at the beginning.
  Stop();
}

void EventSoundPlayer::Close() {
  playable_ = false;
  Stop();
}

bool EventSoundPlayer::Playing() const { return sounding_ != 0; }

qint64 EventSoundPlayer::HelperProcessId() const { return process_ != nullptr ? process_->processId() : 0; }

void EventSoundPlayer::Stop() {
  if (sounding_ == 0 || process_ == nullptr) return;
  sounding_ = 0;
  static_cast<void>(process_->write(QByteArray(1, '\0')));  // a helper gone has stopped too
}

bool EventSoundPlayer::StartHelper() {
  auto* process = new QProcess(helpers_.get());
  plays_ = 0;
  sounding_ = 0;
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process->start(helperPath_, {});
  // Started now, so a helper that is missing is known before anything is asked of it.
  if (!process->waitForStarted(2000)) {
    qCInfo(lcSound) << "sound helper not started:" << helperPath_;
    delete process;
    failedSince_ = Clock::now();
    return false;
  }
  qCInfo(lcSound) << "sound helper started:" << helperPath_;
  process_ = process;
  QObject::connect(process, &QProcess::readyReadStandardOutput, process, [this] { ReadAnswers(); });
  QObject::connect(process, &QProcess::finished, process, [this] { HelperEnded(); });
  return true;
}

void EventSoundPlayer::EndHelper() {
  idleTimer_->stop();
  sounding_ = 0;
  QProcess* process = std::exchange(process_, nullptr);
  if (process == nullptr) return;
  // Ended on purpose: not a failure to remember. This may run inside one of the
  // process's own signals, so it is deleted later, once the helper has gone.
  QObject::disconnect(process, nullptr, nullptr, nullptr);
  if (process->state() == QProcess::NotRunning) {
    process->deleteLater();
    return;
  }
  QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
  QTimer::singleShot(kHelperGrace, process, [process] { process->kill(); });  // one that hangs is ended
  process->closeWriteChannel();  // the helper ends once it has read everything
}

void EventSoundPlayer::ReadAnswers() {
  while (process_ != nullptr && process_->canReadLine()) {
    const QList<QByteArray> answer = process_->readLine().trimmed().split(' ');
    bool ok = false;
    const quint32 play = answer.value(0).toUInt(&ok);
    if (!ok || answer.size() != 2) continue;
    if (answer[1] == "1") {
      qCInfo(lcSound) << "could not play" << fileName_;
      Failed();  // ends the helper: the next try, later, connects afresh
      return;
    }
    failedSince_.reset();
    if (play == sounding_) sounding_ = 0;
  }
}

void EventSoundPlayer::HelperEnded() {
  // Gone without being asked to (killed, crashed): a sound in flight is lost,
  // and the next play starts a new helper.
  const bool wasSounding = sounding_ != 0;
  EndHelper();
  if (wasSounding) failedSince_ = Clock::now();
}

void EventSoundPlayer::Failed() {
  failedSince_ = Clock::now();
  EndHelper();
}

}  // namespace tess
