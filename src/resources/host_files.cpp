#include "resources/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "base/sjis.h"
#include "platform/text.h"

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

bool MapExistingHostPath(const char* name, std::string* hostOut) {
  std::vector<std::string> parts;
  if (!SplitWindowsName(name, &parts)) return false;
  std::string host;
  for (const std::string& part : parts) {
    if (part.empty()) break;  // a trailing separator names the folder itself
    std::string actual;
    if (!FindEntry(host, ComponentToHost(part), &actual)) return false;
    host = Join(host, actual);
  }
  if (host.empty()) return false;
  *hostOut = std::move(host);
  return true;
}

bool MapHostPathForWrite(const char* name, std::string* hostOut) {
  std::vector<std::string> parts;
  if (!SplitWindowsName(name, &parts) || parts.empty() || parts.back().empty()) return false;
  std::string host;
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
