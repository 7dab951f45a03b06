#include "app/ShowChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "log/Log.h"
#include "platform/LockFileInstance.h"

namespace tess {

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
// A connection that has not sent the request by then is dropped, so a client
// that connects and stays silent holds nothing for long.
constexpr int kServeMs = 2000;

// A real folder (not a link) of this user that nobody else may enter.
bool IsPrivateFolder(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Ends a connection that is not served.
void Drop(QLocalSocket* socket) {
  socket->abort();
  socket->deleteLater();
}

// The peer of a local connection runs as this user.
bool PeerIsUs(QLocalSocket* socket) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  const auto fd = static_cast<int>(socket->socketDescriptor());
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

}  // namespace

QString ShowChannelFolder() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && IsPrivateFolder(runtime)) return runtime;
  const QString own = QDir::tempPath() + QStringLiteral("/tessaloro-") + QString::number(::geteuid());
  ::mkdir(QFile::encodeName(own).constData(), 0700);  // may exist already: checked below
  if (IsPrivateFolder(own)) return own;
  qCWarning(lcPlatform) << "no private folder for the show channel;" << own << "is not ours alone";
  return {};
}

QString ShowChannelPath(const QString& appDir) {
  const QString folder = ShowChannelFolder();
  if (folder.isEmpty()) return {};
  return folder + QStringLiteral("/tessaloro-") + LockFileInstance::FolderKey(appDir) +
         QStringLiteral(".show");
}

bool RequestShow(const QString& appDir, int timeoutMs) {
  const QString path = ShowChannelPath(appDir);
  if (path.isEmpty()) return false;
  const QDeadlineTimer deadline(timeoutMs);
  QLocalSocket socket;
  socket.connectToServer(path);
  if (!socket.waitForConnected(deadline.remainingTime())) return false;
  socket.write(kRequest);
  if (!socket.waitForBytesWritten(deadline.remainingTime())) return false;
  QByteArray answer;
  while (answer.size() < kAnswer.size() && !deadline.hasExpired()) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(deadline.remainingTime())) break;
    answer += socket.read(kAnswer.size() - answer.size());
  }
  return answer == kAnswer;
}

ShowChannel::ShowChannel(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  // Only the user may connect, on top of the private folder.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &ShowChannel::Accept);
}

ShowChannel::~ShowChannel() = default;  // closing the server removes its socket file

bool ShowChannel::Listen(const QString& appDir) {
  const QString path = ShowChannelPath(appDir);
  if (path.isEmpty()) return false;
  if (server_->listen(path)) return true;
  if (server_->serverError() == QAbstractSocket::AddressInUseError) {
    // The caller holds the instance lock, so no live instance owns this socket:
    // it was left by one that died.
    QLocalServer::removeServer(path);
    if (server_->listen(path)) return true;
  }
  qCWarning(lcPlatform) << "show channel not open:" << path << server_->errorString();
  return false;
}

QString ShowChannel::Path() const { return server_->fullServerName(); }

void ShowChannel::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (PeerIsUs(socket))
      Serve(socket);
    else
      Drop(socket);
  }
}

void ShowChannel::Serve(QLocalSocket* socket) {
  QTimer::singleShot(kServeMs, socket, [socket] { Drop(socket); });
  auto received = std::make_shared<QByteArray>();
  connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
    // Never more than one byte past the request: a longer message is not it.
    *received += socket->read(kRequest.size() + 1 - received->size());
    if (!kRequest.startsWith(*received)) {
      Drop(socket);
      return;
    }
    if (*received != kRequest) return;  // the rest is still on its way
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    emit ShowRequested();
  });
}

}  // namespace tess
