#pragma once
// A private X desktop for end-to-end tests: Xvfb on a display of its own, the
// openbox window manager and the trayer notification area, plus a temporary
// application folder holding a copy of the real program. The helpers drive the
// desktop as a user would (clipboard, windows, keys, clicks, screenshots).
// Everything it starts it ends again, by pid, and only that.

#include <QDir>
#include <QList>
#include <QRect>
#include <QSize>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QProcess;

namespace tess::e2e {

// Places in the client area of a main window that showMainWindow gave the size
// kMainWindowSize, in list mode 3: Text1 on top, then the grid's header and rows
// of 20 pixels; the history left, the pouch right.
inline constexpr QSize kMainWindowSize{500, 400};
inline constexpr int kClipX = 140;
inline constexpr int kMarsX = 380;
constexpr int RowY(int row) { return 83 + 20 * row; }

// xdotool words that move the pointer to x, y of the window, then pause as a hand
// would between two moves (a drag is a list of these).
inline QStringList Pointer(const QString& window, int x, int y) {
  return {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y),
          QStringLiteral("sleep"), QStringLiteral("0.1")};
}

class Desktop {
 public:
  Desktop();
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // Xvfb, openbox and trayer. False (with the reason in error()) when the
  // desktop could not be brought up within the bounds.
  bool start();
  QString display() const { return display_; }
  QString error() const { return error_; }

  // A fresh, empty application folder with the program (TESSALORO_BINARY) and
  // the Clip.wav found beside it. Replaces the previous folder, whose program
  // instances must have ended.
  bool makeAppDir();
  QString appDir() const;
  QString appPath(const QString& relative) const;  // appDir() + "/" + relative
  QString programPath() const;

  // Starts the program copied into the application folder, on this desktop, with
  // the C locale. The process stays owned by the desktop; nullptr if it did not start.
  QProcess* startApp(const QStringList& args = {});
  // The environment the program and the tools run with.
  QProcessEnvironment environment() const;

  // Starts another program on this desktop (a clipboard owner, an editor) and
  // leaves it running: the test ends it, or stopPrograms() does. Its standard
  // input comes from inputFile when one is named, and its standard output goes
  // to outputFile when one is named. nullptr if it did not start.
  QProcess* startTool(const QString& program, const QStringList& args, const QString& inputFile = {},
                      const QString& outputFile = {});

  // SIGTERM, then SIGKILL after timeoutMs. True when it ended within the bound.
  static bool terminate(QProcess* process, int timeoutMs = 5000);
  // Ends every program instance and clipboard owner started so far.
  void stopPrograms();

  // ---- driving the desktop
  // Runs a tool on this desktop and returns its exit code (-1: did not start or
  // timed out, and was killed); its standard output goes to *out.
  int run(const QString& program, const QStringList& args, QString* out = nullptr,
          int timeoutMs = 10000) const;
  // Takes the CLIPBOARD selection with the text (xclip, kept running as its
  // owner) and waits until the selection serves it; false, with that xclip
  // ended, when it does not within 5 s.
  bool setClipboard(const QString& text);
  QString readClipboard() const;
  // Visible windows whose name matches the pattern (a regular expression);
  // with pid > 0 only that process's windows.
  QStringList findWindows(const QString& namePattern, qint64 pid = 0) const;
  QString windowName(const QString& window) const;
  QRect windowGeometry(const QString& window) const;   // screen coordinates; null if gone
  bool activate(const QString& window) const;
  bool key(const QString& keys) const;                  // to the focused window
  // Moves the pointer there (screen coordinates) and clicks; button 0 only moves.
  bool click(int x, int y, int button = 1) const;
  // The whole screen as PNG; returns the path written, empty on failure.
  QString screenshot(const QString& path) const;
  // Screenshot named after the test into the build folder, path printed.
  void screenshotForFailure(const QString& name) const;

  // ---- the program's tray icon (trayer holds the top right 120 x 28 strip)
  static QRect trayArea() { return QRect(1280 - 120, 0, 120, 28); }
  // The program's icon window in the tray strip, null until trayer has placed it.
  QRect trayIconGeometry(qint64 pid) const;
  // Visible windows of the program other than its tray icon.
  QStringList windowsOutsideTray(qint64 pid) const;
  // Clicks the icon where it is now, the pointer coming from elsewhere as a user's would.
  bool clickTrayIcon(qint64 pid, int button) const;
  // Opens the program's main window with a click on its icon and gives it that
  // size; the window's id once the window manager has placed it, empty otherwise.
  QString showMainWindow(qint64 pid, QSize size);
  // Starts the program and waits until start-up is over: the slot files of the
  // default length made and the icon placed in the tray. nullptr otherwise.
  QProcess* startAppWithIcon(int timeoutMs = 20000);

  // Polls the predicate every 50 ms until it holds or timeoutMs passed,
  // processing events meanwhile.
  static bool waitFor(const std::function<bool()>& predicate, int timeoutMs);

  // Listing of a folder tree: "relative path|size|mtime in ms" per file, sorted.
  static QStringList snapshot(const QString& dir);

 private:
  QProcess* spawn(const QString& program, const QStringList& args, const QString& inputFile = {},
                  const QString& outputFile = {});
  void stopAll();

  QString display_;
  QString error_;
  QList<QProcess*> session_;    // Xvfb, openbox, trayer: ended last
  QList<QProcess*> owned_;      // the program instances and xclip owners
  std::unique_ptr<QTemporaryDir> appDir_;
  // Runtime, config, cache and data folders of the desktop's programs, so that
  // neither the program nor an editor it starts writes into the real home.
  QTemporaryDir xdgDir_{QDir::tempPath() + QStringLiteral("/tessaloro-e2e-xdg-XXXXXX")};
};

}  // namespace tess::e2e
