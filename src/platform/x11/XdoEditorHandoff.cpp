#include "platform/x11/XdoEditorHandoff.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/types.h>

extern "C" {
#include <xdo.h>
}

#include "log/Log.h"

namespace tess {
namespace {

// A window can vanish between finding and using it; Xlib's default handler would
// end the program for that. Errors are logged and the failing call reports it.
int IgnoreXError(Display*, XErrorEvent* error) {
  qCWarning(lcPlatform) << "X error" << int(error->error_code) << "on request" << int(error->request_code);
  return 0;
}

// The first window of a search, or 0. The list is the caller's to free.
EditorHandoff::WindowId FirstWindow(const xdo_t* xdo, const xdo_search_t& search) {
  Window* windows = nullptr;
  unsigned int count = 0;
  if (xdo_search_windows(xdo, &search, &windows, &count) != XDO_SUCCESS) count = 0;
  const EditorHandoff::WindowId found = count > 0 ? windows[0] : 0;
  std::free(windows);
  return found;
}

xdo_search_t ShownWindows() {
  xdo_search_t search{};
  search.max_depth = -1;
  search.only_visible = 1;
  search.require = xdo_search_t::SEARCH_ALL;
  search.searchmask = SEARCH_ONLYVISIBLE;
  return search;
}

}  // namespace

struct XdoEditorHandoff::Connection {
  xdo_t* xdo = nullptr;
  ~Connection() {
    if (xdo) xdo_free(xdo);
  }
};

XdoEditorHandoff::XdoEditorHandoff() = default;
XdoEditorHandoff::~XdoEditorHandoff() = default;

XdoEditorHandoff::Connection* XdoEditorHandoff::Xdo() {
  if (!xdo_) {
    xdo_ = std::make_unique<Connection>();
    XSetErrorHandler(&IgnoreXError);
    xdo_->xdo = xdo_new(nullptr);
    if (!xdo_->xdo) qCWarning(lcPlatform) << "libxdo cannot open the display";
  }
  return xdo_->xdo ? xdo_.get() : nullptr;
}

EditorHandoff::Pid XdoEditorHandoff::Start(const QString& program) {
  // A program, never a command line: no shell ever sees the setting.
  const QString path = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isFile() || !info.isExecutable()) {
    qCWarning(lcPlatform) << "editor not found or not executable:" << program;
    return 0;
  }
  qint64 pid = 0;
  if (!QProcess::startDetached(info.absoluteFilePath(), {}, QString(), &pid) || pid <= 0) {
    qCWarning(lcPlatform) << "cannot start the editor" << program;
    return 0;
  }
  return pid;
}

bool XdoEditorHandoff::Running(Pid pid) {
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

EditorHandoff::WindowId XdoEditorHandoff::FindWindow(Pid pid) {
  Connection* c = Xdo();
  if (!c || pid <= 0) return 0;
  xdo_search_t search = ShownWindows();
  search.pid = static_cast<int>(pid);
  search.searchmask |= SEARCH_PID;
  return FirstWindow(c->xdo, search);
}

EditorHandoff::WindowId XdoEditorHandoff::FindProgramWindow(const QString& program) {
  Connection* c = Xdo();
  const QString name = QFileInfo(program).fileName();
  if (!c || name.isEmpty()) return 0;
  // Matched against WM_CLASS, case aside (xdo's patterns ignore case).
  const QByteArray pattern = (QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$')).toLocal8Bit();
  xdo_search_t search = ShownWindows();
  search.winclassname = pattern.constData();
  search.searchmask |= SEARCH_CLASSNAME;
  return FirstWindow(c->xdo, search);
}

bool XdoEditorHandoff::Activate(WindowId window) {
  Connection* c = Xdo();
  return c && window != 0 && xdo_activate_window(c->xdo, static_cast<Window>(window)) == XDO_SUCCESS;
}

bool XdoEditorHandoff::IsActive(WindowId window) {
  Connection* c = Xdo();
  Window active = 0;
  return c && window != 0 && xdo_get_active_window(c->xdo, &active) == XDO_SUCCESS && active == window;
}

bool XdoEditorHandoff::ModifiersReleased() {
  Connection* c = Xdo();
  if (!c) return false;
  charcodemap_t* keys = nullptr;
  int count = 0;
  const bool ok = xdo_get_active_modifiers(c->xdo, &keys, &count) == XDO_SUCCESS;
  std::free(keys);
  return ok && count == 0;
}

bool XdoEditorHandoff::SendPaste() {
  Connection* c = Xdo();
  // To the window with the focus through XTEST: toolkits ignore synthetic events sent to a window.
  return c && xdo_send_keysequence_window(c->xdo, CURRENTWINDOW, "ctrl+v", 12000) == XDO_SUCCESS;
}

}  // namespace tess
