#pragma once
// The channel through which `tessaloro --show` asks the instance that already runs
// for the same application folder to show its main window. It is a local socket
// in a folder only the user can enter, and it understands exactly one request:
// anything else sent to it is dropped without an answer.

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace tess {

// The folder for the channel: $XDG_RUNTIME_DIR when it is a private folder of
// this user, otherwise /tmp/tessaloro-<uid>, made 0700. Empty when neither can
// be trusted (the channel then stays closed).
QString ShowChannelFolder();

// The socket that stands for appDir in that folder; empty without a folder.
QString ShowChannelPath(const QString& appDir);

// Asks the instance running for appDir to show its main window. True only when
// it confirmed within timeoutMs; false when none listens.
[[nodiscard]] bool RequestShow(const QString& appDir, int timeoutMs);

class ShowChannel : public QObject {
  Q_OBJECT
 public:
  explicit ShowChannel(QObject* parent = nullptr);
  ~ShowChannel() override;

  // Starts listening for appDir. Call it only while holding the instance lock:
  // a socket file left by an instance that died is replaced.
  [[nodiscard]] bool Listen(const QString& appDir);
  QString Path() const;

 signals:
  void ShowRequested();

 private:
  void Accept();
  void Serve(QLocalSocket* socket);

  QLocalServer* server_;
};

}  // namespace tess
