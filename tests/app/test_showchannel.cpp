// The --show channel between two processes: the one request reaches the instance
// of the same application folder and only that one; everything else is dropped;
// the socket lives only in a folder private to the user.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/ShowChannel.h"
#include "platform/LockFileInstance.h"

using namespace tess;

namespace {

constexpr int kAnswerMs = 5000;

// RequestShow blocks; the listener needs this thread's event loop to answer.
class Requester {
 public:
  explicit Requester(const QString& appDir)
      : thread_(QThread::create([this, appDir] { result_ = RequestShow(appDir, kAnswerMs); })) {
    thread_->start();
  }
  ~Requester() { thread_->wait(); }
  bool finished() const { return thread_->isFinished(); }
  bool result() const { return result_; }

 private:
  std::atomic<bool> result_{false};
  std::unique_ptr<QThread> thread_;
};

sockaddr_un AddressOf(const QString& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path);
  return address;
}

// A socket file nobody listens on, as an instance that was killed leaves it.
bool MakeStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const sockaddr_un address = AddressOf(path);
  const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound && QFileInfo::exists(path);
}

// A client that sends whatever it is told, in pieces, and can hang up at any
// point: what RequestShow never does.
class RawClient {
 public:
  explicit RawClient(const QString& path)
      : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    const sockaddr_un address = AddressOf(path);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  ~RawClient() { HangUp(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return connected_; }
  // Sends what the socket takes now; a flood is cut where the buffer is full.
  void Send(const QByteArray& bytes) {
    if (!bytes.isEmpty())
      static_cast<void>(::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()),
                               MSG_NOSIGNAL | MSG_DONTWAIT));
  }
  void HangUp() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Takes in what has come; true once the channel has hung up.
  bool ChannelHungUp() {
    while (true) {
      char bytes[64];
      const ssize_t n = ::recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0) {
        received_.append(bytes, n);
        continue;
      }
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }
  QByteArray received() const { return received_; }

 private:
  int fd_;
  bool connected_ = false;
  QByteArray received_;
};

void PutPlanted(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Descriptors open in this process: what the channel holds shows up here.
qsizetype OpenDescriptors() {
  return QDir(QStringLiteral("/proc/self/fd"))
      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
      .size();
}

}  // namespace

class TestShowChannel : public QObject {
  Q_OBJECT

  QTemporaryDir runtime_;   // 0700, as a runtime folder is
  QTemporaryDir appDir_;

 private slots:
  void initTestCase() {
    QVERIFY(runtime_.isValid());
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
  }

  void requestShowsTheInstanceOfThatFolderOnly() {
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);

    {
      Requester request(appDir_.path());
      QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
      QVERIFY(request.result());
    }
    QCOMPARE(shown.count(), 1);

