#include "platform/QtSoundPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tess {
namespace {

// The media backend keeps a file it cannot decode "loading" for ever, on a thread
// that must not be busy when the program ends; only wave files are handed to it.
bool LooksLikeWave(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE";
}

}  // namespace

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { Close(); }

void QtSoundPlayer::Open(const QString& wavPath) {
  Close();
  fileName_ = wavPath;
  // A missing file stays silent without asking the media backend (which would
  // print a decoding warning) and without costing a device.
  if (!QFileInfo(wavPath).isFile() || !LooksLikeWave(wavPath)) return;
  effect_ = std::make_unique<QSoundEffect>();
  QObject::connect(effect_.get(), &QSoundEffect::statusChanged, effect_.get(),
                   [this] { OnStatusChanged(); });
  effect_->setSource(QUrl::fromLocalFile(QFileInfo(wavPath).absoluteFilePath()));
}

void QtSoundPlayer::Play() {
  if (!effect_) return;
  switch (effect_->status()) {
    case QSoundEffect::Ready:
      playPending_ = false;
      effect_->play();
      break;
    case QSoundEffect::Null:
    case QSoundEffect::Loading:
      playPending_ = true;
      break;
    case QSoundEffect::Error:
      break;
  }
}

bool QtSoundPlayer::Loading() const {
  return effect_ && (effect_->status() == QSoundEffect::Loading || effect_->status() == QSoundEffect::Null);
}

void QtSoundPlayer::Prev() {
  // A rewind stops the sound, so the next play starts at the beginning.
  playPending_ = false;
  if (effect_) effect_->stop();
}

void QtSoundPlayer::Close() {
  playPending_ = false;
  if (!effect_) return;
  effect_->stop();
  effect_.reset();
}

void QtSoundPlayer::OnStatusChanged() {
  const QSoundEffect::Status status = effect_->status();
  if (status == QSoundEffect::Error) {
    playPending_ = false;
  } else if (status == QSoundEffect::Ready && playPending_) {
    playPending_ = false;
    effect_->play();
  }
}

}  // namespace tess
