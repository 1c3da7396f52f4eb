#include "resources/temp_copies.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
std::string g_folder;
std::atomic<int64_t> g_writeLimit{-1};

std::string BaseFolder() {
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* v = getenv(var);
    if (!v || v[0] != '/') continue;
    struct stat st;
    if (stat(v, &st) == 0 && S_ISDIR(st.st_mode) && access(v, W_OK | X_OK) == 0) return v;
  }
  return "/tmp";
}

bool PlainName(const char* name) {
  if (!name || !name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  return std::strchr(name, '/') == nullptr;
}

bool FolderLocked(std::string* out) {
  if (!g_folder.empty()) {
    struct stat st;
    if (lstat(g_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid()) {
      *out = g_folder;
      return true;
    }
    g_folder.clear();
  }
  std::string pattern = BaseFolder() + "/vnengine-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;  // mkdtemp makes it 0700
  g_folder = pattern;
  *out = g_folder;
  return true;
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
  std::string path = folder + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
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
    unlink(path.c_str());
    return kTempCopyFailed;
  }
  if (pathOut) *pathOut = path;
  return kTempCopyWritten;
}

bool IsTempCopyPath(const char* hostPath) {
  if (!hostPath) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_folder.empty()) return false;
  size_t n = g_folder.size();
  return std::strncmp(hostPath, g_folder.c_str(), n) == 0 && hostPath[n] == '/' && PlainName(hostPath + n + 1);
}

int DeleteTempCopy(const char* hostPath) {
  if (!IsTempCopyPath(hostPath)) return 0;
  return unlink(hostPath) == 0 ? 1 : 0;
}

void RemovePrivateTempFolder() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_folder.empty()) return;
  if (DIR* dir = opendir(g_folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (!PlainName(e->d_name)) continue;
      unlinkat(dirfd(dir), e->d_name, 0);
    }
    closedir(dir);
  }
  rmdir(g_folder.c_str());
  g_folder.clear();
}

void SetTempCopyWriteLimit(int64_t bytes) { g_writeLimit.store(bytes); }
