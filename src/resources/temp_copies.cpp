#include "resources/temp_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "platform/process.h"

namespace {

// Folders are "vnengine-PID-RANDOM": the pid tells a later start whether
// the run that made one is still alive.
constexpr char kFolderPrefix[] = "vnengine-";

// The private folder, held open from its creation (with the user's folder
// that holds it), so that its entries are made, opened and removed relative
// to the folder itself: swapping its name for a link redirects nothing.
struct PrivateFolder {
  std::string path;  // for callers and messages only
  std::string name;  // in the user's folder
  int parentFd = -1;
  int fd = -1;
};

std::mutex g_mutex;
PrivateFolder g_folder;
std::atomic<int64_t> g_writeLimit{-1};

bool PlainName(const char* name) {
  if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr;
}

void CloseFolder() {
  if (g_folder.fd >= 0) close(g_folder.fd);
  if (g_folder.parentFd >= 0) close(g_folder.parentFd);
  g_folder = PrivateFolder{};
}

// The names in the folder (a descriptor of it), "." and ".." left out.
std::vector<std::string> EntriesOf(int folderFd) {
  std::vector<std::string> names;
  const int listFd = dup(folderFd);
  if (listFd < 0) return names;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return names;
  }
  rewinddir(dir);
  while (dirent* e = readdir(dir)) {
    if (PlainName(e->d_name)) names.emplace_back(e->d_name);
  }
  closedir(dir);
  return names;
}

// Removes what is in the folder and then the folder, by its name in the
// parent, only while that name still leads to this folder.
void RemoveFolder(int parentFd, const std::string& name, int folderFd) {
  for (const std::string& entry : EntriesOf(folderFd)) unlinkat(folderFd, entry.c_str(), 0);
  struct stat mine, named;
  if (fstat(folderFd, &mine) == 0 && fstatat(parentFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISDIR(named.st_mode) && named.st_ino == mine.st_ino && named.st_dev == mine.st_dev) {
    unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
  }
}

bool FolderLocked(std::string* out) {
  if (g_folder.fd >= 0) {
    struct stat st;
    if (fstat(g_folder.fd, &st) == 0 && st.st_nlink > 0) {
      *out = g_folder.path;
      return true;
    }
    CloseFolder();  // removed from outside: a new one is made
  }
  std::string userFolder, why;
  const int parentFd = PlatformOpenUserFolder(std::string(), &userFolder, &why);
  if (parentFd < 0) return false;
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    std::snprintf(name, sizeof name, "%s%ld-%08x", kFolderPrefix, static_cast<long>(getpid()),
                  static_cast<unsigned>(random()));
    if (mkdirat(parentFd, name, 0700) != 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      unlinkat(parentFd, name, AT_REMOVEDIR);
      break;
    }
    g_folder.path = userFolder + "/" + name;
    g_folder.name = name;
    g_folder.parentFd = parentFd;
    g_folder.fd = fd;
    *out = g_folder.path;
    return true;
  }
  close(parentFd);
  return false;
}

// The copy's name inside the private folder, or null when the path is not
// one of its files. g_mutex held.
const char* CopyName(const char* hostPath) {
  if (!hostPath || g_folder.fd < 0) return nullptr;
  const size_t n = g_folder.path.size();
  if (std::strncmp(hostPath, g_folder.path.c_str(), n) != 0 || hostPath[n] != '/') return nullptr;
  return PlainName(hostPath + n + 1) ? hostPath + n + 1 : nullptr;
}

}  // namespace

bool PrivateTempFolder(std::string* folderOut) {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string folder;
  if (!FolderLocked(&folder)) return false;
  if (folderOut) *folderOut = folder;
  return true;
}

int WriteTempCopy(const char* name, const void* data, size_t size, std::string* pathOut) {
  if (!PlainName(name)) return kTempCopyFailed;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string folder;
  if (!FolderLocked(&folder)) return kTempCopyFailed;
  int fd = openat(g_folder.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? kTempCopyNameTaken : kTempCopyFailed;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  int64_t limit = g_writeLimit.load();
  bool ok = true;
  while (done < size) {
    size_t chunk = std::min<size_t>(size - done, 1 << 20);
    if (limit >= 0) {
      if (static_cast<int64_t>(done) >= limit) {
        ok = false;
        break;
      }
      chunk = std::min<size_t>(chunk, static_cast<size_t>(limit - static_cast<int64_t>(done)));
    }
    ssize_t n = write(fd, p + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlinkat(g_folder.fd, name, 0);
    return kTempCopyFailed;
  }
  if (pathOut) *pathOut = folder + "/" + name;
  return kTempCopyWritten;
}

bool IsTempCopyPath(const char* hostPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return CopyName(hostPath) != nullptr;
}

int DeleteTempCopy(const char* hostPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const char* name = CopyName(hostPath);
  return name && unlinkat(g_folder.fd, name, 0) == 0 ? 1 : 0;
}

int OpenTempCopy(const char* hostPath) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const char* name = CopyName(hostPath);
  if (!name) return -1;
  const int fd = openat(g_folder.fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

void RemovePrivateTempFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_folder.fd < 0) return;
  RemoveFolder(g_folder.parentFd, g_folder.name, g_folder.fd);
  CloseFolder();
}

void RemoveDeadRunsTempFolders() {
  std::string userFolder, why;
  const int parentFd = PlatformOpenUserFolder(std::string(), &userFolder, &why);
  if (parentFd < 0) return;
  const size_t prefix = std::strlen(kFolderPrefix);
  for (const std::string& name : EntriesOf(parentFd)) {
    if (name.compare(0, prefix, kFolderPrefix) != 0) continue;
    const char* digits = name.c_str() + prefix;
    char* end = nullptr;
    const long pid = std::strtol(digits, &end, 10);
    if (end == digits || *end != '-' || pid <= 0 || pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_uid == geteuid()) RemoveFolder(parentFd, name, fd);
    close(fd);
  }
  close(parentFd);
}

void SetTempCopyWriteLimit(int64_t bytes) { g_writeLimit.store(bytes); }
