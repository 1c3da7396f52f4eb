#include "resources/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/sjis.h"
#include "platform/text.h"
#include "resources/data_file.h"

namespace {

// A folder's entries as last read, kept until the folder changes.
struct Listing {
  struct timespec mtime{};
  ino_t inode = 0;
  dev_t device = 0;
  // Read so soon after the folder's last change that another change in the
  // same timestamp tick would leave the time as it is: a miss is re-checked.
  bool racy = false;
  std::unordered_set<std::string> exact;
  std::unordered_map<std::string, std::string> byLower;  // lower-case -> first name in sorted order
};

constexpr int64_t kRacyWindowNs = 100000000;  // well above any file system's timestamp tick

std::mutex g_cacheMutex;
std::unordered_map<std::string, Listing> g_listings;

// Within one batch of probes (one resolution) a folder is checked against
// the disk once; its later probes use the listing as it was then.
thread_local uint64_t t_batch = 0;
thread_local std::unordered_map<std::string, uint64_t> t_checkedInBatch;
std::atomic<uint64_t> g_batchSerial{0};

std::string AsciiLower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ComponentToHost(const std::string& sjis) {
  for (unsigned char c : sjis) {
    if (c >= 0x80) return SjisToUtf8(sjis);
  }
  return sjis;
}

const char* FolderOrDot(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

bool ReadListing(const std::string& folder, const struct stat& st, Listing* out) {
  DIR* dir = opendir(FolderOrDot(folder));
  if (!dir) return false;
  std::vector<std::string> names;
  while (struct dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t sinceChange = (int64_t(now.tv_sec) - st.st_mtim.tv_sec) * 1000000000LL + (now.tv_nsec - st.st_mtim.tv_nsec);
  out->racy = sinceChange < kRacyWindowNs;
  out->mtime = st.st_mtim;
  out->inode = st.st_ino;
  out->device = st.st_dev;
  out->exact.clear();
  out->byLower.clear();
  for (const std::string& n : names) {
    out->exact.insert(n);
    out->byLower.emplace(AsciiLower(n), n);
  }
  return true;
}

// Finds the entry of folder whose name equals hostName without regard to
// ASCII case (an exact match first).
bool FindEntry(const std::string& folder, const std::string& hostName, std::string* actual) {
  bool checked = false;
  if (t_batch != 0) {
    auto c = t_checkedInBatch.find(folder);
    checked = c != t_checkedInBatch.end() && c->second == t_batch;
  }
  std::unique_lock<std::mutex> lock(g_cacheMutex, std::defer_lock);
  auto it = g_listings.end();
  if (checked) {
    lock.lock();
    it = g_listings.find(folder);
  }
  if (it == g_listings.end()) {
    if (lock.owns_lock()) lock.unlock();
    struct stat st;
    if (stat(FolderOrDot(folder), &st) != 0 || !S_ISDIR(st.st_mode)) {
      if (t_batch != 0) t_checkedInBatch[folder] = t_batch;  // missing for the rest of the batch
      return false;
    }
    lock.lock();
    it = g_listings.find(folder);
    if (it == g_listings.end() || it->second.inode != st.st_ino || it->second.device != st.st_dev ||
        it->second.mtime.tv_sec != st.st_mtim.tv_sec || it->second.mtime.tv_nsec != st.st_mtim.tv_nsec) {
      Listing fresh;
      if (!ReadListing(folder, st, &fresh)) return false;
      it = g_listings.insert_or_assign(folder, std::move(fresh)).first;
    }
    if (t_batch != 0) t_checkedInBatch[folder] = t_batch;
  }
  for (int pass = 0;; ++pass) {
    const Listing& l = it->second;
    if (l.exact.count(hostName)) {
      *actual = hostName;
      return true;
    }
    auto low = l.byLower.find(AsciiLower(hostName));
    if (low != l.byLower.end()) {
      *actual = low->second;
      return true;
    }
    if (!l.racy || pass == 1) return false;
    struct stat st;
    Listing fresh;
    if (stat(FolderOrDot(folder), &st) != 0 || !ReadListing(folder, st, &fresh)) return false;
    it->second = std::move(fresh);
  }
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "/" + name;
}

}  // namespace

bool SplitWindowsName(const char* name, std::vector<std::string>* parts) {
  parts->clear();
  if (!name) return false;
  size_t len = strlen(name);
  if (len == 0) return false;
  if (name[0] == '\\' || name[0] == '/') return false;
  std::string cur;
  bool endsWithSeparator = false;
  for (size_t i = 0; i < len;) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsSjisLead(c) && i + 1 < len) {
      cur.append(name + i, 2);
      i += 2;
      endsWithSeparator = false;
      continue;
    }
    if (c == ':') return false;
    if (c == '\\' || c == '/') {
      if (cur == "..") return false;
      if (!cur.empty() && cur != ".") parts->push_back(cur);
      cur.clear();
      endsWithSeparator = true;
    } else {
      cur.push_back(static_cast<char>(c));
      endsWithSeparator = false;
    }
    ++i;
  }
  if (cur == "..") return false;
  if (!cur.empty() && cur != ".") {
    parts->push_back(cur);
  } else if (endsWithSeparator || cur == ".") {
    parts->emplace_back();
  }
  return true;
}

