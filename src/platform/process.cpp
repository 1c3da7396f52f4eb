#include "platform/process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {
int g_lockFd = -1;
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
