// Plays one wave file through the desktop's event-sound library and exits once
// it has been played. The tray program starts it for each sound, so the audio
// stack (sound-server client, decoders) lives only as long as the sound does:
// those libraries cannot be unloaded from a process once loaded.
// Exit status: 0 played, 1 could not start playing (no device, no server, bad file), 2 usage.

#include <canberra.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

std::mutex finishedLock;
std::condition_variable finishedSignal;
bool finished = false;

// Called on the library's own thread when the sound has ended or failed.
void Finished(ca_context*, uint32_t, int, void*) {
  const std::lock_guard<std::mutex> lock(finishedLock);
  finished = true;
  finishedSignal.notify_one();
}

// A sound server that never reports the end must not leave the helper behind.
constexpr auto kLongestSound = std::chrono::seconds(60);

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessaloro-sound <file.wav>\n");
    return 2;
  }
  ca_context* context = nullptr;
  if (ca_context_create(&context) != CA_SUCCESS) return 1;
  static_cast<void>(ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tessaloro", CA_PROP_APPLICATION_ID,
                                            "io.github.tessaloro.tessaloro", nullptr));  // labels only
  ca_proplist* props = nullptr;
  int result = ca_proplist_create(&props);
  if (result == CA_SUCCESS) {
    static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, argv[1]));
    static_cast<void>(ca_proplist_sets(props, CA_PROP_MEDIA_ROLE, "event"));
    static_cast<void>(ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never"));
    result = ca_context_play_full(context, 1, props, Finished, nullptr);
    static_cast<void>(ca_proplist_destroy(props));
  }
  // A failure is told by the exit status alone: a machine without sound is common.
  // Only a sound that could not start counts; one cut short (a device under-run on
  // a loaded machine) has been heard.
  if (result == CA_SUCCESS) {
    std::unique_lock<std::mutex> lock(finishedLock);
    static_cast<void>(finishedSignal.wait_for(lock, kLongestSound, [] { return finished; }));
  }
  static_cast<void>(ca_context_destroy(context));
  return result == CA_SUCCESS ? 0 : 1;
}