bool MapExistingHostPath(const char* name, std::string* hostOut, const std::string& base) {
  std::vector<std::string> parts;
  if (!SplitWindowsName(name, &parts)) return false;
  std::string host = base;
  for (const std::string& part : parts) {
    if (part.empty()) break;  // a trailing separator names the folder itself
    std::string actual;
    if (!FindEntry(host, ComponentToHost(part), &actual)) return false;
    host = Join(host, actual);
  }
  if (host.empty() || host == base) return false;
  *hostOut = std::move(host);
  return true;
}

bool MapHostPathForWrite(const char* name, std::string* hostOut, const std::string& base) {
  std::vector<std::string> parts;
  if (!SplitWindowsName(name, &parts) || parts.empty() || parts.back().empty()) return false;
  std::string host = base;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    std::string actual;
    if (!FindEntry(host, ComponentToHost(parts[i]), &actual)) return false;
    host = Join(host, actual);
  }
  std::string last = ComponentToHost(parts.back());
  std::string actual;
  if (FindEntry(host, last, &actual)) last = actual;
  *hostOut = Join(host, last);
  return true;
}

bool EnsureHostFolder(std::string* host, const std::string& componentSjis) {
  std::string name = ComponentToHost(componentSjis);
  std::string actual;
  if (FindEntry(*host, name, &actual)) {
    std::string path = Join(*host, actual);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    *host = path;
    return true;
  }
  std::string path = Join(*host, name);
  if (mkdir(path.c_str(), 0777) != 0) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  ForgetHostFolder(*host);
  *host = path;
  return true;
}

