#include "platform/QtSoundPlayer.h"

#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace tess {

QtSoundPlayer::QtSoundPlayer() = default;

QtSoundPlayer::~QtSoundPlayer() { Close(); }

void QtSoundPlayer::Open(const QString& wavPath) {
  Close();
  fileName_ = wavPath;
  // A missing file stays silent without asking the media backend (which would
  // print a decoding warning) and without costing a device.
  if (!QFileInfo(wavPath).isFile()) return;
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
