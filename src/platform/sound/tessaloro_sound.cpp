// Plays wave files through the desktop's event-sound library on request. The
// tray program keeps one running while sounds are asked for: the audio stack
// (sound-server client, decoders) lives here, since those libraries cannot be
// unloaded from a process once loaded, and it connects to the sound server once
// instead of at every sound.
//
// Requests on standard input, each ended by a NUL byte: a file's path plays that
// file (stopping the sound before it); an empty request stops the sound.
// Answers on standard output, one line per play, numbered from 1 in the order the
// plays were asked: "<n> 0" once it has ended or been stopped (it was heard),
// "<n> 1" when it could not start (no device, no server, bad file).
// The helper ends when its standard input closes.

#include <canberra.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace {

// One sound at a time: a new play or a stop cancels the one before.
constexpr uint32_t kSoundId = 1;

std::mutex answerLock;

// Answers come from the library's own thread (a sound's end) and from the
// reading thread (a sound that could not start).
void Answer(uint32_t play, int status) {
  const std::lock_guard<std::mutex> lock(answerLock);
  std::printf("%u %d\n", play, status);
  std::fflush(stdout);
}

// Called on the library's own thread when a sound has ended, failed part-way or
// been stopped: all were heard, at least in part.
void Ended(ca_context*, uint32_t, int, void* play) { Answer(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(play)), 0); }

// The name the sound server keeps a file's sound under: the file as it is now,
// so that a file changed or replaced at the same path is a new sound. The
// server takes only letters, digits, '.', '-' and '_' in a name. Empty when
// the file cannot be looked at (it is then played from the file).
std::string CacheName(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {};
  const std::string identity = path + '\n' + std::to_string(info.st_size) + '\n' + std::to_string(info.st_mtim.tv_sec) +
                               '.' + std::to_string(info.st_mtim.tv_nsec) + '\n' + std::to_string(info.st_ino);
  char name[40];
  std::snprintf(name, sizeof name, "tessaloro-%016zx", std::hash<std::string>{}(identity));
  return name;
}

int Play(ca_context* context, const std::string& path, uint32_t play) {
  ca_proplist* props = nullptr;
  int result = ca_proplist_create(&props);
  if (result != CA_SUCCESS) return result;
  static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str()));
  static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event"));
  // A sound played at every capture is uploaded to the sound server once and
  // played from its cache afterwards: no file read, decoding or stream set-up
  // per play. Back ends without a cache play the file as before.
  const std::string name = CacheName(path);
  if (!name.empty()) static_cast<void>(ca_proplist_sets(props, CA_PROP_EVENT_ID, name.c_str()));
  static_cast<void>(ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, name.empty() ? "never" : "permanent"));
  result = ca_context_play_full(context, kSoundId, props, Ended, reinterpret_cast<void*>(static_cast<uintptr_t>(play)));
  static_cast<void>(ca_proplist_destroy(props));
  return result;
}

}  // namespace

int main(int argc, char**) {
  if (argc != 1) {
    std::fprintf(stderr, "usage: tessaloro-sound < requests\n");
    return 2;
  }
  ca_context* context = nullptr;
  if (ca_context_create(&context) != CA_SUCCESS) context = nullptr;
  if (context != nullptr) {
    static_cast<void>(ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tessaloro", CA_PROP_APPLICATION_ID,
                                              "io.github.tessaloro.tessaloro", nullptr));  // labels only
    // Connected now, so the first sound costs no more than the next. A failure
    // here shows at the first play.
    static_cast<void>(ca_context_open(context));
  }

  uint32_t plays = 0;
  std::string request;
  for (int c = std::getchar(); c != EOF; c = std::getchar()) {
    if (c != '\0') {
      request.push_back(static_cast<char>(c));
      continue;
    }
    if (context != nullptr) static_cast<void>(ca_context_cancel(context, kSoundId));  // none playing is fine
    if (!request.empty()) {
      ++plays;
      // A failure is told in the answer alone: a machine without sound is common.
      if (context == nullptr || Play(context, request, plays) != CA_SUCCESS) Answer(plays, 1);
    }
    request.clear();
  }
  if (context != nullptr) static_cast<void>(ca_context_destroy(context));
  return 0;
}
