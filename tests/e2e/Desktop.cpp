/*
 * Brings up a private X desktop in three steps, each bounded in time: Xvfb on the first free
 * display number it can prove its own, then openbox and trayer, each polled through an X tool
 * until it answers. Every process it starts goes into one of two lists, session_ for the desktop
 * itself and owned_ for the program and its tools. Processes are ended from those lists in reverse
 * order, programs before the desktop. All children get one environment that points them at this
 * display and at private XDG folders. start() must succeed before anything drives the desktop, and
 * makeAppDir() must come before startApp(), which runs the copy it made.
 */
#include "e2e/Desktop.h"
#include "e2e/DesktopTest.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <csignal>

#include <sys/prctl.h>
#include <unistd.h>

namespace tess::e2e {

namespace {

// Bounds in milliseconds. kStartBoundMs also limits how long any spawned process may take to
// start, and kSessionStopMs is the grace before SIGKILL for the desktop's own processes.
constexpr int kStartBoundMs = 10000;   // for each desktop part to come up
constexpr int kSessionStopMs = 3000;
constexpr int kShowBoundMs = 10000;   // for a window to show or take a size

// A number counts as taken if either its lock file or its socket exists, so a leftover of only one
// of them still blocks it.
bool DisplayTaken(int n) {
  return QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)) ||
         QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n));
}

// The pid written by the X server that holds display n, 0 if none.
qint64 LockOwner(int n) {
  QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(n));
  // The pid text is trimmed of whitespace before conversion. An unreadable file or text that is
  // not a number gives 0, which no running server's pid equals.
  return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
}

// A test program killed on a timeout must not leave its desktop or program
// behind: the children get SIGTERM when the test process dies.
void EndWithParent(QProcess* process) {
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

}  // namespace

Desktop::Desktop() {
  // QTemporaryDir makes its folder 0700, as a runtime folder must be.
  for (const char* sub : {"config", "cache", "data"})
    QDir(xdgDir_.path()).mkpath(QLatin1String(sub));
}

Desktop::~Desktop() { stopAll(); }

// Starts from the test's own environment and overrides whatever picks the display, platform,
// locale, session or user folders, so every child talks to this desktop only.
QProcessEnvironment Desktop::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // The C locale fixes the words the program writes ("True"/"False").
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  env.remove(QStringLiteral("XAUTHORITY"));
  env.remove(QStringLiteral("SESSION_MANAGER"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), xdgDir_.path());
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdgDir_.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), xdgDir_.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), xdgDir_.filePath(QStringLiteral("data")));
  return env;
}

QProcess* Desktop::spawn(const QString& program, const QStringList& args, const QString& inputFile,
                         const QString& outputFile) {
  // The caller takes ownership: start() keeps the desktop's processes in session_, and startTool()
  // keeps tools in owned_. Unwanted output goes to the null device rather than to an unread pipe.
  // On failure error_ holds the reason and nullptr is returned.
  auto* process = new QProcess;
  EndWithParent(process);
  process->setProcessEnvironment(environment());
  if (!inputFile.isEmpty()) process->setStandardInputFile(inputFile);
  process->setStandardOutputFile(outputFile.isEmpty() ? QProcess::nullDevice() : outputFile);
  process->setStandardErrorFile(QProcess::nullDevice());
  process->start(program, args);
  if (!process->waitForStarted(kStartBoundMs)) {
    error_ = QStringLiteral("%1 did not start: %2").arg(program, process->errorString());
    delete process;
    return nullptr;
  }
  return process;
}

