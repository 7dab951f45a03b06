#include "platform/x11/X11EditorHandoff.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>
#include <sys/types.h>

#include <xcb/xcb.h>

extern "C" {
#include <xdo.h>
}

#include "log/Log.h"
#include "platform/x11/XConnection.h"

namespace tess {
namespace {

template <typename T>
using Reply = XcbReply<T>;

// The reply, or nullptr when the server answered with an error (a window that
// has gone, most often) or the connection broke.
template <typename T, typename Cookie>
Reply<T> Take(xcb_connection_t* c, T* (*get)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie) {
  xcb_generic_error_t* error = nullptr;
  Reply<T> reply(get(c, cookie, &error));
  std::free(error);
  return reply;
}

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                      uint32_t longs) {
  return xcb_get_property(c, 0, window, property, type, 0, longs);
}

Reply<xcb_get_property_reply_t> TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
  return Take(c, xcb_get_property_reply, cookie);
}

// The 32-bit values of a property of that type, empty when it is missing or of another form.
std::vector<uint32_t> Values32(const xcb_get_property_reply_t* reply, xcb_atom_t type) {
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* first = static_cast<const uint32_t*>(xcb_get_property_value(reply));
  const int count = xcb_get_property_value_length(reply) / 4;
  return std::vector<uint32_t>(first, first + std::max(count, 0));
}

// Xlib's default handler would end the program for an error on libxdo's display.
int IgnoreXError(Display*, XErrorEvent* error) {
  qCWarning(lcPlatform) << "X error" << int(error->error_code) << "on request" << int(error->request_code);
  return 0;
}

}  // namespace

// The connection that finds and activates windows, with the window manager's
// clients as they were at the last change of its list.
class X11EditorHandoff::Desktop {
 public:
  struct Client {
    xcb_window_t window = 0;
    Pid pid = 0;
    QStringList classNames;  // WM_CLASS: instance and class
  };

  // nullptr when the display cannot be opened.
  static std::unique_ptr<Desktop> Open() {
    std::unique_ptr<Desktop> desktop(new Desktop);
    if (!desktop->Listen()) return nullptr;
    return desktop;
  }

  ~Desktop() { notifier_.reset(); }

  // The first client that matches, in the window manager's order; 0 when none.
  template <typename Match>
  WindowId Find(const Match& match) {
    Refresh();
    const auto it = std::find_if(clients_.begin(), clients_.end(), match);
    return it == clients_.end() ? 0 : it->window;
  }

  bool Activate(xcb_window_t window) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeWindow_;
    event.data.data32[0] = 2;  // asked for by the user through a pager: not subject to focus-stealing rules
    event.data.data32[1] = XCB_CURRENT_TIME;
    const xcb_void_cookie_t cookie =
        xcb_send_event_checked(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                               reinterpret_cast<const char*>(&event));
    const Reply<xcb_generic_error_t> error(xcb_request_check(c_, cookie));
    return !error && !xcb_connection_has_error(c_);
  }

  xcb_window_t ActiveWindow() {
    const auto reply = TakeProperty(c_, AskProperty(c_, root_, activeWindow_, XCB_ATOM_WINDOW, 1));
    const std::vector<uint32_t> active = Values32(reply.get(), XCB_ATOM_WINDOW);
    return active.empty() ? 0 : active.front();
  }

  // No key that acts as a modifier is held down; false when that cannot be told.
  bool ModifiersReleased() {
    const auto keymapCookie = xcb_query_keymap(c_);
    const auto modifiersCookie = xcb_get_modifier_mapping(c_);
    const auto keymap = Take(c_, xcb_query_keymap_reply, keymapCookie);
    const auto modifiers = Take(c_, xcb_get_modifier_mapping_reply, modifiersCookie);
    if (!keymap || !modifiers) return false;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
    const int count = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
    return std::none_of(codes, codes + std::max(count, 0),
                        [&](xcb_keycode_t code) { return code != 0 && (keymap->keys[code / 8] >> (code % 8)) & 1; });
  }

 private:
  Desktop() = default;

  // Connects and follows the window manager's client list; false without a display.
  bool Listen() {
    if (!x_.Open({{&clientList_, "_NET_CLIENT_LIST"},
                  {&wmPid_, "_NET_WM_PID"},
                  {&activeWindow_, "_NET_ACTIVE_WINDOW"}}))
      return false;
    c_ = x_.get();
    root_ = x_.Root();
    // Told of every change to the client list from here on, before it is first read.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(c_);
    // Events are taken as they come, so that none pile up between hand-offs.
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { TakeEvents(); });
    return true;
  }

  void TakeEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c_)) {
      if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (change->window == root_ && change->atom == clientList_) stale_ = true;
      }
      std::free(event);
    }
    // A broken connection stays readable for ever: stop listening.
    if (xcb_connection_has_error(c_) && notifier_) {
      notifier_->setEnabled(false);
      clients_.clear();
    }
  }

  // Reads the client list again when it changed, with the pid and class of every
  // client, all asked at once; a client that vanished meanwhile is left out. No
  // client is remembered from one list to the next: the server hands the numbers
  // of closed windows to new ones.
  void Refresh() {
    TakeEvents();
    if (!stale_ || xcb_connection_has_error(c_)) return;
    stale_ = false;  // a change from now on makes it stale again
    const auto list = TakeProperty(c_, AskProperty(c_, root_, clientList_, XCB_ATOM_WINDOW, 1u << 16));
    struct Pending {
      xcb_window_t window;
      xcb_get_property_cookie_t pid, classNames;
    };
    std::vector<Pending> pending;
    for (const uint32_t window : Values32(list.get(), XCB_ATOM_WINDOW)) {
      pending.push_back({window, AskProperty(c_, window, wmPid_, XCB_ATOM_CARDINAL, 1),
                         AskProperty(c_, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 64)});
    }
    clients_.clear();
    for (const Pending& p : pending) {
      const auto pid = TakeProperty(c_, p.pid);
      const auto classNames = TakeProperty(c_, p.classNames);
      if (!pid || !classNames) continue;  // gone
      Client client{p.window, 0, {}};
      const std::vector<uint32_t> pids = Values32(pid.get(), XCB_ATOM_CARDINAL);
      client.pid = pids.empty() ? 0 : pids.front();
      if (classNames->type == XCB_ATOM_STRING && classNames->format == 8) {
        const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(classNames.get())),
                               xcb_get_property_value_length(classNames.get()));
        for (const QByteArray& name : bytes.split('\0'))
          if (!name.isEmpty()) client.classNames << QString::fromLocal8Bit(name);
      }
      clients_.push_back(std::move(client));
    }
  }

  XConnection x_{XConnection::QtDisplayName()};
  xcb_connection_t* c_ = nullptr;  // x_'s, once open
  xcb_window_t root_ = 0;
  xcb_atom_t clientList_ = XCB_ATOM_NONE;
  xcb_atom_t wmPid_ = XCB_ATOM_NONE;
  xcb_atom_t activeWindow_ = XCB_ATOM_NONE;
  std::unique_ptr<QSocketNotifier> notifier_;
  bool stale_ = true;
  std::vector<Client> clients_;
};

