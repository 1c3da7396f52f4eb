// The process: its single-instance lock, its folder, its current folder.
#pragma once
#include <cstdint>
#include <string>

// Takes the lock named `name` in `folder` (empty: the user's runtime folder,
// $XDG_RUNTIME_DIR, else the system's temporary folder). The lock is a locked
// file, so the kernel frees it when the process ends in any way. False when
// another process holds it (or it cannot be made).
bool PlatformAcquireInstanceLock(const char* name, const std::string& folder);
void PlatformReleaseInstanceLock();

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
