// The process: its locks, its folder, its current folder, its signals.
#pragma once
#include <cstdint>
#include <string>

// The user's own folder for the single-instance lock, the game folders'
// locks and the engine's temporary folders: $XDG_RUNTIME_DIR when it is an
// absolute path to a folder of this user that is no link and that no one
// else may write, else "vorlane-UID" in $TMPDIR (when absolute) or /tmp,
// made with mode 0700 and checked the same way (a folder of ours with a
// looser mode is tightened). `override`, when not empty, stands in for that
// choice (tests) and is checked the same way. Returns an open descriptor of
// the folder (the caller closes it) and its path, or -1 with *why.
int PlatformOpenUserFolder(const std::string& override, std::string* pathOut, std::string* why);

// A lock is a locked file in the user's folder, opened without following a
// link, so the kernel frees it when the process ends in any way; its file is
// removed when it is released.
enum class PlatformLockState { Taken, Held, Failed };
struct PlatformLockResult {
  PlatformLockState state = PlatformLockState::Failed;
  std::string path;  // the lock file (or the folder that failed)
  std::string why;   // Failed: the reason, in words
  bool taken() const { return state == PlatformLockState::Taken; }
};

// The single-instance lock `name`.lock, one per user: Held when another
// process of the user holds it.
PlatformLockResult PlatformAcquireInstanceLock(const char* name, const std::string& userFolder = std::string());
void PlatformReleaseInstanceLock();

// The lock of one game folder, named from the folder's real path, beside the
// instance lock: Held while another run of that folder (a game or a headless
// run) holds it; runs of other folders never meet it.
PlatformLockResult PlatformAcquireFolderLock(const std::string& gameFolder,
                                             const std::string& userFolder = std::string());
void PlatformReleaseFolderLock();

// A hang-up (SIGHUP: the terminal or the session went away) ends the game as
// SIGTERM does: caught from now on (unless the process was started with it
// ignored, as by nohup), it is taken once by PlatformTakeHangUp.
void PlatformCatchHangUp();
bool PlatformTakeHangUp();

// The name the program was started by, for its lines on standard error.
const char* PlatformProgramName();

// The folder of the running executable, full length, without a trailing
// slash; empty when it cannot be read.
std::string PlatformExecutableFolder();

// Makes the folder the current folder; true on success.
bool PlatformSetCurrentFolder(const std::string& folder);

// CPU time used by this process, in microseconds (benchmarks).
uint64_t PlatformProcessCpuMicros();

// Free memory, for the picture cache's budget: the kernel's MemAvailable as
// available physical memory, and as available virtual memory what a 32-bit
// process would have left of its 2 GiB (2 GiB less this process's resident
// size, at least 0). A reading that fails gives 0.
struct PlatformMemoryStatus {
  uint64_t availablePhysical;
  uint64_t availableVirtual;
};
PlatformMemoryStatus PlatformReadMemoryStatus();
// Test seam: fixed readings until switched off again.
void PlatformOverrideMemoryStatus(bool on, uint64_t availablePhysical, uint64_t availableVirtual);

// Keeps large freed blocks (pictures, surfaces) in the process's heap for
// reuse instead of handing each back to the system at once: a new surface
// then takes memory already mapped, and its first write faults in no fresh
// pages (which cost a cache hit more than its copy). Start-up calls it.
void PlatformReuseLargeBlocks();
