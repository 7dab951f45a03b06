// The D-Bus session bus the program uses: the address it was given, else the
// user's bus when its socket is there, else none, so that the D-Bus library
// never starts a bus of its own that would outlive the program.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "app/SessionBus.h"

using namespace tess;

namespace {

// A listening socket at path, closed with the object.
struct SocketFile {
  int fd = -1;
  ~SocketFile() {
    if (fd >= 0) ::close(fd);
  }
  bool Listen(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (name.size() >= static_cast<qsizetype>(sizeof addr.sun_path)) return false;
    std::memcpy(addr.sun_path, name.constData(), static_cast<size_t>(name.size()));
    fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    return fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
           ::listen(fd, 1) == 0;
  }
};

}  // namespace

class TestSessionBus : public QObject {
  Q_OBJECT

 private slots:
  void address_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("bus");  // what <runtime dir>/bus is: "socket", "file" or nothing
    QTest::addColumn<bool>("runtimeDir");
    QTest::addColumn<QByteArray>("expected");  // "@" stands for the runtime dir, escaped
    QTest::newRow("given, with the user's bus there") << QByteArray("unix:path=/elsewhere") << "socket" << true
                                                      << QByteArray("unix:path=/elsewhere");
    QTest::newRow("the user's bus") << QByteArray() << "socket" << true << QByteArray("unix:path=@/bus");
    QTest::newRow("no bus socket") << QByteArray() << "" << true << QByteArray("disabled:");
    QTest::newRow("a file, not a socket") << QByteArray() << "file" << true << QByteArray("disabled:");
    QTest::newRow("no runtime folder") << QByteArray() << "" << false << QByteArray("disabled:");
  }

  void address() {
    QFETCH(QByteArray, given);
    QFETCH(QString, bus);
    QFETCH(bool, runtimeDir);
    QFETCH(QByteArray, expected);
    // A space and a comma in the folder's name, which an address must escape.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/tessaloro run,XXXXXX"));
    QVERIFY(tmp.isValid());
    const QString busPath = tmp.filePath(QStringLiteral("bus"));
    SocketFile socket;
    if (bus == QLatin1String("socket")) QVERIFY2(socket.Listen(busPath), strerror(errno));
    if (bus == QLatin1String("file")) {
      QFile file(busPath);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    expected.replace("@", QFile::encodeName(tmp.path()).replace(" ", "%20").replace(",", "%2C"));
    QCOMPARE(SessionBusAddress(given, runtimeDir ? tmp.path() : QString()), expected);
  }
};

QTEST_GUILESS_MAIN(TestSessionBus)
#include "test_sessionbus.moc"
