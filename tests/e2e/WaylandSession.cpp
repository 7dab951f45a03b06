/*
 * Brings up one of four Wayland sessions in a private runtime folder: Weston drawing into its own
 * Xvfb, sway headless with or without XWayland, or KWin on a virtual output. Under root, the sway
 * and KWin sessions run as an unprivileged user. start() checks the tools, prepares folders and
 * user, starts the compositor, and learns its socket, X display and D-Bus address, partly from a
 * script the compositor runs once up. spawn() and run() then start tools inside that session as
 * the same user. processes_ keeps every spawned process until the destructor ends them in reverse
 * order and removes the folder.
 */
#include "e2e/WaylandSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include "e2e/Desktop.h"

namespace tess::e2e {

namespace {

// Bounds in milliseconds: kStartMs for a compositor and its displays to come up, kToolMs for a
// process to start, for useradd to finish and for a killed tool to end.
constexpr int kStartMs = 30000;
constexpr int kToolMs = 5000;
// The unprivileged user of the sessions that refuse root; made when missing.
const QString kUser = QStringLiteral("tessaloro-wl");

// Empty on any failure, so the children of a process already gone read as none.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The processes a process started, from the kernel's list.
QList<qint64> Children(qint64 pid) {
  // The file lists the main thread's children as pids separated by spaces, for example "412 415 ".
  // Splitting at ' ' gives 412, 415 and a trailing empty word, which fails the number check and is
  // skipped. Grandchildren are not listed.
  QList<qint64> children;
  const QByteArray list = ReadAll(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
  for (const QByteArray& word : list.split(' ')) {
    bool ok = false;
    const qint64 child = word.trimmed().toLongLong(&ok);
    if (ok) children << child;
  }
  return children;
}

}  // namespace

// Only exact matches count, so the table's order does not matter. An unknown name returns false
// and leaves kind as it was.
bool WaylandSession::KindFromName(const QString& name, Kind& kind) {
  static const std::pair<const char*, Kind> kNames[] = {{"weston", Kind::Weston},
                                                        {"sway-xwayland", Kind::SwayXwayland},
                                                        {"sway", Kind::Sway},
                                                        {"kwin", Kind::KWin}};
  for (const auto& [text, value] : kNames) {
    if (name == QLatin1String(text)) {
      kind = value;
      return true;
    }
  }
  return false;
}

// Ends the latest started process first. A running one has its direct children sent SIGTERM before
// Desktop::terminate sends it SIGTERM, then SIGKILL after 5 s. Weston's session thus ends weston
// before its host Xvfb.
WaylandSession::~WaylandSession() {
  while (!processes_.empty()) {
    QProcess* process = processes_.back().get();
    // A D-Bus session runner does not pass SIGTERM on: its compositor is ended first.
    if (process->state() == QProcess::Running) {
      for (const qint64 child : Children(process->processId())) ::kill(static_cast<pid_t>(child), SIGTERM);
    }
    Desktop::terminate(process, 5000);
    processes_.pop_back();
  }
  // What the compositor's own helpers remove on their way out may still be
  // going while the folder is emptied.
  for (int attempt = 0; attempt < 20 && !runtime_.remove(); ++attempt) QThread::msleep(100);
}

// Returns an empty string on success and the reason otherwise. A missing tool is reported before
// any folder, user or process is set up.
QString WaylandSession::start() {
  QStringList tools{QStringLiteral("wl-copy"), QStringLiteral("wl-paste")};
  switch (kind_) {
    case Kind::Weston:
      tools << QStringLiteral("Xvfb") << QStringLiteral("weston") << QStringLiteral("Xwayland") << QStringLiteral("xclip") << QStringLiteral("xdotool");
      break;
    case Kind::SwayXwayland:
      tools << QStringLiteral("Xwayland") << QStringLiteral("xdotool") << QStringLiteral("xclip");
      // SwayXwayland needs the X tools above as well as everything plain sway needs below.
      Q_FALLTHROUGH();
    case Kind::Sway:
      tools << QStringLiteral("sway") << QStringLiteral("swaybar") << QStringLiteral("dbus-run-session")
            << QStringLiteral("dbus-send") << QStringLiteral("setpriv") << QStringLiteral("wtype");
      break;
    case Kind::KWin:
      tools << QStringLiteral("kwin_wayland") << QStringLiteral("dbus-run-session") << QStringLiteral("Xwayland")
            << QStringLiteral("setpriv") << QStringLiteral("xdotool") << QStringLiteral("xclip");
      break;
  }
  for (const QString& tool : tools) {
    if (QStandardPaths::findExecutable(tool).isEmpty())
      return QStringLiteral("%1 is not installed (scripts/deps.sh installs it)").arg(tool);
  }
  if (!runtime_.isValid()) return QStringLiteral("no temporary folder");
  // Weston runs as the test's own user even under root, so only the other kinds may switch to the
  // unprivileged one.
  if (kind_ != Kind::Weston) {
    const QString why = userSetUp();
    if (!why.isEmpty()) return why;
  }
  // The subfolders exist before own() is called, so a user, when there is one, gets the runtime
  // folder and all three of them. Without a user, own() does nothing.
  for (const char* sub : {"config", "cache", "data"}) QDir(runtime_.path()).mkpath(QLatin1String(sub));
  own(runtime_.path());
  for (const char* sub : {"config", "cache", "data"}) own(runtime_.filePath(QLatin1String(sub)));
  log_ = runtime_.filePath(QStringLiteral("compositor.log"));
  switch (kind_) {
    case Kind::Weston:
      return startWeston();
    case Kind::SwayXwayland:
    case Kind::Sway:
      return startSway();
    case Kind::KWin:
      return startKWin();
  }
  // Reached only if kind_ holds a value outside the four cases above.
  return QStringLiteral("unknown session");
}

QString WaylandSession::userSetUp() {
  if (::geteuid() != 0) return {};  // not root: the compositors run as the test's own user
  // The account is made once per machine as a system user with no home and no login shell. Later
  // runs find it with getpwnam and skip useradd. baseEnvironment() gives it the runtime folder as
  // HOME.
  if (::getpwnam(kUser.toUtf8().constData()) == nullptr) {
    QProcess useradd;
    useradd.start(QStringLiteral("useradd"),
                  {QStringLiteral("--system"), QStringLiteral("--no-create-home"), QStringLiteral("--home-dir"),
                   QStringLiteral("/nonexistent"), QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                   kUser});
    if (!useradd.waitForFinished(kToolMs) || useradd.exitCode() != 0)
      return QStringLiteral("could not make the unprivileged user %1: %2")
          .arg(kUser, QString::fromLocal8Bit(useradd.readAllStandardError()));
  }
  // Looked up again, so the ids come from the account as it now exists, whether it was found or
  // just made.
  const passwd* entry = ::getpwnam(kUser.toUtf8().constData());
  if (entry == nullptr) return QStringLiteral("the user %1 is missing").arg(kUser);
  user_ = kUser;
  uid_ = QString::number(entry->pw_uid);
  gid_ = QString::number(entry->pw_gid);
  return {};
}

void WaylandSession::own(const QString& path) const {
  if (user_.isEmpty()) return;
  // A failed chown only warns, and start-up continues.
  if (::chown(QFile::encodeName(path).constData(), uid_.toUInt(), gid_.toUInt()) != 0)
    qWarning("could not give %s to %s", qPrintable(path), qPrintable(user_));
}

QString WaylandSession::makeFolder(const QString& name) const {
  const QString path = runtime_.filePath(name);
  QDir().mkpath(path);
  own(path);
  return path;
}

// Wraps the command in setpriv when a user is set. For example, sway -c cfg with ids 998 becomes
// setpriv --reuid=998 --regid=998 --clear-groups --pdeathsig TERM -- sway -c cfg. The kernel
// clears a death signal when the ids change, so setpriv sets it again.
void WaylandSession::asUser(QString& program, QStringList& args) const {
  if (user_.isEmpty()) return;
  args = QStringList{QStringLiteral("--reuid=") + uid_, QStringLiteral("--regid=") + gid_,
                     QStringLiteral("--clear-groups"), QStringLiteral("--pdeathsig"), QStringLiteral("TERM"),
                     QStringLiteral("--"), program} +
         args;
  program = QStringLiteral("setpriv");
}

// Strips every variable that could tie a child to an outer session, display or bus, then points
// locale and XDG folders at the runtime folder. The unprivileged user also gets that folder as
// HOME.
QProcessEnvironment WaylandSession::baseEnvironment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XAUTHORITY",
                           "SESSION_MANAGER", "XDG_SESSION_TYPE", "DBUS_SESSION_BUS_ADDRESS", "SWAYSOCK"})
    env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), runtime_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), runtime_.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), runtime_.filePath(QStringLiteral("data")));
  if (!user_.isEmpty()) {
    env.insert(QStringLiteral("HOME"), runtime_.path());
    env.insert(QStringLiteral("USER"), user_);
  }
  return env;
}

