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

#include <cstdint>
#include <cstdio>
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

int Play(ca_context* context, const std::string& path, uint32_t play) {
  ca_proplist* props = nullptr;
  int result = ca_proplist_create(&props);
  if (result != CA_SUCCESS) return result;
  static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.c_str()));
  static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event"));
  static_cast<void>(ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never"));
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
