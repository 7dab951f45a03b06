// Two roles for the hand-off storm, on the display named by DISPLAY:
//   handoff_helper churn
//     creates and destroys small top-level windows (each with a child) at a high
//     rate until it is ended, so that windows vanish while others search them;
//   handoff_helper editor LOG MODEFILE
//     a stand-in editor: appends "start" to LOG, then by the first word of
//     MODEFILE either ends at once ("gone") or maps a window of its own and
//     appends "paste" to LOG when a key arrives with Ctrl held ("window"); it
//     ends after the paste, or after 20 s.

#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

void Append(const char* path, const char* line) {
  std::ofstream out(path, std::ios::app);
  out << line << '\n';
}

xcb_window_t TopLevel(xcb_connection_t* c, xcb_screen_t* screen, int16_t x, uint32_t events) {
  const xcb_window_t w = xcb_generate_id(c);
  const uint32_t values[] = {screen->white_pixel, events};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, 40, 60, 40, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  return w;
}

int Churn(xcb_connection_t* c, xcb_screen_t* screen) {
  const xcb_atom_t pidAtom = Atom(c, "_NET_WM_PID");
  // Windows that never take the focus, so that the keys of the test reach the program.
  const xcb_atom_t typeAtom = Atom(c, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t notification = Atom(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
  const uint32_t hints[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};  // InputHint, input false
  const uint32_t pid = static_cast<uint32_t>(getpid());
  std::vector<xcb_window_t> windows;
  for (int round = 0; !xcb_connection_has_error(c); ++round) {
    for (int i = 0; i < 6; ++i) {
      const xcb_window_t w = TopLevel(c, screen, static_cast<int16_t>(20 + 70 * i), 0);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, pidAtom, XCB_ATOM_CARDINAL, 32, 1, &pid);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 12, "churn\0Churn\0");
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, typeAtom, XCB_ATOM_ATOM, 32, 1, &notification);
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9, hints);
      const xcb_window_t child = xcb_generate_id(c);
      xcb_create_window(c, XCB_COPY_FROM_PARENT, child, w, 5, 5, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                        screen->root_visual, 0, nullptr);
      xcb_map_window(c, child);
      xcb_map_window(c, w);
      windows.push_back(w);
    }
    xcb_flush(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 + round % 7));
    for (const xcb_window_t w : windows) xcb_destroy_window(c, w);
    windows.clear();
    xcb_flush(c);
    // Errors and events are of no interest; they are only taken off the queue.
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

int Editor(xcb_connection_t* c, xcb_screen_t* screen, const char* log, const char* modeFile) {
  Append(log, "start");
  std::string mode;
  std::ifstream(modeFile) >> mode;
  if (mode != "window") return 0;
  const xcb_window_t w = TopLevel(c, screen, 400, XCB_EVENT_MASK_KEY_PRESS);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 28,
                      "handoffeditor\0HandoffEditor\0");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 13, "handoffeditor");
  xcb_map_window(c, w);
  xcb_flush(c);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  while (std::chrono::steady_clock::now() < end && !xcb_connection_has_error(c)) {
    poll(&fd, 1, 100);
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      const bool paste = (event->response_type & 0x7f) == XCB_KEY_PRESS &&
                         (reinterpret_cast<xcb_key_press_event_t*>(event)->state & XCB_MOD_MASK_CONTROL);
      std::free(event);
      if (paste) {
        Append(log, "paste");
        return 0;
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string role = argc > 1 ? argv[1] : "";
  int screenNumber = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  int rc = 2;
  if (role == "churn") rc = Churn(c, screens.data);
  if (role == "editor" && argc == 4) rc = Editor(c, screens.data, argv[2], argv[3]);
  xcb_disconnect(c);
  return rc;
}
