/*
 * Counts every file operation that asks the seam and, at the armed count, fails it with EIO or
 * ends the process at once; only test builds compile it.
 */
#include "files/FileFaults.h"

#ifdef TESSALORO_FILE_FAULTS
#include <cerrno>
#include <unistd.h>

namespace tess::faults {
namespace {
int g_target = 0;
int g_seen = 0;
Mode g_mode = Mode::Fail;
bool g_sticky = false;
}  // namespace

void Arm(int k, Mode mode, bool sticky) {
  g_target = k;
  g_seen = 0;
  g_mode = mode;
  g_sticky = sticky;
}

int OpsSeen() { return g_seen; }

bool FaultHere(const char*) {
  ++g_seen;
  if (g_target <= 0 || g_seen < g_target) return false;
  // With Arm(3, Fail), calls 1 and 2 pass and call 3 fails; call 4 passes unless the seam is
  // sticky.
  if (g_seen > g_target && !g_sticky) return false;
  if (g_mode == Mode::Crash) ::_exit(kCrashExit);
  errno = EIO;
  return true;
}

}  // namespace tess::faults
#endif