QProcessEnvironment WaylandSession::environment() const {
  QProcessEnvironment env = baseEnvironment();
  env.insert(QStringLiteral("WAYLAND_DISPLAY"), socket_);
  if (!xDisplay_.isEmpty()) env.insert(QStringLiteral("DISPLAY"), xDisplay_);
  if (!bus_.isEmpty()) env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_);
  env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
  // Inserted last, so each of its values wins over any set above.
  env.insert(extra_);
  return env;
}

QProcess* WaylandSession::spawn(const QString& program, const QStringList& args, QProcess::ProcessChannelMode mode,
                                const QString& outputFile) {
  return spawnWith(program, args, environment(), mode, outputFile);
}

QProcess* WaylandSession::spawnWith(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                                    QProcess::ProcessChannelMode mode, const QString& outputFile) {
  auto process = std::make_unique<QProcess>();
  // A test killed on its timeout must not leave the session behind.
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process->setProcessEnvironment(env);
  // With an output file, stdout and stderr both go to it. MergedChannels without a file sends both
  // to the null device. Any other mode keeps its pipes, which startWeston uses to read Xvfb's
  // display number.
  process->setProcessChannelMode(outputFile.isEmpty() ? mode : QProcess::MergedChannels);
  if (!outputFile.isEmpty()) {
    process->setStandardOutputFile(outputFile);
  } else if (mode == QProcess::MergedChannels) {
    process->setStandardOutputFile(QProcess::nullDevice());
  }
  QString command = program;
  QStringList arguments = args;
  asUser(command, arguments);
  process->start(command, arguments);
  // On failure the unique_ptr frees the process and nullptr is returned. On success, processes_
  // owns it until the destructor.
  if (!process->waitForStarted(kToolMs)) return nullptr;
  processes_.push_back(std::move(process));
  return processes_.back().get();
}

