// The --show channel between two processes: the one request reaches the instance
// of the same application folder and only that one; everything else is dropped;
// the socket lives only in a folder private to the user.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/ShowChannel.h"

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

// A socket file nobody listens on, as an instance that was killed leaves it.
bool MakeStaleSocket(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray native = QFile::encodeName(path);
  qstrncpy(address.sun_path, native.constData(), sizeof address.sun_path);
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound && QFileInfo::exists(path);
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

  void anythingElseIsDropped_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("silent client") << QByteArray();
    QTest::newRow("request cut short") << QByteArray("show");
    QTest::newRow("other letter case") << QByteArray("SHOW\n");
    QTest::newRow("request with more behind") << QByteArray("show\nquit\n");
    QTest::newRow("other command") << QByteArray("quit\n");
    QTest::newRow("flood") << QByteArray(1 << 20, 's');
  }

  void anythingElseIsDropped() {
    QFETCH(QByteArray, message);
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QSignalSpy shown(&channel, &ShowChannel::ShowRequested);

    QLocalSocket client;
    client.connectToServer(channel.Path());
    QVERIFY(client.waitForConnected(kAnswerMs));
    client.write(message);
    // The channel hangs up without a word (a silent or unfinished client when
    // its time is up).
    QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, 5000);
    QCOMPARE(client.readAll(), QByteArray());
    QCOMPARE(shown.count(), 0);

    // The channel still serves the real request afterwards.
    Requester request(appDir_.path());
    QTRY_VERIFY_WITH_TIMEOUT(request.finished(), kAnswerMs);
    QVERIFY(request.result());
    QCOMPARE(shown.count(), 1);
  }

  void socketOfADeadInstanceIsReplaced() {
    const QString path = ShowChannelPath(appDir_.path());
    QVERIFY(MakeStaleSocket(path));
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

  void socketLivesInAPrivateFolder() {
    ShowChannel channel;
    QVERIFY(channel.Listen(appDir_.path()));
    QCOMPARE(QFileInfo(channel.Path()).absolutePath(), runtime_.path());
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(channel.Path()).constData(), &st), 0);
    QVERIFY(S_ISSOCK(st.st_mode));
    QCOMPARE(st.st_mode & 077, 0u);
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

    const QString folder = ShowChannelFolder();
    ShowChannel server;
    const bool listening = server.Listen(appDir_.path());
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    if (savedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", savedTmp);

    QCOMPARE(listening, channel);
    if (channel) {
      QCOMPARE(folder, own);
      QCOMPARE(QFileInfo(own).permissions() & 0x0077, QFileDevice::Permissions());
    } else {
      QCOMPARE(folder, QString());
    }
  }
};

QTEST_GUILESS_MAIN(TestShowChannel)
#include "test_showchannel.moc"
