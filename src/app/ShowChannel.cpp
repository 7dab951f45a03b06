#include "app/ShowChannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "log/Log.h"
#include "platform/LockFileInstance.h"

namespace tess {

namespace {

const QByteArray kRequest = QByteArrayLiteral("show\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
// A connection that has not sent the request by then is dropped, so a client
// that connects and stays silent holds nothing for long.
constexpr int kServeMs = 500;
// At most this many connections are open at once; one beyond them is closed as
// soon as it is accepted. A flood of connections then holds a handful of our
// descriptors, never the ones a capture or a message needs.
constexpr int kMaxVisitors = 4;
// After accept fails for want of descriptors or memory the waiting client stays
// queued and the socket stays readable: look again later instead of spinning.
constexpr int kAcceptPauseMs = 500;
// A local connect waits only when the listener's queue is full; it is retried.
constexpr int kConnectRetryMs = 10;

// The socket address of path; none when the path does not fit, since a cut
// path would name another file.
std::optional<sockaddr_un> AddressOf(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  sockaddr_un address{};
  if (native.isEmpty() || static_cast<size_t>(native.size()) >= sizeof address.sun_path)
    return std::nullopt;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, native.constData(), static_cast<size_t>(native.size()));
  return address;
}

const sockaddr* AsSockaddr(const sockaddr_un& address) {
  return reinterpret_cast<const sockaddr*>(&address);
}

int NewSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Closes the descriptor when the scope ends.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
  while (true) {
    pollfd entry{fd, events, 0};
    const qint64 left = deadline.remainingTime();  // -1: no deadline
    const int ready = ::poll(&entry, 1, left > INT_MAX ? INT_MAX : static_cast<int>(left));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// Somebody accepts connections on the socket at address. Only a refused
// connection proves the socket (or whatever file stands there) dead.
bool SomeoneListens(const sockaddr_un& address) {
  const ScopedFd probe(NewSocket());
  if (probe.get() < 0) return true;
  if (::connect(probe.get(), AsSockaddr(address), sizeof address) == 0) return true;
  return errno != ECONNREFUSED && errno != ENOENT;
}

// The peer of a local connection runs as this user.
bool PeerIsUs(int fd) {
  struct ucred cred {};
  socklen_t size = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == ::geteuid();
}

// One accepted connection, from accept to hang-up: it reads the request, answers
// it and closes, or closes without a word on anything else.
class Visitor : public QObject {
 public:
  Visitor(int fd, std::function<void()> onRequest, QObject* parent)
      : QObject(parent),
        fd_(fd),
        reader_(fd, QSocketNotifier::Read),
        writer_(fd, QSocketNotifier::Write),
        onRequest_(std::move(onRequest)) {
    writer_.setEnabled(false);
    connect(&reader_, &QSocketNotifier::activated, this, &Visitor::Read);
    connect(&writer_, &QSocketNotifier::activated, this, &Visitor::Write);
    QTimer::singleShot(kServeMs, this, &Visitor::Finish);
  }
  ~Visitor() override { Close(); }

 private:
  void Read() {
    // Never more than one byte past the request: a longer message is not it.
    char bytes[16];
    const auto wanted = static_cast<size_t>(kRequest.size() + 1 - received_.size());
    const ssize_t got = ::recv(fd_, bytes, wanted, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (got <= 0) {  // gone or failed before the request was complete
      Finish();
      return;
    }
    received_.append(bytes, got);
    if (!kRequest.startsWith(received_)) {
      Finish();
      return;
    }
    if (received_ != kRequest) return;  // the rest is still on its way
    reader_.setEnabled(false);
    unsent_ = kAnswer;
    Write();
    // Last: a handler that runs an event loop finds this connection settled.
    const auto onRequest = onRequest_;
    onRequest();
  }

  void Write() {
    while (!unsent_.isEmpty()) {
      // A client gone before the answer must not end this process with SIGPIPE.
      const ssize_t sent = ::send(fd_, unsent_.constData(), static_cast<size_t>(unsent_.size()),
                                  MSG_NOSIGNAL | MSG_DONTWAIT);
      if (sent > 0) {
        unsent_.remove(0, sent);
      } else if (sent < 0 && errno == EINTR) {
        continue;
      } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        writer_.setEnabled(true);  // the rest when there is room, within the time
        return;
      } else {
        break;  // the client is gone: nothing left to tell it
      }
    }
    Finish();
  }

  void Close() {
    if (fd_ < 0) return;
    reader_.setEnabled(false);
    writer_.setEnabled(false);
    ::close(fd_);
    fd_ = -1;
  }

  void Finish() {
    Close();
    deleteLater();
  }

  int fd_;
  QSocketNotifier reader_;
  QSocketNotifier writer_;
  QByteArray received_;
  QByteArray unsent_;
  std::function<void()> onRequest_;
};

}  // namespace

QString ShowChannelFolder() { return LockFileInstance::PrivateFolder(); }

QString ShowChannelPath(const QString& appDir) {
  const QString folder = ShowChannelFolder();
  if (folder.isEmpty()) return {};
  return folder + QStringLiteral("/tessaloro-") + LockFileInstance::FolderKey(appDir) +
         QStringLiteral(".show");
}

bool RequestShow(const QString& appDir, int timeoutMs) {
  const auto address = AddressOf(ShowChannelPath(appDir));
  if (!address) return false;
  const QDeadlineTimer deadline(timeoutMs);
  const ScopedFd fd(NewSocket());
  if (fd.get() < 0) return false;
  while (::connect(fd.get(), AsSockaddr(*address), sizeof *address) != 0) {
    if (errno != EAGAIN || deadline.hasExpired()) return false;
    ::poll(nullptr, 0, kConnectRetryMs);
  }

  qsizetype sent = 0;
  while (sent < kRequest.size()) {
    if (!WaitFor(fd.get(), POLLOUT, deadline)) return false;
    const ssize_t n = ::send(fd.get(), kRequest.constData() + sent,
                             static_cast<size_t>(kRequest.size() - sent), MSG_NOSIGNAL);
    if (n > 0)
      sent += n;
    else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      return false;
  }

  QByteArray answer;
  while (answer.size() < kAnswer.size()) {
    if (!WaitFor(fd.get(), POLLIN, deadline)) break;
    char bytes[8];
    const ssize_t n =
        ::recv(fd.get(), bytes, static_cast<size_t>(kAnswer.size() - answer.size()), 0);
    if (n > 0)
      answer.append(bytes, n);
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      break;
  }
  return answer == kAnswer;
}

ShowChannel::ShowChannel(QObject* parent) : QObject(parent) {}

ShowChannel::~ShowChannel() { Close(); }

bool ShowChannel::Listen(const QString& appDir) {
  if (fd_ >= 0) return false;
  const QString path = ShowChannelPath(appDir);
  if (path.isEmpty()) return false;
  const auto address = AddressOf(path);
  if (!address) {
    qCWarning(lcPlatform) << "show channel not open:" << path << "is too long for a socket";
    return false;
  }
  const QByteArray native = QFile::encodeName(path);
  ScopedFd fd(NewSocket());
  const auto fail = [&path](const char* step) {
    qCWarning(lcPlatform) << "show channel not open:" << path << step << std::strerror(errno);
    return false;
  };
  if (fd.get() < 0) return fail("socket");
  if (::bind(fd.get(), AsSockaddr(*address), sizeof *address) != 0) {
    if (errno != EADDRINUSE) return fail("bind");
    if (SomeoneListens(*address)) {
      qCWarning(lcPlatform) << "show channel not open:" << path << "another instance listens";
      return false;
    }
    // Nobody answers on it: the socket of an instance that died.
    ::unlink(native.constData());
    if (::bind(fd.get(), AsSockaddr(*address), sizeof *address) != 0) return fail("bind");
  }
  // Only the user may connect, on top of the private folder; set before anyone can.
  struct stat st {};
  if (::chmod(native.constData(), 0600) != 0 || ::stat(native.constData(), &st) != 0) {
    const int error = errno;
    ::unlink(native.constData());
    errno = error;
    return fail("chmod");
  }
  if (::listen(fd.get(), SOMAXCONN) != 0) {
    const int error = errno;
    ::unlink(native.constData());
    errno = error;
    return fail("listen");
  }
  fd_ = fd.release();
  path_ = path;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  listener_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
  connect(listener_.get(), &QSocketNotifier::activated, this, &ShowChannel::Accept);
  return true;
}

QString ShowChannel::Path() const { return path_; }

void ShowChannel::Accept() {
  while (true) {
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        qCWarning(lcPlatform) << "show channel: accept failed:" << std::strerror(errno);
        listener_->setEnabled(false);
        QTimer::singleShot(kAcceptPauseMs, this, [this] {
          if (listener_) listener_->setEnabled(true);
        });
      }
      return;
    }
    if (!PeerIsUs(fd) || visitors_ >= kMaxVisitors) {
      ::close(fd);
      continue;
    }
    auto* visitor = new Visitor(fd, [this] { emit ShowRequested(); }, this);
    ++visitors_;
    connect(visitor, &QObject::destroyed, this, [this] { --visitors_; });
  }
}

void ShowChannel::Close() {
  if (fd_ < 0) return;
  listener_.reset();
  ::close(fd_);
  fd_ = -1;
  // Removed only while it is still the socket made here: never another's.
  const QByteArray native = QFile::encodeName(path_);
  struct stat st {};
  if (::lstat(native.constData(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_)
    ::unlink(native.constData());
  path_.clear();
}

}  // namespace tess