bool Desktop::start() {
  // Parallel test programs start from different numbers, and Xvfb's own lock
  // file settles any race that is left: the loser exits and we try the next.
  const int base = 100 + static_cast<int>(::getpid() % 50);
  // For example, pid 12345 gives 12345 % 50 = 45, so base is 145 and numbers :145 to :244 are
  // tried. The loop ends as soon as display_ holds a display that passed the check below.
  for (int n = base; n < base + 100 && display_.isEmpty(); ++n) {
    if (DisplayTaken(n)) continue;
    const QString name = QStringLiteral(":%1").arg(n);
    display_ = name;  // the tools below need it in their environment
    // A single 1280x800 screen, the size that trayArea() and the centre move in clickTrayIcon()
    // assume. TCP is off, and -noreset keeps the server alive when its last client disconnects.
    QProcess* xvfb = spawn(QStringLiteral("Xvfb"),
                           {name, QStringLiteral("-screen"), QStringLiteral("0"),
                            QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                            QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!xvfb) {
      display_.clear();
      return false;
    }
    // A server that lost the race for this number exits at once, and the one
    // answering is then another test's: ours is the one named in the lock file.
    const auto ours = [&] {
      // Three checks in order of cost: the process still runs, the lock file names its pid, and
      // xdpyinfo opens the display within 2 s.
      return xvfb->state() == QProcess::Running && LockOwner(n) == xvfb->processId() &&
             run(QStringLiteral("xdpyinfo"), {QStringLiteral("-display"), name}, nullptr,
                 2000) == 0;
    };
    // Waits until the server either dies or is proven ours. waitFor's own result is not needed,
    // because ours() is asked once more below.
    waitFor([&] { return xvfb->state() != QProcess::Running || ours(); }, kStartBoundMs);
    const bool up = ours();
    if (up) {
      session_.append(xvfb);
    } else {
      // A server that lost or never answered is ended and freed, and display_ is cleared so the
      // loop tries the next number.
      terminate(xvfb, kSessionStopMs);
      delete xvfb;
      display_.clear();
    }
  }
  if (display_.isEmpty()) {
    error_ = QStringLiteral("no free X display from :%1 upward").arg(base);
    return false;
  }

  // openbox runs without session management. It counts as up once xprop finds
  // _NET_SUPPORTING_WM_CHECK on the root window and prints it with a window id.
  QProcess* wm = spawn(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!wm) return false;
  session_.append(wm);
  if (!waitFor(
          [&] {
            QString out;
            run(QStringLiteral("xprop"), {QStringLiteral("-root"),
                                          QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                &out, 2000);
            return out.contains(QLatin1String("window id"));
          },
          kStartBoundMs)) {
    error_ = QStringLiteral("openbox did not come up on %1").arg(display_);
    return false;
  }

  // trayer takes a 120 x 28 strip at the top right, the same strip trayArea() returns. It counts
  // as up once xdotool finds a window with its class name.
  QProcess* tray = spawn(
      QStringLiteral("trayer"),
      {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
       QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("pixel"),
       QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"),
       QStringLiteral("28"), QStringLiteral("--transparent"), QStringLiteral("false")});
  if (!tray) return false;
  session_.append(tray);
  if (!waitFor(
          [&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--classname"),
                        QStringLiteral("trayer")},
                       nullptr, 2000) == 0;
          },
          kStartBoundMs)) {
    error_ = QStringLiteral("trayer did not come up on %1").arg(display_);
    return false;
  }
  return true;
}

