#include <QApplication>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFont>
#include <QSessionManager>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <malloc.h>
#include <cstdio>
#include <cstdlib>

#include "app/App.h"
#include "app/AppFolder.h"
#include "app/ClipTray.h"
#include "app/SessionBus.h"
#include "app/ShowChannel.h"
#include "app/SignalQuit.h"

namespace {

constexpr int kShowAnswerMs = 3000;
// An instance that holds the lock may still be starting and not listen yet.
constexpr int kStartingInstanceMs = 3000;
// Past the watcher's first tick (1500 ms) and its first read of the clipboard.
constexpr int kSettledMs = 2500;

struct CommandLine {
  QCommandLineParser parser;
  QCommandLineOption show{QStringLiteral("show"),
                          QStringLiteral("Show the main window of the running Tessaloro, "
                                         "or start Tessaloro and show it.")};
  CommandLine() {
    parser.setApplicationDescription(
        QStringLiteral("Clipboard history in the notification area."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(show);
  }
};

// Asks the instance running for appDir to show its window, retrying while it may
// still be starting.
bool AskRunningInstance(const QString& appDir, int patienceMs) {
  const QDeadlineTimer deadline(patienceMs);
  while (true) {
    if (tess::RequestShow(appDir, kShowAnswerMs)) return true;
    if (deadline.hasExpired()) return false;
    QThread::msleep(100);
  }
}

[[noreturn]] void ExitUnexpected(const QCommandLineParser& parser) {
  std::fprintf(stderr, "tessaloro: unexpected argument: %s\n",
               qPrintable(parser.positionalArguments().constFirst()));
  std::exit(1);
}

// The options QGuiApplication and QApplication take for themselves.
bool IsQtOption(const QString& name) {
  static const QStringList kQtOptions = {
      QStringLiteral("platform"),    QStringLiteral("platformpluginpath"),
      QStringLiteral("platformtheme"), QStringLiteral("plugin"),
      QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
      QStringLiteral("qwindowicon"), QStringLiteral("qwindowtitle"),
      QStringLiteral("reverse"),     QStringLiteral("session"),
      QStringLiteral("display"),     QStringLiteral("geometry"),
      QStringLiteral("name"),        QStringLiteral("style"),
      QStringLiteral("stylesheet"),  QStringLiteral("widgetcount")};
  return kQtOptions.contains(name);
}

// What the command line asks before the desktop is reached: --help and --version
// print and end the process here, and so does a wrong option, so they work
// without a display; --show is passed on without starting the toolkit. A command
// line with Qt's own options (-platform, -session...) is read again once the
// QApplication has taken those off.
struct EarlyAnswer {
  bool parsed = false;
  bool show = false;
  QString appDir;
};

EarlyAnswer ReadEarly(int& argc, char** argv) {
  QCoreApplication probe(argc, argv);
  CommandLine cl;
  EarlyAnswer answer;
  const QStringList args = QCoreApplication::arguments();
  if (cl.parser.parse(args)) {
    if (!cl.parser.positionalArguments().isEmpty()) ExitUnexpected(cl.parser);
    cl.parser.process(args);  // --help, --help-all and --version end here
    answer.parsed = true;
    answer.show = cl.parser.isSet(cl.show);
  } else {
    CommandLine qtWords;
    qtWords.parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    static_cast<void>(qtWords.parser.parse(args));
    const QStringList unknown = qtWords.parser.unknownOptionNames();
    if (!std::all_of(unknown.begin(), unknown.end(), IsQtOption))
      cl.parser.process(args);  // ends the program with the parser's message
  }
  answer.appDir = tess::ChooseAppFolder(QCoreApplication::applicationDirPath());
  return answer;
}

// Qt paints large areas on the global thread pool, whose threads come and go
// (the tray's balloon message is one such area). A thread started when the
// process has run out of descriptors ends it: the event loop library aborts when
// it cannot make the new thread's wake-up pipe. So the pool's threads are all
// started now and kept: telling the user that a capture failed, which is when
// descriptors may have run out, starts none.
void StartPaintThreadsNow() {
  QThreadPool* pool = QThreadPool::globalInstance();
  pool->setExpiryTimeout(-1);
  // A few are plenty for a tray program's painting, and each holds a descriptor.
  pool->setMaxThreadCount(std::min(pool->maxThreadCount(), 4));
  const int count = pool->maxThreadCount();
  QSemaphore started, release, done;
  for (int i = 0; i < count; ++i) {
    pool->start([&] {
      started.release();
      release.acquire();  // held until every task has a thread of its own
      done.release();
    });
  }
  started.acquire(count);
  release.release(count);
  done.acquire(count);
}

}  // namespace

int main(int argc, char** argv) {
  // Texts of many megabytes come and go with captures. Buffers that large get a
  // mapping of their own, whose memory goes back to the system when freed; left
  // to itself, the allocator raises this bound after the first big free and
  // keeps later big texts in a heap that does not shrink.
  // Below the bound, a text of a megabyte or so (two bytes a character, read,
  // shown, written) is served from heap memory that stays for the next capture:
  // a fresh mapping for each would be faulted in page by page and unmapped
  // again at every capture, at about a third of a 1 MB capture's CPU time.
  // Freed heap memory up to the trim bound stays for the same reason.
  constexpr int kOwnMappingBytes = 4 * 1024 * 1024;
  static_cast<void>(mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes));  // refused: the default bound stays
  static_cast<void>(mallopt(M_TRIM_THRESHOLD, 2 * kOwnMappingBytes));

