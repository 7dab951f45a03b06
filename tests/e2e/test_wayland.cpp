// A Wayland session: Weston with its X11 back end inside a private Xvfb, and
// XWayland. The real program runs as it does in such a session (WAYLAND_DISPLAY
// and DISPLAY both set, so it goes through XWayland by itself), and a native
// Wayland program (wl-copy) copies texts. Every one of them must reach the
// history, also those for which the compositor's bridge keeps the same X owner.
// Skips, saying why, when the machine cannot run the compositor.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>
#include <sys/prctl.h>

#include "e2e/Desktop.h"

using tess::e2e::Desktop;

namespace {

constexpr int kStartMs = 20000;
constexpr int kCaptureMs = 8000;   // a tick comes every 1.5 s; room for a loaded machine
constexpr int kToolMs = 5000;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Weston, its Xvfb and XWayland, with a private runtime folder; clients get
// environment(). Everything started is ended by pid, in reverse order.
class WaylandSession {
 public:
  ~WaylandSession() {
    while (!processes_.empty()) {
      Desktop::terminate(processes_.back().get(), 3000);
      processes_.pop_back();
    }
  }

  // Empty when the session is up; otherwise why it is not.
  QString start() {
    for (const char* tool : {"Xvfb", "weston", "Xwayland", "wl-copy", "wl-paste", "xclip"}) {
      if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
        return QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(tool);
    }
    if (!runtime_.isValid()) return QStringLiteral("no temporary folder");
    for (const char* sub : {"config", "cache", "data"}) QDir(runtime_.path()).mkpath(QLatin1String(sub));

    // The host display, numbered by Xvfb itself, which avoids races with other tests.
    QProcess* xvfb = spawn(QStringLiteral("Xvfb"),
                           {QStringLiteral("-displayfd"), QStringLiteral("1"),
                            QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp")},
                           baseEnvironment(), QProcess::SeparateChannels);
    if (!xvfb) return QStringLiteral("Xvfb did not start");
    if (!Desktop::waitFor([&] { return xvfb->canReadLine(); }, kStartMs))
      return QStringLiteral("Xvfb gave no display number");
    const QString host = QLatin1Char(':') + QString::fromLatin1(xvfb->readLine().trimmed());

    // The Wayland socket and XWayland's display are known once Weston logs them.
    socket_ = QStringLiteral("tessaloro-wl-%1").arg(QCoreApplication::applicationPid());
    const QString log = runtime_.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("DISPLAY"), host);
    QProcess* weston = spawn(
        QStringLiteral("weston"),
        {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"),
         QStringLiteral("--xwayland"), QStringLiteral("--socket=") + socket_,
         QStringLiteral("--idle-time=0"), QStringLiteral("--width=1024"),
         QStringLiteral("--height=768"), QStringLiteral("--log=") + log},
        env, QProcess::MergedChannels);
    if (!weston) return QStringLiteral("weston did not start");
    static const QRegularExpression kListening(QStringLiteral("xserver listening on display (:\\d+)"));
    QRegularExpressionMatch match;
    Desktop::waitFor(
        [&] {
          match = kListening.match(QString::fromUtf8(ReadAll(log)));
          return match.hasMatch() || weston->state() != QProcess::Running;
        },
        kStartMs);
    if (!match.hasMatch() || !QFileInfo::exists(runtime_.filePath(socket_))) {
      return QStringLiteral("weston did not come up with XWayland; its log ends:\n%1")
          .arg(QString::fromUtf8(ReadAll(log).right(1500)));
    }
    xwayland_ = match.captured(1);
    log_ = log;
    return {};
  }

  // What a program of the session sees: both displays, the private runtime folder.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = baseEnvironment();
    env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
    env.insert(QStringLiteral("DISPLAY"), xwayland_);
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    return env;
  }

  QProcess* spawn(const QString& program, const QStringList& args,
                  const QProcessEnvironment& env, QProcess::ProcessChannelMode mode) {
    auto process = std::make_unique<QProcess>();
    // A test killed on its timeout must not leave the session behind.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(mode);
    if (mode == QProcess::MergedChannels) process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, args);
    if (!process->waitForStarted(kToolMs)) return nullptr;
    processes_.push_back(std::move(process));
    return processes_.back().get();
  }

  QString westonLog() const { return QString::fromUtf8(ReadAll(log_).right(2000)); }

  // XWayland starts with the first X program; Weston's bridge passes the clipboard
  // across only from the moment its window manager is up.
  bool waitForBridge() const {
    return Desktop::waitFor([&] { return ReadAll(log_).contains("created wm"); }, kStartMs);
  }

 private:
  QProcessEnvironment baseEnvironment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY",
                             "SESSION_MANAGER", "XDG_SESSION_TYPE"})
      env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), runtime_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), runtime_.filePath(QStringLiteral("data")));
    return env;
  }

  // 0700, as a runtime folder must be.
  QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/tessaloro-wayland-XXXXXX")};
  QString socket_;
  QString xwayland_;
  QString log_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace

class WaylandTest : public QObject {
  Q_OBJECT