    // Another folder is another instance; the same folder by another path is not.
    QTemporaryDir other;
    QVERIFY(!RequestShow(other.path(), kAnswerMs));
    const QString link = runtime_.filePath(QStringLiteral("link-to-app"));
    QVERIFY(QFile::link(appDir_.path(), link));
    {
      Requester request(link + QStringLiteral("/"));
      QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
      QVERIFY(request.result());
    }
    QCOMPARE(shown.count(), 2);
  }

  void nothingListensNoAnswer() { QVERIFY(!RequestShow(appDir_.path(), 1000)); }

  void connectionIsAnsweredOrDropped_data() {
    QTest::addColumn<QByteArrayList>("pieces");   // sent one by one, the channel reading between
    QTest::addColumn<bool>("hangUp");             // the client leaves right after sending
    QTest::addColumn<bool>("served");
    QTest::newRow("request at once") << QByteArrayList{"show\n"} << false << true;
    QTest::newRow("request in pieces") << QByteArrayList{"sh", "ow", "\n"} << false << true;
    QTest::newRow("request byte by byte") << QByteArrayList{"s", "h", "o", "w", "\n"} << false << true;
    QTest::newRow("request, client gone before the answer") << QByteArrayList{"show\n"} << true << true;
    QTest::newRow("silent client") << QByteArrayList{} << false << false;
    QTest::newRow("request cut short") << QByteArrayList{"show"} << false << false;
    QTest::newRow("other letter case") << QByteArrayList{"SHOW\n"} << false << false;
    QTest::newRow("request with more behind") << QByteArrayList{"show\nquit\n"} << false << false;
    QTest::newRow("other command") << QByteArrayList{"quit\n"} << false << false;
    QTest::newRow("flood") << QByteArrayList{QByteArray(1 << 20, 's')} << false << false;
    QTest::newRow("silent, then gone") << QByteArrayList{} << true << false;
    QTest::newRow("cut short, then gone") << QByteArrayList{"sh", "o"} << true << false;
  }

  void connectionIsAnsweredOrDropped() {
    QFETCH(QByteArrayList, pieces);
    QFETCH(bool, hangUp);
    QFETCH(bool, served);
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);
    const qsizetype idle = OpenDescriptors();

    {
      RawClient client(channel.Path());
      QVERIFY(client.connected());
      for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) QTest::qWait(30);
        client.Send(pieces[i]);
      }
      if (hangUp) {
        client.HangUp();  // before the channel has even read the last piece
      } else {
        // The answer, or nothing at all: a silent or unfinished client is hung up
        // on when its time is up.
        QTRY_VERIFY_WITH_TIMEOUT(client.ChannelHungUp(), 5000);
        QCOMPARE(client.received(), served ? QByteArray("ok\n") : QByteArray());
      }
      // Nothing of the finished connection stays open in the channel.
      QTRY_COMPARE_WITH_TIMEOUT(OpenDescriptors(), idle + (hangUp ? 0 : 1), 5000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), served ? 1 : 0, kAnswerMs);

    // The channel still serves the real request afterwards.
    Requester request(appDir_.path());
    QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
    QVERIFY(request.result());
    QCOMPARE(shown.count(), served ? 2 : 1);
  }

  void socketOfADeadInstanceIsReplaced_data() {
    QTest::addColumn<bool>("socket");   // else a plain file stands in the way
    QTest::newRow("socket nobody listens on") << true;
    QTest::newRow("plain file") << false;
  }

  void socketOfADeadInstanceIsReplaced() {
    QFETCH(bool, socket);
    const QString path = ShowChannelPath(appDir_.path());
    if (socket) {
      QVERIFY(MakeStaleSocket(path));
    } else {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(!RequestShow(appDir_.path(), 1000));

    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QCOMPARE(channel.Path(), path);
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);
    Requester request(appDir_.path());
    QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
    QVERIFY(request.result());
    QCOMPARE(shown.count(), 1);
  }

  void socketOfALiveInstanceIsKept() {
    auto first = std::make_unique<ShowChannel>();
    QVERIFY(first->Listen(appDir_.path()));
    const QString path = first->Path();
    QSignalSpy shown(first.get(), &ShowChannel::ShowRequested);
    {
      ShowChannel second;
      QVERIFY(!second.Listen(appDir_.path()));
      QCOMPARE(second.Path(), QString());
    }  // and closing the one that failed leaves the live socket alone

    Requester request(appDir_.path());
    QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
    QVERIFY(request.result());
    QCOMPARE(shown.count(), 1);

    first.reset();
    QVERIFY(!QFileInfo::exists(path));
  }

  void socketLivesInAPrivateFolder() {
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QCOMPARE(QFileInfo(channel.Path()).absolutePath(), runtime_.path());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(channel.Path()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0u);

    // A program started from here (the editor) inherits no socket of the channel.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& entry : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      if (!entry.symLinkTarget().contains(QLatin1String("socket:"))) continue;
      const int flags = ::fcntl(entry.fileName().toInt(), F_GETFD);
      QVERIFY2(flags >= 0 && (flags & FD_CLOEXEC), qPrintable(entry.fileName()));
    }
  }

  void socketPathAtTheLimit_data() {
    QTest::addColumn<int>("length");   // of the socket's path, in bytes
    QTest::addColumn<bool>("channel");
    const int room = sizeof(sockaddr_un::sun_path);
    QTest::newRow("longest that fits") << room - 1 << true;
    QTest::newRow("one byte too long") << room << false;
    QTest::newRow("far too long") << room + 40 << false;
  }

  void socketPathAtTheLimit() {
    QFETCH(int, length);
    QFETCH(bool, channel);
    QTemporaryDir parent(runtime_.filePath(QStringLiteral("XXXXXX")));
    QVERIFY(parent.isValid());
    const qsizetype tail = ShowChannelPath(appDir_.path()).size() - runtime_.path().size();
    const QString folder = parent.filePath(QString(length - tail - parent.path().size() - 1, u'd'));
    QCOMPARE(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    const auto restore = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    QCOMPARE(QFile::encodeName(ShowChannelPath(appDir_.path())).size(), length);

    ShowChannel server;
    QCOMPARE(server.Listen(appDir_.path()), channel);
    {
      Requester request(appDir_.path());
      QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
      QCOMPARE(request.result(), channel);
    }
    if (!channel) {
      // Nothing was made at a shortened path either.
      const auto all = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
      QCOMPARE(QDir(folder).entryList(all), QStringList());
      QCOMPARE(QDir(parent.path()).entryList(all), QStringList{QFileInfo(folder).fileName()});
    }
  }

  void peerOfAnotherUserIsDropped() {
    if (::geteuid() != 0) QSKIP("only root can connect as another user");
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);
    // Open the way to the socket for the other user, so only the peer check stands.
    const QByteArray folder = QFile::encodeName(runtime_.path());
    const QByteArray socket = QFile::encodeName(channel.Path());
    QCOMPARE(::chmod(folder.constData(), 0711), 0);
    const auto restore = qScopeGuard([&] { ::chmod(folder.constData(), 0700); });
    QCOMPARE(::chmod(socket.constData(), 0666), 0);
    const sockaddr_un address = AddressOf(channel.Path());

    enum Outcome { Dropped, Answered, NoAnswer, NotOtherUser, NoConnection };
    const pid_t child = ::fork();
    if (child == 0) {  // only system calls from here
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(NotOtherUser);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        ::_exit(NoConnection);
      const timeval wait{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      static_cast<void>(::send(fd, "show\n", 5, MSG_NOSIGNAL));
      char answer[8];
      const ssize_t n = ::recv(fd, answer, sizeof answer, 0);
      ::_exit(n > 0 ? Answered : n == 0 || errno == ECONNRESET ? Dropped : NoAnswer);
    }
    QVERIFY(child > 0);
    int status = 0;
    bool ended = false;
    const auto reap = [&] { return ended || (ended = ::waitpid(child, &status, WNOHANG) == child); };
    QTRY_VERIFY_WITH_TIMEOUT(reap(), 10000);
    QVERIFY(WIFEXITED(status));
    if (WEXITSTATUS(status) == NotOtherUser) QSKIP("cannot act as another user here");
    QCOMPARE(WEXITSTATUS(status), int(Dropped));
    QCOMPARE(shown.count(), 0);
  }

  void runningOutOfDescriptorsOnlyDelays() {
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);
    RawClient client(channel.Path());
    QVERIFY(client.connected());
    client.Send("show\n");

    // No descriptor is left for accepting the waiting client.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &none), 0);
    const auto restore = qScopeGuard([&] { ::setrlimit(RLIMIT_NOFILE, &saved); });
    QTest::qWait(300);
    QCOMPARE(shown.count(), 0);

    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    QTRY_COMPARE_WITH_TIMEOUT(shown.count(), 1, kAnswerMs);
    QTRY_VERIFY_WITH_TIMEOUT(client.ChannelHungUp(), kAnswerMs);
    QCOMPARE(client.received(), QByteArray("ok\n"));
  }

  // Idle connections by the hundred: the channel keeps a few open, hangs up on
  // the rest at once and on the few soon after; then it serves again.
  void floodHoldsFewDescriptors() {
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);
    const qsizetype idle = OpenDescriptors();
    constexpr int kFlood = 300;
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < kFlood; ++i) {
      flood.push_back(std::make_unique<RawClient>(channel.Path()));
      QVERIFY(flood.back()->connected());
    }
    const auto hungUp = [&] {
      return std::count_if(flood.begin(), flood.end(), [](const auto& c) { return c->ChannelHungUp(); });
    };
    // All accepted, most refused: only a handful stay open in the channel.
    QTRY_VERIFY_WITH_TIMEOUT(hungUp() >= kFlood - 8, 2000);
    QVERIFY2(OpenDescriptors() <= idle + kFlood + 8, qPrintable(QString::number(OpenDescriptors() - idle - kFlood)));
    // The few that stay are silent: their time runs out.
    QTRY_COMPARE_WITH_TIMEOUT(hungUp(), qsizetype{kFlood}, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(OpenDescriptors(), idle + kFlood, 3000);
    flood.clear();

    Requester request(appDir_.path());
    QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
    QVERIFY(request.result());
    QCOMPARE(shown.count(), 1);
  }

  void runtimeFolderThatIsNotPrivate_data() {
    QTest::addColumn<QString>("runtimeKind");   // what XDG_RUNTIME_DIR names
    QTest::addColumn<QString>("ownKind");       // what stands at <tmp>/tessaloro-<uid> before
    QTest::addColumn<bool>("channel");          // a channel can be opened
    QTest::newRow("unset, own folder made") << "unset" << "none" << true;
    QTest::newRow("open to all, own folder made") << "0777" << "none" << true;
    QTest::newRow("a link, own folder made") << "link" << "none" << true;
    QTest::newRow("own folder open to others") << "unset" << "0755" << false;
    QTest::newRow("own folder is a link") << "unset" << "link" << false;
  }

  void runtimeFolderThatIsNotPrivate() {
    QFETCH(QString, runtimeKind);
    QFETCH(QString, ownKind);
    QFETCH(bool, channel);

    QTemporaryDir tmp;   // stands in for /tmp
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    const QString runtime = tmp.filePath(QStringLiteral("runtime"));
    QVERIFY(QDir().mkpath(runtime));
    const QString own = tmp.filePath(QStringLiteral("tessaloro-%1").arg(::geteuid()));
    if (runtimeKind == QLatin1String("unset")) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else if (runtimeKind == QLatin1String("0777")) {
      QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    } else {
      QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
      QVERIFY(QFile::link(runtime, runtime + QStringLiteral("-link")));
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime + QStringLiteral("-link")));
    }
    if (ownKind == QLatin1String("0755")) {
      QCOMPARE(::mkdir(QFile::encodeName(own).constData(), 0755), 0);
      QCOMPARE(::chmod(QFile::encodeName(own).constData(), 0755), 0);
    } else if (ownKind == QLatin1String("link")) {
      QVERIFY(QFile::link(runtime, own));
    }

    // Locks planted where others can write: in the shared temporary folder,
    // and in the per-user folder when that is not ours alone. A live process
    // (this one) holds them, as another user's would.
    const QString key = LockFileInstance::FolderKey(appDir_.path());
    const QByteArray planted = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
                               QCoreApplication::applicationName().toUtf8() + '\n' +
                               QSysInfo::machineHostName().toUtf8() + '\n';
    PutPlanted(tmp.filePath(QStringLiteral("tessaloro-%1.lock").arg(key)), planted);
    if (ownKind == QLatin1String("0755")) PutPlanted(own + QStringLiteral("/tessaloro-%1.lock").arg(key), planted);

    const QString folder = ShowChannelFolder();
    ShowChannel server;
    const bool listening = server.Listen(appDir_.path());
    const QString lockPath = LockFileInstance::LockPathFor(appDir_.path());
    LockFileInstance lock;
    const bool locked = lock.TryAcquire(appDir_.path());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTmp);

    QCOMPARE(listening, channel);
    // No lock another user can plant keeps the program from starting: the lock
    // lives beside the channel, or, with no private folder, there is none.
    QVERIFY(locked);
    if (channel) {
      QCOMPARE(folder, own);
      QCOMPARE(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());
      QCOMPARE(QFileInfo(lockPath).absolutePath(), own);
    } else {
      QCOMPARE(folder, QString());
      QCOMPARE(lockPath, QString());
    }
  }
};

QTEST_GUILESS_MAIN(TestShowChannel)
#include "test_showchannel.moc"
