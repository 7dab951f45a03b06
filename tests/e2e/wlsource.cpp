// A Wayland program that owns the clipboard through data-control, for the tests:
//   wlsource [--type MIME]... [--latin1 MIME]... [--cut BYTES] [--endless] (--file PATH | TEXT)
// Offers the text under every type given, in their order (text/plain;charset=utf-8
// when none), says "ready" on its output once the selection is its own, and
// serves each reader until another selection replaces its own. A type given
// with --latin1 has its text converted to Latin-1. With --cut it writes only
// that many bytes to the first reader and ends at once: an owner that quits in
// the middle of a transfer. With --endless it writes the text over and over to
// each reader until the reader closes its end, then says "closed after BYTES".

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
std::vector<std::string> latin1Types;  // of those offered
long cut = -1;
bool endless = false;
bool cancelled = false;

// The text with every character below 256 as one byte; the tests give no others.
std::string Latin1(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte >= 0xC0 && i + 1 < utf8.size()) {
      out += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

bool WriteAll(int fd, const std::string& bytes, size_t size) {
  size_t written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd, bytes.data() + written, size - written);
    if (put <= 0) return false;
    written += static_cast<size_t>(put);
  }
  return true;
}

void OnGlobal(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t) {
  auto* globals = static_cast<Globals*>(data);
  if (std::strcmp(interface, "wl_seat") == 0 && globals->seat == 0) globals->seat = name;
  if (std::strcmp(interface, "zwlr_data_control_manager_v1") == 0) globals->manager = name;
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

void OnSend(void*, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const bool latin1 = std::find(latin1Types.begin(), latin1Types.end(), mime) != latin1Types.end();
  const std::string bytes = latin1 ? Latin1(text) : text;
  const size_t total = cut >= 0 ? std::min<size_t>(static_cast<size_t>(cut), bytes.size()) : bytes.size();
  bool open = WriteAll(fd, bytes, total);
  if (cut >= 0) ::_exit(0);  // the pipe and the connection close with the process
  if (endless) {
    unsigned long long written = total;
    while (open && (open = WriteAll(fd, bytes, bytes.size()))) written += bytes.size();
    std::printf("closed after %llu\n", written);
    std::fflush(stdout);
  }
  ::close(fd);
}

void OnCancelled(void*, zwlr_data_control_source_v1*) { cancelled = true; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> types;  // all offered, in order
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--type" && i + 1 < argc) {
      types.emplace_back(argv[++i]);
    } else if (arg == "--latin1" && i + 1 < argc) {
      latin1Types.emplace_back(argv[++i]);
      types.push_back(latin1Types.back());
    } else if (arg == "--cut" && i + 1 < argc) {
      cut = std::atol(argv[++i]);
    } else if (arg == "--endless") {
      endless = true;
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