// Each call makes a new folder. Assigning appDir_ destroys the previous QTemporaryDir, which
// removes that folder and everything in it.
bool Desktop::makeAppDir() {
  const QString binary = qEnvironmentVariable("TESSALORO_BINARY");
  if (binary.isEmpty() || !QFileInfo::exists(binary)) {
    error_ = QStringLiteral("TESSALORO_BINARY does not name the program: '%1'").arg(binary);
    return false;
  }
  appDir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                            QStringLiteral("/tessaloro-e2e-XXXXXX"));
  if (!appDir_->isValid()) {
    error_ = QStringLiteral("no temporary folder: %1").arg(appDir_->errorString());
    return false;
  }
  const QFileInfo source(binary);
  // The new folder is empty, so the copy cannot collide with an existing file. The owner execute
  // bit is then added in case the source lacked it.
  if (!QFile::copy(binary, programPath())) {
    error_ = QStringLiteral("cannot copy %1").arg(binary);
    return false;
  }
  QFile::setPermissions(programPath(), QFile::permissions(programPath()) | QFile::ExeOwner);
  const QString sound = source.dir().filePath(QStringLiteral("Clip.wav"));
  if (QFileInfo::exists(sound)) QFile::copy(sound, appPath(QStringLiteral("Clip.wav")));
  // The helper that plays it; copies keep their permissions.
  const QString player = source.dir().filePath(QStringLiteral("tessaloro-sound"));
  if (QFileInfo::exists(player)) QFile::copy(player, appPath(QStringLiteral("tessaloro-sound")));
  // The marker that keeps the program's data in this folder.
  QFile marker(appPath(QStringLiteral("portable")));
  if (!marker.open(QIODevice::WriteOnly)) {
    error_ = QStringLiteral("cannot write %1").arg(marker.fileName());
    return false;
  }
  return true;
}

QString Desktop::appDir() const { return appDir_ ? appDir_->path() : QString(); }

QString Desktop::appPath(const QString& relative) const {
  return appDir() + QLatin1Char('/') + relative;
}

QString Desktop::programPath() const { return appPath(QStringLiteral("tessaloro")); }

// Unlike spawn(), the program's standard output and error are forwarded to the test's own, so its
// messages appear in the test log. The process is kept in owned_ until stopPrograms().
QProcess* Desktop::startApp(const QStringList& args) {
  auto* process = new QProcess;
  EndWithParent(process);
  process->setProcessEnvironment(environment());
  // Not the application folder: the program must find its files without it.
  process->setWorkingDirectory(QDir::tempPath());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  process->start(programPath(), args);
  if (!process->waitForStarted(kStartBoundMs)) {
    error_ = QStringLiteral("the program did not start: %1").arg(process->errorString());
    delete process;
    return nullptr;
  }
  owned_.append(process);
  return process;
}

QProcess* Desktop::startTool(const QString& program, const QStringList& args, const QString& inputFile,
                             const QString& outputFile) {
  QProcess* process = spawn(program, args, inputFile, outputFile);
  if (process) owned_.append(process);
  return process;
}

// A null or already ended process counts as ended. Otherwise SIGTERM is sent; after timeoutMs
// comes SIGKILL with up to 2 s more, and false means the kill was needed.
bool Desktop::terminate(QProcess* process, int timeoutMs) {
  if (!process || process->state() == QProcess::NotRunning) return true;
  process->terminate();
  if (process->waitForFinished(timeoutMs)) return true;
  process->kill();
  process->waitForFinished(2000);
  return false;
}

void Desktop::stopPrograms() {
  while (!owned_.isEmpty()) {
    QProcess* process = owned_.takeLast();
    terminate(process);
    delete process;
  }
}

void Desktop::stopAll() {
  stopPrograms();
  // The desktop goes after the programs and in reverse start order, trayer, openbox, then Xvfb, so
  // the server the others use ends last.
  while (!session_.isEmpty()) {
    QProcess* process = session_.takeLast();
    terminate(process, kSessionStopMs);
    delete process;
  }
  appDir_.reset();
}

