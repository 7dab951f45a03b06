#pragma once
// A test seam in the file layer: every operation that changes a file on disk
// (making a file written aside, writing it, renaming, linking, deleting) asks
// FaultHere first. Only the test build of the file layer (TESSALORO_FILE_FAULTS) can
// arm it; in the program it is a constant false that the compiler drops.

namespace tess::faults {

enum class Mode {
  Fail,   // the operation fails as if the disk were full or the file immutable
  Crash,  // the process ends at once, as if killed: nothing after it runs
};

// Exit status of a process ended by Mode::Crash.
inline constexpr int kCrashExit = 86;

#ifdef TESSALORO_FILE_FAULTS
// Arms the seam: the k-th file operation from now (1-based) fails or crashes;
// k == 0 disarms. In Fail mode every later operation fails as well when sticky.
void Arm(int k, Mode mode, bool sticky = false);
// File operations asked since the last Arm.
int OpsSeen();
// True when this operation is to fail. The atomic writer asks it after writing
// half its bytes, so a crash there leaves a partial file aside.
bool FaultHere(const char* op);
#else
inline constexpr bool FaultHere(const char*) { return false; }
#endif

}  // namespace tess::faults
