#include "platform/process.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A lock taken: the user's folder held open, the locked file, its name.
struct HeldLock {
  int folderFd = -1;
  int fd = -1;
  std::string name;
};
HeldLock g_instanceLock, g_folderLock;

volatile sig_atomic_t g_hangUp = 0;
void OnHangUp(int) { g_hangUp = 1; }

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

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Opens path as a folder of this user, no link, that no one else may write
// (with `tighten`, a folder of ours with a looser mode gets 0700); -1 with
// *why in words.
int OpenOwnFolder(const std::string& path, bool tighten, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error == ELOOP || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
      *why = path + " is a link, not a folder of its own";
    } else if (error == ENOTDIR) {
      *why = path + " is not a folder";
    } else {
      *why = path + ": " + Reason(error);
    }
    return -1;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *why = path + ": " + Reason(errno);
  } else if (st.st_uid != geteuid()) {
    *why = path + " belongs to another user";
  } else if ((st.st_mode & 022) != 0 && !(tighten && fchmod(fd, 0700) == 0)) {
    *why = path + " may be written by other users";
  } else {
    return fd;
  }
  close(fd);
  return -1;
}

void ReleaseLock(HeldLock* lock) {
  if (lock->fd >= 0) {
    // Removed while still held: a run that opens the old file now finds the
    // name gone once it has the lock, and starts again with a new file.
    unlinkat(lock->folderFd, lock->name.c_str(), 0);
    close(lock->fd);
  }
  if (lock->folderFd >= 0) close(lock->folderFd);
  *lock = HeldLock{};
}

// Takes the lock `name` in the user's folder into slot (a lock held there
// before is released once the new one is taken; the same lock taken twice
// is held by the first).
PlatformLockResult TakeLock(HeldLock* slot, const std::string& userFolder, const std::string& name) {
  PlatformLockResult r;
  std::string folder;
  const int folderFd = PlatformOpenUserFolder(userFolder, &folder, &r.why);
  if (folderFd < 0) return r;
  r.path = folder + "/" + name;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      r.why = r.path + (errno == ELOOP ? std::string(" is a link") : ": " + Reason(errno));
      break;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      r.why = r.path + " is not a plain file";
      close(fd);
      break;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) {
        r.state = PlatformLockState::Held;
      } else {
        r.why = r.path + ": " + Reason(error);
      }
      break;
    }
    // The holder before may have removed the file as this run opened it:
    // the lock counts only while the name still leads to this file.
    struct stat now;
    if (fstatat(folderFd, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != st.st_ino ||
        now.st_dev != st.st_dev) {
      close(fd);
      continue;
    }
    ReleaseLock(slot);
    slot->folderFd = folderFd;
    slot->fd = fd;
    slot->name = name;
    r.state = PlatformLockState::Taken;
    return r;
  }
  if (r.state == PlatformLockState::Failed && r.why.empty()) r.why = r.path + " keeps being replaced";
  close(folderFd);
  return r;
}

}  // namespace

int PlatformOpenUserFolder(const std::string& override, std::string* pathOut, std::string* why) {
  std::string path;
  int fd = -1;
  if (!override.empty()) {
    path = override;
    fd = OpenOwnFolder(path, false, why);
  } else {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
      std::string ignored;
      path = runtime;
      fd = OpenOwnFolder(path, false, &ignored);
    }
    if (fd < 0) {
      // No runtime folder of the user's own: one in the temporary folder,
      // named with the user id.
      const char* tmp = getenv("TMPDIR");
      std::string base = (tmp && tmp[0] == '/') ? tmp : "/tmp";
      while (!base.empty() && base.back() == '/') base.pop_back();
      path = base + "/vorlane-" + std::to_string(static_cast<unsigned long>(geteuid()));
      if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        *why = path + " cannot be made (" + Reason(errno) + ")";
        return -1;
      }
      fd = OpenOwnFolder(path, true, why);
    }
  }
  if (fd >= 0 && pathOut) *pathOut = path;
  return fd;
}

PlatformLockResult PlatformAcquireInstanceLock(const char* name, const std::string& userFolder) {
  return TakeLock(&g_instanceLock, userFolder, std::string(name) + ".lock");
}

void PlatformReleaseInstanceLock() { ReleaseLock(&g_instanceLock); }

PlatformLockResult PlatformAcquireFolderLock(const std::string& gameFolder, const std::string& userFolder) {
  // One name per folder however it is reached (links, "..", a trailing
  // slash): a hash of its real path, FNV-1a over 64 bits.
  std::string real = gameFolder;
  if (char* resolved = realpath(gameFolder.c_str(), nullptr)) {
    real = resolved;
    free(resolved);
  }
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : real) hash = (hash ^ c) * 0x100000001b3ull;
  char name[48];
  std::snprintf(name, sizeof name, "vorlane-game-%016llx.lock", static_cast<unsigned long long>(hash));
  return TakeLock(&g_folderLock, userFolder, name);
}

void PlatformReleaseFolderLock() { ReleaseLock(&g_folderLock); }

void PlatformCatchHangUp() {
  struct sigaction old;
  if (sigaction(SIGHUP, nullptr, &old) != 0) return;
  // Started ignoring it (nohup), or with a handler of its own: left alone.
  if ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) return;
  struct sigaction sa {};
  sa.sa_handler = OnHangUp;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &sa, nullptr);
}

bool PlatformTakeHangUp() {
  if (!g_hangUp) return false;
  g_hangUp = 0;
  return true;
}

const char* PlatformProgramName() { return program_invocation_short_name; }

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