struct X11EditorHandoff::Keyboard {
  xdo_t* xdo = nullptr;
  ~Keyboard() {
    if (xdo) xdo_free(xdo);
  }
};

X11EditorHandoff::X11EditorHandoff() = default;
X11EditorHandoff::~X11EditorHandoff() = default;

X11EditorHandoff::Desktop* X11EditorHandoff::Windows() {
  if (!desktop_) {
    desktop_ = Desktop::Open();
    if (!desktop_) qCWarning(lcPlatform) << "cannot open the display to find the editor's window";
  }
  return desktop_.get();
}

X11EditorHandoff::Keyboard* X11EditorHandoff::Keys() {
  if (!keys_) {
    keys_ = std::make_unique<Keyboard>();
    XSetErrorHandler(&IgnoreXError);
    // On the display of Qt's windows, as the connection that finds them.
    const QByteArray display = XConnection::QtDisplayName();
    keys_->xdo = xdo_new(display.isEmpty() ? nullptr : display.constData());
    if (!keys_->xdo) qCWarning(lcPlatform) << "libxdo cannot open the display";
  }
  return keys_->xdo ? keys_.get() : nullptr;
}

EditorHandoff::Pid X11EditorHandoff::Start(const QString& program) {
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

bool X11EditorHandoff::Running(Pid pid) {
  if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM)) return false;
  // Where nothing reaps orphans (a container without an init), an editor that
  // ended stays a zombie: it has gone all the same. The state follows the
  // parenthesised command name.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray line = stat.read(4096);
  const qsizetype close = line.lastIndexOf(')');
  return close < 0 || close + 2 >= line.size() || (line[close + 2] != 'Z' && line[close + 2] != 'X');
}

EditorHandoff::WindowId X11EditorHandoff::FindWindow(Pid pid) {
  Desktop* d = Windows();
  if (!d || pid <= 0) return 0;
  return d->Find([&](const Desktop::Client& c) { return c.pid == pid; });
}

EditorHandoff::WindowId X11EditorHandoff::FindProgramWindow(const QString& program) {
  Desktop* d = Windows();
  const QString name = QFileInfo(program).fileName();
  if (!d || name.isEmpty()) return 0;
  // The program's name against WM_CLASS, case aside ("featherpad" is "FeatherPad").
  return d->Find([&](const Desktop::Client& c) { return c.classNames.contains(name, Qt::CaseInsensitive); });
}

bool X11EditorHandoff::Activate(WindowId window) {
  Desktop* d = Windows();
  return d && window != 0 && d->Activate(static_cast<xcb_window_t>(window));
}

bool X11EditorHandoff::IsActive(WindowId window) {
  Desktop* d = Windows();
  return d && window != 0 && d->ActiveWindow() == window;
}

bool X11EditorHandoff::ModifiersReleased() {
  Desktop* d = Windows();
  return d && d->ModifiersReleased();
}

bool X11EditorHandoff::SendPaste() {
  Keyboard* k = Keys();
  // To the window with the focus through XTEST: toolkits ignore synthetic events sent to a window.
  return k && xdo_send_keysequence_window(k->xdo, CURRENTWINDOW, "ctrl+v", 12000) == XDO_SUCCESS;
}

}  // namespace tess
