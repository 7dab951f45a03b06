#pragma once
// A Wayland session for the end-to-end tests: one of the compositors the
// program meets, started privately with its own runtime folder.
//   weston:        Weston (X11 back end inside a private Xvfb) with XWayland;
//                  no data-control, so the program goes through X11
//   sway-xwayland: sway headless with XWayland, the program on XWayland
//   sway:          sway headless without an X server, the program on Wayland;
//                  a D-Bus session with swaybar's notification area
//   kwin:          kwin_wayland --virtual --xwayland in its own D-Bus session
// sway refuses to run as root and KWin's installed binary carries file
// capabilities a container may refuse; when the tests run as root, those
// sessions and every program in them run as an unprivileged system user.

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace tess::e2e {

class WaylandSession {
 public:
  enum class Kind { Weston, SwayXwayland, Sway, KWin };
  // From the name above; false when it names none.
  static bool KindFromName(const QString& name, Kind& kind);

  explicit WaylandSession(Kind kind) : kind_(kind) {}
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Empty when the session is up; otherwise why it could not start.
  QString start();
  Kind kind() const { return kind_; }
  bool hasX() const { return !xDisplay_.isEmpty(); }
  // What a program of the session sees.
  QProcessEnvironment environment() const;
  // An environment variable for the programs started from now on.
  void setVariable(const QString& name, const QString& value) { extra_.insert(name, value); }
  // A folder the session's programs may write, for the program's copy.
  QString makeFolder(const QString& name) const;
  // Gives a file or folder made by the test to the session's user.
  void own(const QString& path) const;

  // Starts a program of the session (as its user); ended with the session.
  QProcess* spawn(const QString& program, const QStringList& args, QProcess::ProcessChannelMode mode,
                  const QString& outputFile = {});
  // Runs a program of the session to its end, with input on its stdin; its
  // exit code, -1 when it hung past timeoutMs.
  int run(const QString& program, const QStringList& args, const QByteArray& input = {},
          QByteArray* out = nullptr, int timeoutMs = 10000);
  // The end of the compositor's log, for failure messages.
  QString log() const;
  // Weston's bridge passes the clipboard across only once its window manager
  // is up; the other sessions are ready once started.
  bool waitForBridge() const;

 private:
  QString startWeston();
  QString startSway();
  QString startKWin();
  QString waitForDisplays(QProcess* compositor);
  QProcess* spawnWith(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                      QProcess::ProcessChannelMode mode, const QString& outputFile = {});
  QProcessEnvironment baseEnvironment() const;
  // The command that runs program as the session's user.
  void asUser(QString& program, QStringList& args) const;
  QString userSetUp();

  Kind kind_;
  QTemporaryDir runtime_{QDir::tempPath() + QStringLiteral("/tessaloro-wayland-XXXXXX")};
  QString user_;  // empty: programs run as the test itself
  QString uid_;
  QString gid_;
  QString socket_;
  QString xDisplay_;
  QString bus_;  // the session's D-Bus, where it has one
  QString log_;
  QProcessEnvironment extra_;
  std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace tess::e2e