int WaylandSession::run(const QString& program, const QStringList& args, const QByteArray& input, QByteArray* out,
                        int timeoutMs) {
  QProcess process;
  process.setProcessEnvironment(environment());
  QString command = program;
  QStringList arguments = args;
  asUser(command, arguments);
  process.start(command, arguments);
  if (!process.waitForStarted(kToolMs)) return -1;
  // The input is queued before standard input is closed, and the channel closes once all queued
  // input has been written, so the tool gets its text and then EOF.
  if (!input.isEmpty()) process.write(input);
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(kToolMs);
    return -1;
  }
  if (out) *out = process.readAllStandardOutput();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Only the last 2000 bytes, enough to end an error message.
QString WaylandSession::log() const { return QString::fromUtf8(ReadAll(log_).right(2000)); }

// The compositors start this once they are up; it says which X display they
// give their programs (none for a session without XWayland), and their D-Bus
// session.
static QString ReportScript(const QTemporaryDir& runtime) {
  const QString path = runtime.filePath(QStringLiteral("report-display.sh"));
  QFile script(path);
  if (script.open(QIODevice::WriteOnly)) {
    // bus.txt is written before display.txt appears, and display.txt appears whole through a
    // rename. A watcher that sees display.txt can therefore read both files at once.
    script.write("#!/bin/sh\necho \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus.txt\"\n"
                 "echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/display.tmp\"\n"
                 "mv \"$XDG_RUNTIME_DIR/display.tmp\" \"$XDG_RUNTIME_DIR/display.txt\"\n");
    script.close();
    // Readable and executable by all, so a compositor running as the unprivileged user can run it.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  }
  return path;
}

QString WaylandSession::waitForDisplays(QProcess* compositor) {
  const QString report = runtime_.filePath(QStringLiteral("display.txt"));
  // Stops early if the compositor exits. The report file's existence, not waitFor's result,
  // decides success.
  Desktop::waitFor([&] { return QFileInfo::exists(report) || compositor->state() != QProcess::Running; },
                   kStartMs);
  if (!QFileInfo::exists(report))
    return QStringLiteral("the compositor did not come up; its log ends:\n%1").arg(log());
  // An empty X display here means a session without XWayland, which each start function checks
  // against its kind.
  xDisplay_ = QString::fromUtf8(ReadAll(report).trimmed());
  bus_ = QString::fromUtf8(ReadAll(runtime_.filePath(QStringLiteral("bus.txt"))).trimmed());
  if (socket_.isEmpty()) {
    // QDir::System is needed for sockets to be listed at all. Lock files beside them are skipped,
    // and among several sockets the last name in entryList's order is kept.
    const QStringList sockets = QDir(runtime_.path()).entryList({QStringLiteral("wayland-*")}, QDir::System);
    for (const QString& name : sockets)
      if (!name.endsWith(QLatin1String(".lock"))) socket_ = name;
  }
  if (socket_.isEmpty() || !QFileInfo::exists(runtime_.filePath(socket_)))
    return QStringLiteral("the compositor made no Wayland socket; its log ends:\n%1").arg(log());
  return {};
}

QString WaylandSession::startSway() {
  const QString config = runtime_.filePath(QStringLiteral("sway.config"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly)) return QStringLiteral("cannot write the sway configuration");
  file.write(kind_ == Kind::SwayXwayland ? "xwayland enable\n" : "xwayland disable\n");
  // Without X, a D-Bus session and swaybar's notification area, whose
  // StatusNotifierWatcher the program's tray icon registers with.
  if (kind_ == Kind::Sway) file.write("bar {\n  tray_output *\n  status_command true\n}\n");
  // sway runs the report script once it is up, which writes bus.txt and display.txt.
  file.write("exec " + ReportScript(runtime_).toUtf8() + "\n");
  file.close();
  own(config);
  QProcessEnvironment env = baseEnvironment();
  // A headless wlroots backend with no input devices and the pixman software renderer.
  env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
  env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
  env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
  // Only plain sway is wrapped in dbus-run-session for a private bus; the XWayland variant runs
  // sway directly.
  QProcess* sway =
      kind_ == Kind::Sway
          ? spawnWith(QStringLiteral("dbus-run-session"), {QStringLiteral("--"), QStringLiteral("sway"),
                                                          QStringLiteral("-c"), config},
                      env, QProcess::MergedChannels, log_)
          : spawnWith(QStringLiteral("sway"), {QStringLiteral("-c"), config}, env, QProcess::MergedChannels, log_);
  if (!sway) return QStringLiteral("sway did not start");
  const QString why = waitForDisplays(sway);
  if (!why.isEmpty()) return why;
  if (kind_ == Kind::SwayXwayland && xDisplay_.isEmpty()) return QStringLiteral("sway started no XWayland");
  return {};
}

QString WaylandSession::startKWin() {
  // A plain copy: the installed binary's file capabilities may be refused in a
  // container, and KWin's platform plug-in serves only a binary of this name.
  const QString bin = makeFolder(QStringLiteral("bin"));
  // The copy goes into a bin folder given to the user and gets read and execute bits for all, so
  // the setpriv user can run it.
  const QString kwin = bin + QStringLiteral("/kwin_wayland");
  if (!QFile::copy(QStandardPaths::findExecutable(QStringLiteral("kwin_wayland")), kwin))
    return QStringLiteral("could not copy kwin_wayland");
  QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  // Named up front, so waitForDisplays() need not search for the socket. The report script is
  // passed last, for KWin to run once its session is up.
  socket_ = QStringLiteral("tessaloro-kwin");
  // The destructor's SIGTERM to dbus-run-session's children reaches KWin, since the runner does
  // not pass the signal on.
  QProcess* session = spawnWith(
      QStringLiteral("dbus-run-session"),
      {QStringLiteral("--"), kwin, QStringLiteral("--virtual"), QStringLiteral("--xwayland"),
       QStringLiteral("--socket"), socket_, QStringLiteral("--width"), QStringLiteral("1024"),
       QStringLiteral("--height"), QStringLiteral("768"), ReportScript(runtime_)},
      baseEnvironment(), QProcess::MergedChannels, log_);
  if (!session) return QStringLiteral("dbus-run-session did not start");
  const QString why = waitForDisplays(session);
  if (!why.isEmpty()) return why;
  if (xDisplay_.isEmpty()) return QStringLiteral("KWin started no XWayland");
  return {};
}

QString WaylandSession::startWeston() {
  // The host display, numbered by Xvfb itself, which avoids races with other tests.
  QProcess* xvfb = spawnWith(QStringLiteral("Xvfb"),
                             {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                              QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"),
                              QStringLiteral("tcp")},
                             baseEnvironment(), QProcess::SeparateChannels);
  if (!xvfb) return QStringLiteral("Xvfb did not start");
  // -displayfd 1 makes Xvfb pick a free number and print it on standard output; for example, 57
  // gives host ":57". canReadLine waits for the whole line.
  if (!Desktop::waitFor([&] { return xvfb->canReadLine(); }, kStartMs))
    return QStringLiteral("Xvfb gave no display number");
  const QString host = QLatin1Char(':') + QString::fromLatin1(xvfb->readLine().trimmed());

  // The Wayland socket and XWayland's display are known once Weston logs them.
  socket_ = QStringLiteral("tessaloro-wl-%1").arg(QCoreApplication::applicationPid());
  // Weston's x11 backend draws into a window on that host display, named by DISPLAY.
  QProcessEnvironment env = baseEnvironment();
  env.insert(QStringLiteral("DISPLAY"), host);
  QProcess* weston = spawnWith(
      QStringLiteral("weston"),
      {QStringLiteral("--backend=x11-backend.so"), QStringLiteral("--use-pixman"), QStringLiteral("--xwayland"),
       QStringLiteral("--socket=") + socket_, QStringLiteral("--idle-time=0"), QStringLiteral("--width=1024"),
       QStringLiteral("--height=768"), QStringLiteral("--log=") + log_},
      env, QProcess::MergedChannels);
  if (!weston) return QStringLiteral("weston did not start");
  // The log is read again on each poll until Weston logs the XWayland display or exits. For
  // example, "xserver listening on display :1" gives :1.
  static const QRegularExpression kListening(QStringLiteral("xserver listening on display (:\\d+)"));
  QRegularExpressionMatch match;
  Desktop::waitFor(
      [&] {
        match = kListening.match(QString::fromUtf8(ReadAll(log_)));
        return match.hasMatch() || weston->state() != QProcess::Running;
      },
      kStartMs);
  // Both the logged display and the socket file must exist; waitFor's result is not used.
  if (!match.hasMatch() || !QFileInfo::exists(runtime_.filePath(socket_)))
    return QStringLiteral("weston did not come up with XWayland; its log ends:\n%1").arg(log());
  xDisplay_ = match.captured(1);
  return {};
}

bool WaylandSession::waitForBridge() const {
  // Weston passes the clipboard to XWayland only once its window manager is up.
  if (kind_ != Kind::Weston) return true;
  // Polls Weston's log for its window manager line, for up to kStartMs.
  return Desktop::waitFor([&] { return ReadAll(log_).contains("created wm"); }, kStartMs);
}

}  // namespace tess::e2e
