// A second process for the platform tests: holds an instance lock or owns the
// clipboard until it is killed (or a minute has passed, so it never lingers).
//
//   platform_helper lock <appDir>              prints "locked" or "refused"
//   platform_helper own-clipboard <text> [--secret] [--frozen]   prints "owned"
//   platform_helper bridge <text> [--clock-stamp]    prints "owned", then "changed"
//   platform_helper manager <delay ms>    prints "manager", then "empty"/"taken", "lost"
//
// --secret adds the password manager's mark; --frozen never answers a request,
// like a program that hangs while it owns the clipboard.
//
// bridge owns the clipboard once, as the XWayland bridge of a compositor does,
// and serves each line then read from standard input as its new text without
// taking the selection again; its TIMESTAMP moves with each text, or with
// --clock-stamp at every request, as a careless owner's would.
//
// manager stands in for another clipboard manager, as a desktop's own keeper
// works: it owns CLIPBOARD_MANAGER, reads the text of each new owner of the
// clipboard, and when an owner goes away takes the clipboard with that text
// after the delay, saying first how it found the clipboard then: "empty", or
// "taken" by someone else; "lost" when someone takes it from the manager later.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "platform/LockFileInstance.h"

namespace {

constexpr int kLifetimeMs = 60'000;

void Say(const char* word) {
  std::printf("%s\n", word);
  std::fflush(stdout);
}

int HoldLock(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  tess::LockFileInstance lock;
  if (!lock.TryAcquire(QString::fromLocal8Bit(argv[2]))) {
    Say("refused");
    return 1;
  }
  Say("locked");
  QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
  return app.exec();
}

int OwnClipboard(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList flags = QCoreApplication::arguments().mid(3);
  auto* mime = new QMimeData;
  mime->setText(QString::fromUtf8(argv[2]));
  if (flags.contains(QStringLiteral("--secret"))) {
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
  }
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
  Say("owned");
  if (flags.contains(QStringLiteral("--frozen"))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kLifetimeMs));
    return 0;
  }
  QTimer::singleShot(kLifetimeMs, &app, &QCoreApplication::quit);
  return app.exec();
}

xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

struct Atoms {
  xcb_atom_t clipboard, targets, timestamp, utf8;
  explicit Atoms(xcb_connection_t* c)
      : clipboard(Intern(c, "CLIPBOARD")), targets(Intern(c, "TARGETS")), timestamp(Intern(c, "TIMESTAMP")),
        utf8(Intern(c, "UTF8_STRING")) {}
};

xcb_window_t MakeWindow(xcb_connection_t* c) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
  return window;
}

// Answers a request for the clipboard with text as UTF8_STRING and stamp as TIMESTAMP.
void Serve(xcb_connection_t* c, const Atoms& atoms, const xcb_selection_request_event_t& request,
           const std::string& text, uint32_t stamp) {
  xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
  if (request.selection != atoms.clipboard) {
    property = XCB_NONE;
  } else if (request.target == atoms.targets) {
    const xcb_atom_t offered[] = {atoms.timestamp, atoms.targets, atoms.utf8};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM, 32, 3, offered);
  } else if (request.target == atoms.timestamp) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_INTEGER, 32, 1, &stamp);
  } else if (request.target == atoms.utf8) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms.utf8, 8,
                        static_cast<uint32_t>(text.size()), text.data());
  } else {
    property = XCB_NONE;
  }
  union {
    xcb_selection_notify_event_t notify;
    char bytes[32];  // every event sent is 32 bytes long
  } reply{};
  reply.notify.response_type = XCB_SELECTION_NOTIFY;
  reply.notify.time = request.time;
  reply.notify.requestor = request.requestor;
  reply.notify.selection = request.selection;
  reply.notify.target = request.target;
  reply.notify.property = property;
  xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reply.bytes);
  xcb_flush(c);
}

