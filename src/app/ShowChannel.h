#pragma once
// The channel through which `tessaloro --show` asks the instance that already runs
// for the same application folder to show its main window. It is a local socket
// in a folder only the user can enter, and it understands exactly one request:
// anything else sent to it is dropped without an answer. It keeps only a few
// connections open at once, each for a moment: no other program can take the
// descriptors the program needs through it. It is a plain AF_UNIX
// socket on Qt Core's socket notifier: a tray program should not load a network
// library for one local message.

#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

namespace tess {

// The folder for the channel, the instance lock's: $XDG_RUNTIME_DIR when it is a
// private folder of this user, otherwise /tmp/tessaloro-<uid>, made 0700. Empty
// when neither can be trusted (the channel then stays closed).
QString ShowChannelFolder();

// The socket that stands for appDir in that folder; empty without a folder. A
// path longer than a socket address holds is returned all the same: listening
// and asking on it fail, and nothing is made at a shortened path.
QString ShowChannelPath(const QString& appDir);

// Asks the instance running for appDir to show its main window. True only when
// it confirmed within timeoutMs; false when none listens. Blocks for at most
// timeoutMs.
[[nodiscard]] bool RequestShow(const QString& appDir, int timeoutMs);

class ShowChannel : public QObject {
  Q_OBJECT
 public:
  explicit ShowChannel(QObject* parent = nullptr);
  ~ShowChannel() override;

  // Starts listening for appDir. Call it only while holding the instance lock:
  // a socket file left by an instance that died is replaced; one that a live
  // instance listens on never is (Listen then fails).
  [[nodiscard]] bool Listen(const QString& appDir);
  // The socket listened on; empty when not listening.
  QString Path() const;

 signals:
  void ShowRequested();

 private:
  void Accept();
  void Close();

  int fd_ = -1;
  int visitors_ = 0;  // connections open
  std::unique_ptr<QSocketNotifier> listener_;
  QString path_;
  // The socket file as made, so that closing removes it only while it is still ours.
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace tess
