#pragma once
// Records the commands sent to the player: "open <file>", "play", "prev", "close".

#include <QString>
#include <QStringList>

#include "platform/SoundPlayer.h"

namespace tess::fake {

class FakeSoundPlayer : public SoundPlayer {
 public:
  QStringList commands;
  QString fileName;

  void Open(const QString& wavPath) override {
    fileName = wavPath;
    commands.append(QStringLiteral("open ") + wavPath);
  }
  void Play() override { commands.append(QStringLiteral("play")); }
  void Prev() override { commands.append(QStringLiteral("prev")); }
  void Close() override { commands.append(QStringLiteral("close")); }
  QString FileName() const override { return fileName; }
};

}  // namespace tess::fake