int Bridge(const char* first, bool clockStamp) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  const xcb_window_t window = MakeWindow(c);
  const Atoms atoms(c);
  xcb_set_selection_owner(c, window, atoms.clipboard, XCB_CURRENT_TIME);
  xcb_flush(c);
  Say("owned");

  std::string text = first;
  std::string input;
  uint32_t stamp = 1;
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {xcb_get_file_descriptor(c), POLLIN, 0}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLifetimeMs);
  while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(c)) {
    poll(fds, 2, 100);
    if (fds[0].revents & POLLIN) {
      char buffer[256];
      const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) fds[0].fd = -1;  // end of input: keep serving the last text
      if (n > 0) input.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = input.find('\n')) != std::string::npos; input.erase(0, end + 1)) {
        text = input.substr(0, end);
        ++stamp;
        Say("changed");
      }
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST)
        Serve(c, atoms, *reinterpret_cast<xcb_selection_request_event_t*>(event), text,
              clockStamp ? ++stamp : stamp);
      std::free(event);
    }
  }
  xcb_disconnect(c);
  return 0;
}

int Manager(int delayMs) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  const xcb_window_t window = MakeWindow(c);
  const Atoms atoms(c);
  const xcb_atom_t manager = Intern(c, "CLIPBOARD_MANAGER");
  const xcb_atom_t into = Intern(c, "STAND_IN_TEXT");
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (xfixes == nullptr || xfixes->present == 0) return 1;
  std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr));
  xcb_xfixes_select_selection_input(c, window, atoms.clipboard,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                        XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
  xcb_set_selection_owner(c, window, manager, XCB_CURRENT_TIME);
  xcb_flush(c);
  Say("manager");

  std::string text;
  bool owns = false;
  bool retaking = false;
  std::chrono::steady_clock::time_point retake;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLifetimeMs);
  while (std::chrono::steady_clock::now() < deadline && !xcb_connection_has_error(c)) {
    if (retaking && std::chrono::steady_clock::now() >= retake) {
      retaking = false;
      xcb_get_selection_owner_reply_t* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atoms.clipboard), nullptr);
      Say(owner != nullptr && owner->owner != XCB_NONE ? "taken" : "empty");
      std::free(owner);
      xcb_set_selection_owner(c, window, atoms.clipboard, XCB_CURRENT_TIME);
      xcb_flush(c);
      owns = true;
    }
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    poll(&fd, 1, 10);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const uint8_t type = event->response_type & 0x7f;
      if (type == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
        const auto* notice = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
        if (notice->owner != window && notice->owner != XCB_NONE) {
          retaking = false;
          xcb_convert_selection(c, window, atoms.clipboard, atoms.utf8, into, XCB_CURRENT_TIME);
        } else if (notice->owner == XCB_NONE && notice->subtype != XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER) {
          retaking = true;
          retake = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        }
      } else if (type == XCB_SELECTION_NOTIFY) {
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
        if (notify->property != XCB_NONE) {
          xcb_get_property_reply_t* value = xcb_get_property_reply(
              c, xcb_get_property(c, 1, window, into, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
          if (value != nullptr)
            text.assign(static_cast<const char*>(xcb_get_property_value(value)),
                        static_cast<size_t>(xcb_get_property_value_length(value)));
          std::free(value);
        }
      } else if (type == XCB_SELECTION_REQUEST) {
        Serve(c, atoms, *reinterpret_cast<xcb_selection_request_event_t*>(event), text, 1);
      } else if (type == XCB_SELECTION_CLEAR) {
        if (reinterpret_cast<xcb_selection_clear_event_t*>(event)->selection == atoms.clipboard && owns) {
          owns = false;
          Say("lost");
        }
      }
      std::free(event);
    }
    xcb_flush(c);
  }
  xcb_disconnect(c);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && qstrcmp(argv[1], "lock") == 0) return HoldLock(argc, argv);
  if (argc >= 3 && qstrcmp(argv[1], "own-clipboard") == 0) return OwnClipboard(argc, argv);
  if (argc >= 3 && qstrcmp(argv[1], "bridge") == 0)
    return Bridge(argv[2], argc >= 4 && qstrcmp(argv[3], "--clock-stamp") == 0);
  if (argc >= 3 && qstrcmp(argv[1], "manager") == 0) return Manager(std::atoi(argv[2]));
  std::fprintf(stderr,
               "usage: platform_helper lock <appDir> | own-clipboard <text> [--secret] [--frozen]"
               " | bridge <text> [--clock-stamp] | manager <delay ms>\n");
  return 2;
}