int OpenPlainFile(const std::string& host, struct stat* stOut) {
  struct stat before;
  if (stat(host.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return -1;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  // A plain file's reads never wait; the flag goes so that nothing else sees it.
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (stOut) *stOut = st;
  return fd;
}

HostProbeBatch::HostProbeBatch() : outer_(t_batch) {
  if (outer_ == 0) {
    t_batch = ++g_batchSerial;
    if (t_checkedInBatch.size() > 256) t_checkedInBatch.clear();
  }
}

HostProbeBatch::~HostProbeBatch() {
  if (outer_ == 0) t_batch = 0;
}

void ForgetHostFolder(const std::string& hostFolder) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_listings.erase(hostFolder);
}

bool EnsureHostFolderChain(const char* name, const std::string& base) {
  std::vector<std::string> parts;
  if (!SplitWindowsName(name, &parts)) return false;
  if (parts.empty()) return true;
  parts.pop_back();  // the file name
  std::string host = base;
  for (const std::string& part : parts) {
    if (!EnsureHostFolder(&host, part)) return false;
  }
  return true;
}

namespace {

std::atomic<DataWriteObserver> g_writeObserver{nullptr};
std::atomic<void*> g_writeContext{nullptr};
std::atomic<int64_t> g_failWritesAfter{-1};

// Temporaries are "." + name + ".tmp" + writer's pid + "." + serial.
std::string TempPrefix(const std::string& base) { return "." + base + ".tmp"; }

// The names in the folder that begin with prefix: from the listing the
// writer's own look-up has just checked against the disk, else read.
std::vector<std::string> NamesWithPrefix(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> out;
  {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    auto it = g_listings.find(folder);
    if (it != g_listings.end()) {
      for (const std::string& n : it->second.exact)
        if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
      return out;
    }
  }
  DIR* dir = opendir(FolderOrDot(folder));
  if (!dir) return out;
  while (struct dirent* e = readdir(dir)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) == 0) out.emplace_back(e->d_name);
  }
  closedir(dir);
  return out;
}

// Removes the temporaries of this file that writers left when they were
// killed mid-write: those whose process is gone. A live writer's (another
// thread of this process, or another process) stays.
void RemoveLeftoverTemporaries(const std::string& folder, const std::string& base) {
  const std::string prefix = TempPrefix(base);
  for (const std::string& name : NamesWithPrefix(folder, prefix)) {
    const char* digits = name.c_str() + prefix.size();
    char* end = nullptr;
    long pid = strtol(digits, &end, 10);
    if (end == digits || *end != '.' || pid <= 0) continue;
    if (pid == static_cast<long>(getpid())) continue;
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    unlink(Join(folder, name).c_str());
  }
}

void SyncFolder(const std::string& folder) {
  int fd = open(FolderOrDot(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a folder; the rename has happened either way.
  fsync(fd);
  close(fd);
}

}  // namespace

void SetDataWriteObserver(DataWriteObserver observer, void* context) {
  g_writeContext = context;
  g_writeObserver = observer;
}

void SetDataWriteFailure(int64_t afterBytes) { g_failWritesAfter = afterBytes; }

bool WriteHostFileAtomically(const std::string& host, const void* buffer, uint32_t count, int* errorOut) {
  if (DataWriteObserver obs = g_writeObserver.load()) obs(host.c_str(), count, g_writeContext.load());
  size_t slash = host.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : host.substr(0, slash);
  std::string base = slash == std::string::npos ? host : host.substr(slash + 1);
  RemoveLeftoverTemporaries(folder, base);

  // A temporary file beside the target, renamed over it once complete, so
  // that a crash or a full disk mid-write never loses the old file.
  static std::atomic<uint32_t> serial{0};
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    char suffix[48];
    snprintf(suffix, sizeof suffix, "%ld.%u", static_cast<long>(getpid()), serial.fetch_add(1));
    temp = Join(folder, TempPrefix(base) + suffix);
    fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *errorOut = kFileErrorCreate;
    return false;
  }
  const uint8_t* p = static_cast<const uint8_t*>(buffer);
  size_t left = count;
  int64_t failAfter = g_failWritesAfter.load();
  bool ok = true;
  while (left > 0) {
    size_t chunk = left;
    if (failAfter >= 0) {
      // The test seam of a full disk: nothing more goes in after that many bytes.
      int64_t room = failAfter - static_cast<int64_t>(count - left);
      if (room <= 0) {
        ok = false;
        break;
      }
      if (static_cast<int64_t>(chunk) > room) chunk = static_cast<size_t>(room);
    }
    ssize_t w = write(fd, p, chunk);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    p += w;
    left -= static_cast<size_t>(w);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && rename(temp.c_str(), host.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(temp.c_str());
    *errorOut = kFileErrorWrite;
    return false;
  }
  SyncFolder(folder);
  ForgetHostFolder(folder);
  return true;
}