int Desktop::run(const QString& program, const QStringList& args, QString* out,
                 int timeoutMs) const {
  QProcess process;
  process.setProcessEnvironment(environment());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(program, args);
  if (!process.waitForStarted(kStartBoundMs)) return -1;
  // Closing standard input at once gives EOF to any tool that reads it, so it cannot wait for
  // input that never comes.
  process.closeWriteChannel();
  // On timeout the tool is killed and -1 is returned, the same value as for a start failure or a
  // crash. *out is then left untouched.
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished(2000);
    return -1;
  }
  if (out) *out = QString::fromUtf8(process.readAllStandardOutput());
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool Desktop::setClipboard(const QString& text) {
  // xclip reads the text from a file of its own at its own pace: fed through a
  // pipe from this loop, a 10 MB text took it longer than the wait below.
  const QByteArray bytes = text.toUtf8();
  // QProcess opens this file as xclip's standard input when the child starts, so the file may be
  // removed once this function returns.
  QTemporaryFile input;
  if (!input.open() || input.write(bytes) != bytes.size() || !input.flush()) return false;
  // xclip stays in the foreground (-quiet) as the selection's owner until
  // another program takes the selection; it is ours to end at teardown.
  auto* owner = new QProcess;
  EndWithParent(owner);
  owner->setProcessEnvironment(environment());
  owner->setStandardInputFile(input.fileName());
  owner->setStandardOutputFile(QProcess::nullDevice());
  owner->start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                         QStringLiteral("-i"), QStringLiteral("-quiet")});
  if (!owner->waitForStarted(kStartBoundMs)) {
    delete owner;
    return false;
  }
  owned_.append(owner);
  // Compares the whole text read back through a second xclip, so a selection still served by an
  // earlier owner does not count.
  if (waitFor([&] { return readClipboard() == text; }, 5000)) return true;
  // An owner still reading a big text takes the selection once it has it all,
  // which may be after texts put later: a caller that tries again, or goes on,
  // must not find this one coming back over them.
  owned_.removeOne(owner);
  owner->kill();
  owner->waitForFinished(2000);
  delete owner;
  qWarning("xclip did not take the clipboard within 5 s (%lld characters); ended it", qlonglong(text.size()));
  return false;
}

QString Desktop::readClipboard() const {
  QString out;
  run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                QStringLiteral("-o")},
      &out, 3000);
  return out;
}

QStringList Desktop::findWindows(const QString& namePattern, qint64 pid) const {
  QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                   QStringLiteral("--onlyvisible")};
  if (pid > 0) args << QStringLiteral("--pid") << QString::number(pid);
  args << QStringLiteral("--name") << namePattern;
  QString out;
  run(QStringLiteral("xdotool"), args, &out, 3000);
  return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString Desktop::windowName(const QString& window) const {
  QString out;
  run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window}, &out, 3000);
  return out.trimmed();
}