  QCoreApplication::setApplicationName(QStringLiteral("Tessaloro"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TESSALORO_VERSION));

  const EarlyAnswer early = ReadEarly(argc, argv);
  if (early.show && tess::RequestShow(early.appDir, kShowAnswerMs)) return 0;

  // Native Wayland gives background programs no clipboard: go through XWayland.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
    qputenv("QT_QPA_PLATFORM", "xcb");
  // No D-Bus session bus started behind the user's back: an existing one or none.
  tess::ChooseSessionBus();
  // Qt's X11 painting gets each shared image buffer from the X server as a
  // descriptor. When the process has none left (a capture failing for want of
  // them is what the tray message then reports) the X connection breaks and
  // the program hangs for good; images sent over the connection need no
  // descriptor, and a tray program's few small windows do not miss the speed.
  const bool noSharedImages = !qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM");
  if (noSharedImages) qputenv("QT_XCB_NO_MITSHM", "1");

  QApplication qapp(argc, argv);
  // Read as the connection was made: the programs started from here (the
  // editor) paint as they would anyway.
  if (noSharedImages) qunsetenv("QT_XCB_NO_MITSHM");
  QApplication::setQuitOnLastWindowClosed(false);  // the program lives in the tray
  StartPaintThreadsNow();
  QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));

  bool show = early.show;
  if (!early.parsed) {
    CommandLine cl;
    cl.parser.process(qapp);  // an unknown option ends the program with the parser's message
    if (!cl.parser.positionalArguments().isEmpty()) ExitUnexpected(cl.parser);
    show = cl.parser.isSet(cl.show);
    if (show && tess::RequestShow(early.appDir, kShowAnswerMs)) return 0;
  }

  // Started at every login from the autostart entry: a session manager that also
  // restored it would start a second copy.
  QObject::connect(&qapp, &QGuiApplication::saveStateRequest, [](QSessionManager& manager) {
    manager.setRestartHint(QSessionManager::RestartNever);
  });

  tess::App app(tess::MakeDesktopPlatform(), early.appDir);
  const auto warn = app.ShowWarning;
  if (show) {
    // --show ends in the second-instance message only when the instance that
    // holds the folder cannot be reached.
    app.ShowWarning = [&](const QString& title, const QString& text) {
      if (!AskRunningInstance(early.appDir, kStartingInstanceMs)) warn(title, text);
    };
  }
  // Taken before start-up, which writes the folder: a signal during it is
  // answered from the event loop, once start-up has finished, in the same
  // orderly way as later. Only the second-instance box runs a loop before then;
  // there a signal just ends that box and the program, which holds nothing yet.
  bool startedUp = false;
  tess::InstallQuitSignals([&app, &startedUp] {
    if (startedUp)
      app.QuitApp();
    else
      QCoreApplication::exit(0);
  });
  if (!app.StartUp()) return 0;
  startedUp = true;
  app.ShowWarning = warn;

  // The session manager's quit ends the program in the same order as "Esci".
  QObject::connect(&qapp, &QCoreApplication::aboutToQuit, &app, &tess::App::QuitApp);

  // Holding the instance lock now, this process answers --show for its folder;
  // without the channel the program still runs, only --show cannot reach it.
  tess::ShowChannel channel;
  static_cast<void>(channel.Listen(early.appDir));
  QObject::connect(&channel, &tess::ShowChannel::ShowRequested, &app, [&app] {
    if (app.tray()) app.tray()->IconLeftDown();
  });
  if (show && app.tray()) app.tray()->IconLeftDown();
  // Start-up and the first clipboard read leave freed memory inside the heap
  // (settings lines, plug-in lists, the platform's set-up): give its pages back
  // once, after the first tick, for the rest of a life spent mostly idle.
  QTimer::singleShot(kSettledMs, [] { static_cast<void>(malloc_trim(0)); });  // 0: nothing to give back
  return QApplication::exec();
}
