#include "platform/x11/XConnection.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

// From Xlib, whose header would bring macros (Status, None, Bool) into this file.
extern "C" char* XDisplayString(Display* display);

namespace tess {

namespace {

// How often a wait looks whether it was called off.
constexpr int kCancelCheckMs = 50;

int64_t Now() { return QDeadlineTimer::current().deadline(); }

// Interns every name in one round trip and stores each atom where its pair
// points (0 for one the server did not give). True when all were given.
bool InternAtoms(xcb_connection_t* c, XConnection::Atoms names) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  cookies.reserve(names.size());
  for (const auto& [atom, name] : names)
    cookies.push_back(xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
  bool all = true;
  auto cookie = cookies.begin();
  for (const auto& [atom, name] : names) {
    const XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, *cookie++, nullptr));
    *atom = reply ? reply->atom : 0;
    all = all && *atom != 0;
  }
  return all;
}

}  // namespace

XConnection::XConnection(QByteArray displayName) : displayName_(std::move(displayName)) {}

XConnection::~XConnection() { Close(); }

QByteArray XConnection::QtDisplayName() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  auto* x11 = app != nullptr ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 != nullptr ? x11->display() : nullptr;
  return display != nullptr ? QByteArray(XDisplayString(display)) : QByteArray();
}

void XConnection::Close() {
  if (c_ != nullptr) xcb_disconnect(c_);
  c_ = nullptr;
  root_ = 0;
  rootVisual_ = 0;
}

bool XConnection::Connected() const { return c_ != nullptr && xcb_connection_has_error(c_) == 0; }

bool XConnection::Open(Atoms atoms) {
  if (Connected()) return true;
  Close();
  if (failed_) return false;
  const auto fail = [this] {
    Close();
    failed_ = true;
    return false;
  };
  int screenNumber = 0;
  c_ = xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber);
  if (xcb_connection_has_error(c_) != 0) return fail();
  // libxcb asks for it where the system has SOCK_CLOEXEC; made sure of here.
  const int fd = xcb_get_file_descriptor(c_);
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c_));
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return fail();
  root_ = screens.data->root;
  rootVisual_ = screens.data->root_visual;
  if (!InternAtoms(c_, atoms)) return fail();
  return true;
}

uint32_t XConnection::NewWindow(uint32_t eventMask) {
  const uint32_t window = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    rootVisual_, XCB_CW_EVENT_MASK, &eventMask);
  return window;
}

bool XConnection::Wait(int64_t deadlineMs, const std::atomic<bool>* cancel, const Accept& accept) {
  while (true) {
    if (cancel != nullptr && cancel->load()) return false;
    Event event(xcb_poll_for_event(c_));
    if (!event) {
      if (xcb_connection_has_error(c_) != 0) return false;
      const int64_t left = deadlineMs - Now();
      if (left <= 0) return false;
      pollfd pfd{xcb_get_file_descriptor(c_), POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left, kCancelCheckMs)));
      continue;
    }
    if (accept(event)) return true;
  }
}

uint32_t XConnection::ServerTime(uint32_t window, uint32_t property, int64_t deadlineMs,
                                 const std::atomic<bool>* cancel, const std::function<void(Event)>& other) {
  // Appending nothing changes no value, but the server still reports the change
  // with its time.
  xcb_change_property(c_, XCB_PROP_MODE_APPEND, window, property, XCB_ATOM_INTEGER, 32, 0, nullptr);
  xcb_flush(c_);
  uint32_t time = 0;
  static_cast<void>(Wait(deadlineMs, cancel, [&](Event& event) {
    if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY) {
      const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
      if (notify->window == window && notify->atom == property) {
        time = notify->time;
        return true;
      }
    }
    if (other) other(std::move(event));
    return false;
  }));
  return time;
}

}  // namespace tess
