#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {
int g_lockFd = -1;

struct MemoryOverride {
  std::atomic<bool> on{false};
  std::atomic<uint64_t> physical{0}, virtualBytes{0};
};
MemoryOverride g_memoryOverride;

constexpr uint64_t kThirtyTwoBitSpace = 2ull << 30;  // what a 32-bit process may use

// "MemAvailable:  123456 kB" of /proc/meminfo, in bytes.
uint64_t ReadMemAvailable() {
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return 0;
  char line[256];
  uint64_t bytes = 0;
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      bytes = static_cast<uint64_t>(kib) * 1024u;
      break;
    }
  }
  std::fclose(f);
  return bytes;
}

// The resident size of this process from /proc/self/statm (pages).
uint64_t ReadResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long long total = 0, resident = 0;
  const int got = std::fscanf(f, "%llu %llu", &total, &resident);
  std::fclose(f);
  if (got != 2) return 0;
  const long page = sysconf(_SC_PAGESIZE);
  return static_cast<uint64_t>(resident) * static_cast<uint64_t>(page > 0 ? page : 4096);
}

}  // namespace

PlatformMemoryStatus PlatformReadMemoryStatus() {
  if (g_memoryOverride.on.load()) return {g_memoryOverride.physical.load(), g_memoryOverride.virtualBytes.load()};
  const uint64_t resident = ReadResidentBytes();
  return {ReadMemAvailable(), resident < kThirtyTwoBitSpace ? kThirtyTwoBitSpace - resident : 0};
}

void PlatformOverrideMemoryStatus(bool on, uint64_t availablePhysical, uint64_t availableVirtual) {
  g_memoryOverride.physical = availablePhysical;
  g_memoryOverride.virtualBytes = availableVirtual;
  g_memoryOverride.on = on;
}

bool PlatformAcquireInstanceLock(const char* name, const std::string& folder) {
  std::string dir = folder;
  if (dir.empty()) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    dir = (runtime && runtime[0]) ? std::string(runtime) : std::filesystem::temp_directory_path(ec).string();
  }
  std::string path = dir + "/" + name + ".lock";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  if (g_lockFd >= 0) close(g_lockFd);
  g_lockFd = fd;
  return true;
}

void PlatformReleaseInstanceLock() {
  if (g_lockFd >= 0) {
    close(g_lockFd);
    g_lockFd = -1;
  }
}

std::string PlatformExecutableFolder() {
  // The link can be longer than any fixed buffer: grow until it fits.
  std::vector<char> buf(512);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buf.size()) {
      std::string path(buf.data(), static_cast<size_t>(n));
      size_t slash = path.rfind('/');
      if (slash == std::string::npos) return path;
      if (slash == 0) return "/";
      return path.substr(0, slash);
    }
    buf.resize(buf.size() * 2);
  }
}

bool PlatformSetCurrentFolder(const std::string& folder) { return !folder.empty() && chdir(folder.c_str()) == 0; }

uint64_t PlatformProcessCpuMicros() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto micros = [](const struct timeval& tv) {
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
  };
  return micros(usage.ru_utime) + micros(usage.ru_stime);
}

void PlatformReuseLargeBlocks() {
  // Blocks up to 64 MiB come from the heap (an 800 x 600 page is 1.9 MB);
  // up to 128 MiB freed at its top stays mapped.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}