// Parses xdotool's key=value lines. For example, X=1257, Y=2, WIDTH=22 and HEIGHT=22 give
// QRect(1257, 2, 22, 22). A missing key reads as 0.
QRect Desktop::windowGeometry(const QString& window) const {
  QString out;
  if (run(QStringLiteral("xdotool"),
          {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &out,
          3000) != 0)
    return {};
  QHash<QString, int> values;   // lines "X=1257", "WIDTH=22"...
  for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const int eq = line.indexOf(QLatin1Char('='));
    if (eq > 0) values.insert(line.left(eq), line.mid(eq + 1).toInt());
  }
  return {values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
          values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT"))};
}

bool Desktop::activate(const QString& window) const {
  return run(QStringLiteral("xdotool"),
             {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}, nullptr,
             5000) == 0;
}

bool Desktop::key(const QString& keys) const {
  return run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

bool Desktop::click(int x, int y, int button) const {
  QStringList args{QStringLiteral("mousemove"), QString::number(x), QString::number(y)};
  if (button > 0) args << QStringLiteral("click") << QString::number(button);
  return run(QStringLiteral("xdotool"), args) == 0;
}

QString Desktop::screenshot(const QString& path) const {
  const int rc = run(QStringLiteral("import"),
                     {QStringLiteral("-display"), display_, QStringLiteral("-window"),
                      QStringLiteral("root"), path});
  return rc == 0 && QFileInfo::exists(path) ? path : QString();
}

void Desktop::screenshotForFailure(const QString& name) const {
  if (display_.isEmpty()) return;
  const QString path = QDir(QCoreApplication::applicationDirPath())
                           .filePath(QStringLiteral("failure-%1.png").arg(name));
  const QString written = screenshot(path);
  if (written.isEmpty())
    qWarning("screenshot of the failure could not be taken");
  else
    qWarning("screenshot of the failure: %s", qPrintable(written));
}

// The deadline is checked before each try, and the predicate is asked once more after it expires.
// A timeout of 0 therefore still gives one check, and a condition met at the very end is not
// missed. Each round handles events for up to 20 ms, then sleeps 50 ms.
bool Desktop::waitFor(const std::function<bool()>& predicate, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!deadline.hasExpired()) {
    if (predicate()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(50);
  }
  return predicate();
}

QStringList Desktop::snapshot(const QString& dir) {
  QStringList lines;
  const QDir root(dir);
  QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo info = it.fileInfo();
    // Folders get size -1 and files their byte count. A 1234-byte file Dati/x under dir gives
    // Dati/x|1234| followed by its modification time in ms since the epoch.
    lines << QStringLiteral("%1|%2|%3")
                 .arg(root.relativeFilePath(info.filePath()))
                 .arg(info.isDir() ? -1 : info.size())
                 .arg(info.lastModified().toMSecsSinceEpoch());
  }
  lines.sort();
  return lines;
}

QByteArray DesktopTest::ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// An empty name pattern matches every visible window of the process. The first one wholly inside
// the tray strip with a non-empty size is taken as the icon.
QRect Desktop::trayIconGeometry(qint64 pid) const {
  for (const QString& window : findWindows(QString(), pid)) {
    const QRect geometry = windowGeometry(window);
    if (trayArea().contains(geometry) && !geometry.isEmpty()) return geometry;
  }
  return {};
}

QStringList Desktop::windowsOutsideTray(qint64 pid) const {
  QStringList result;
  for (const QString& window : findWindows(QString(), pid)) {
    // QRect::contains is false for a null rectangle, so a window whose geometry could not be read
    // counts as outside the tray.
    if (!trayArea().contains(windowGeometry(window))) result << window;
  }
  return result;
}

bool Desktop::clickTrayIcon(qint64 pid, int button) const {
  const QRect icon = trayIconGeometry(pid);
  if (icon.isNull()) return false;
  // The pointer first goes to the screen centre, 640, 400 on the 1280x800 screen, so the second
  // move is a real one. An icon at (1257, 2, 22, 22) is then clicked at its centre (1267, 12).
  return click(640, 400, 0) && click(icon.center().x(), icon.center().y(), button);
}

QString Desktop::showMainWindow(qint64 pid, QSize size) {
  if (!clickTrayIcon(pid, 1)) return {};
  QStringList shown;
  // Requires exactly one window outside the tray, so no window or a second one keeps it waiting;
  // shown holds the last list seen.
  if (!waitFor([&] { return (shown = windowsOutsideTray(pid)).size() == 1; }, kShowBoundMs)) return {};
  const QString window = shown.first();
  if (run(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window, QString::number(size.width()),
                                      QString::number(size.height())}) != 0)
    return {};
  if (!waitFor([&] { return windowGeometry(window).size() == size; }, kShowBoundMs)) return {};
  QTest::qWait(300);  // the window manager's last configure
  return window;
}

QProcess* Desktop::startAppWithIcon(int timeoutMs) {
  QProcess* app = startApp();
  if (!app) return nullptr;
  // This file's existence is taken as the sign that start-up made its slot files. Both it and a
  // placed icon are required.
  const QString lastSlot = appPath(QStringLiteral("Dati/Testo 30.mox"));
  const bool ready = waitFor(
      [&] { return QFileInfo::exists(lastSlot) && !trayIconGeometry(app->processId()).isNull(); },
      timeoutMs);
  if (!ready) {
    error_ = QStringLiteral("start-up did not finish: no slot files or no tray icon");
    return nullptr;
  }
  return app;
}

}  // namespace tess::e2e