  WaylandSession session_;
  QTemporaryDir appDir_{QDir::tempPath() + QStringLiteral("/tessaloro-e2e-XXXXXX")};
  QProcess* app_ = nullptr;

  QString slot(int n) const { return appDir_.filePath(QStringLiteral("Dati/Testo %1.tox").arg(n)); }

  // Runs a tool of the session to its end; its exit code, -1 when it hung.
  int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess process;
    process.setProcessEnvironment(session_.environment());
    process.start(program, args);
    if (!process.waitForFinished(kToolMs)) {
      process.kill();
      process.waitForFinished(kToolMs);
      return -1;
    }
    if (out) *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }

 private slots:
  void initTestCase() {
    const QString why = session_.start();
    if (!why.isEmpty()) QSKIP(qPrintable(QStringLiteral("no Wayland session: ") + why));

    const QString binary = qEnvironmentVariable("TESSALORO_BINARY");
    QVERIFY2(QFileInfo::exists(binary), "TESSALORO_BINARY does not name the program");
    QVERIFY(appDir_.isValid());
    QVERIFY(QFile::copy(binary, appDir_.filePath(QStringLiteral("tessaloro"))));
    QFile::setPermissions(appDir_.filePath(QStringLiteral("tessaloro")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    app_ = session_.spawn(appDir_.filePath(QStringLiteral("tessaloro")), {},
                          session_.environment(), QProcess::ForwardedChannels);
    QVERIFY2(app_, "the program did not start");
    QVERIFY2(Desktop::waitFor([&] { return QFileInfo::exists(slot(30)); }, kStartMs),
             "start-up on XWayland did not prepare the slot files");
    QVERIFY2(session_.waitForBridge(), qPrintable(session_.westonLog()));
  }

  void everyWaylandCopyIsCaptured() {
    // Weston's bridge often drops the first copy of its session (the README says
    // so): copy until one gets through; from then on every copy must.
    bool through = false;
    for (int attempt = 1; attempt <= 4 && !through; ++attempt) {
      const QString text = QStringLiteral("primo passaggio %1").arg(attempt);
      QVERIFY(session_.spawn(QStringLiteral("wl-copy"),
                             {QStringLiteral("--foreground"), QStringLiteral("--"), text},
                             session_.environment(), QProcess::MergedChannels));
      through = Desktop::waitFor([&] { return ReadAll(slot(1)) == text.toUtf8() + "\r\n"; },
                                 kCaptureMs);
    }
    QVERIFY2(through, qPrintable(QStringLiteral("no Wayland copy reached the program; "
                                                "the compositor's log ends:\n") +
                                 session_.westonLog()));

    QStringList missed;
    for (int n = 1; n <= 10; ++n) {
      const QString text = QStringLiteral("copiato su Wayland %1").arg(n);
      // --foreground: the owner stays our child, to be ended by its pid.
      QProcess* owner = session_.spawn(QStringLiteral("wl-copy"),
                                       {QStringLiteral("--foreground"), QStringLiteral("--"), text},
                                       session_.environment(), QProcess::MergedChannels);
      QVERIFY2(owner, "wl-copy did not start");
      const QByteArray stored = text.toUtf8() + "\r\n";
      if (!Desktop::waitFor([&] { return ReadAll(slot(1)) == stored; }, kCaptureMs)) {
        missed << text;
        qWarning("not captured: %s; the compositor's log ends:\n%s", qPrintable(text),
                 qPrintable(session_.westonLog()));
      }
      QVERIFY2(app_->state() == QProcess::Running, qPrintable(session_.westonLog()));
    }
    QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("not captured: ") + missed.join(", ")));
    // Newest first, each once.
    for (int row = 1; row <= 10; ++row) {
      QCOMPARE(ReadAll(slot(row)),
               QStringLiteral("copiato su Wayland %1\r\n").arg(11 - row).toUtf8());
    }
  }

  // The way back, as a recalled entry takes it: a text an X program on XWayland
  // owns is what a Wayland program pastes.
  void xwaylandOwnerReachesWlPaste() {
    QProcess* owner = session_.spawn(
        QStringLiteral("xclip"),
        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
         QStringLiteral("-i")},
        session_.environment(), QProcess::SeparateChannels);
    QVERIFY(owner);
    owner->write("da XWayland à Wayland");
    owner->closeWriteChannel();
    QByteArray pasted;
    QVERIFY2(Desktop::waitFor(
                 [&] {
                   return run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")},
                              &pasted) == 0 &&
                          pasted == "da XWayland à Wayland";
                 },
                 kCaptureMs),
             pasted.constData());
    // And the program, on XWayland too, captures it as any other copy.
    QVERIFY(Desktop::waitFor(
        [&] { return ReadAll(slot(1)) == "da XWayland à Wayland\r\n"; }, kCaptureMs));
  }

  void cleanupTestCase() {
    if (app_) {
      app_->terminate();
      QVERIFY2(app_->waitForFinished(10000), "SIGTERM did not end the program");
      QCOMPARE(app_->exitCode(), 0);
    }
  }
};

QTEST_GUILESS_MAIN(WaylandTest)
#include "test_wayland.moc"
