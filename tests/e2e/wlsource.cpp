// A Wayland program that owns the clipboard through data-control, for the tests:
//   wlsource [--type MIME]... [--cut BYTES] (--file PATH | TEXT)
// Offers the text under every type given (text/plain;charset=utf-8 when none),
// says "ready" on its output once the selection is its own, and serves each
// reader until another selection replaces its own. With --cut it writes only
// that many bytes to the first reader and ends at once: an owner that quits in
// the middle of a transfer.

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <wayland-client.h>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

struct Globals {
  uint32_t seat = 0;
  uint32_t manager = 0;
};

std::string text;
long cut = -1;
bool cancelled = false;

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0 && globals->seat == 0) globals->seat = name;
  if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0) globals->manager = name;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

void OnSend(void*, zwlr_data_control_source_v1*, const char*, int32_t fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const size_t total = cut >= 0 ? std::min<size_t>(static_cast<size_t>(cut), text.size()) : text.size();
  size_t written = 0;
  while (written < total) {
    const ssize_t put = ::write(fd, text.data() + written, total - written);
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  if (cut >= 0) ::_exit(0);  // the pipe and the connection close with the process
  ::close(fd);
}

void OnCancelled(void*, zwlr_data_control_source_v1*) { cancelled = true; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> types;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      types.emplace_back(argv[++i]);
    } else if (arg == "--cut" && i + 1 < argc) {
      cut = std::atol(argv[++i]);
    } else if (arg == "--file" && i + 1 < argc) {
      std::ifstream file(argv[++i], std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } else {
      text = arg;
    }
  }
  if (types.empty()) types.emplace_back("text/plain;charset=utf-8");
  std::signal(SIGPIPE, SIG_IGN);

  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "wlsource: no Wayland display\n");
    return 1;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  static const wl_registry_listener registryListener{OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(registry, &registryListener, &globals);
  wl_display_roundtrip(display);
  if (globals.seat == 0 || globals.manager == 0) {
    std::fprintf(stderr, "wlsource: the compositor offers no zwlr_data_control_manager_v1\n");
    return 1;
  }
  auto* manager = static_cast<zwlr_data_control_manager_v1*>(
      wl_registry_bind(registry, globals.manager, &zwlr_data_control_manager_v1_interface, 1));
  auto* seat = static_cast<wl_seat*>(wl_registry_bind(registry, globals.seat, &wl_seat_interface, 1));
  zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(manager);
  static const zwlr_data_control_source_v1_listener sourceListener{OnSend, OnCancelled};
  zwlr_data_control_source_v1_add_listener(source, &sourceListener, nullptr);
  for (const std::string& type : types) zwlr_data_control_source_v1_offer(source, type.c_str());
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_roundtrip(display);
  std::printf("ready\n");
  std::fflush(stdout);
  while (!cancelled && wl_display_dispatch(display) != -1) {
  }
  wl_display_disconnect(display);
  return 0;
}
