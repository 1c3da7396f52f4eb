/*
 * Picks a root folder for save files and does the file work below it. ChooseSaveRoot settles
 * g_root and g_kind, and the later calls pass g_root to the host path mapper, so the choice has to
 * come before the first read or write. Reading, writing, deleting and moving first trim the name
 * with DiskName, then map it to a host path, then act on that path. Reads and writes report
 * failure through FileError as well as the result; deleting, moving and folder making report by
 * result alone.
 */
#include "resources/save_files.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "resources/data_file.h"
#include "resources/host_files.h"

namespace {

// Written once at start-up on the main thread, read by the save writers.
std::string g_root;
// Changes together with g_root: the kind is kSaveRootUserData exactly while g_root is not empty.
int g_kind = kSaveRootProgramFolder;
bool g_programFolderReadOnly = false;

// Finds out by really creating a file, which also notices a read-only mount. O_EXCL refuses an
// existing name, so the unlink removes only a file made by this call.
bool CanMakeFileHere() {
  if (g_programFolderReadOnly) return false;
  char probe[64];
  snprintf(probe, sizeof probe, ".vorlane-probe-%ld", static_cast<long>(getpid()));
  int fd = open(probe, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe);
  return true;
}

// Makes the folder (mode 0700) unless a folder is there already.
bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  // errno is tested before stat can overwrite it. stat follows links, so a link to a folder counts
  // as a folder.
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every level of an absolute path.
bool MakeFolderChain(const std::string& path) {
  // The search starts at 1 to skip the leading slash: "/a/b/c" makes "/a" and "/a/b" here, and the
  // last statement makes "/a/b/c".
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
    if (!MakeFolder(path.substr(0, at))) return false;
  }
  return MakeFolder(path);
}

// "/opt/demo/" gives "demo". A missing or relative path is replaced by the current folder, and "/"
// leaves an empty name, which becomes "game", so the result is always one usable folder name.
std::string LastFolderName(const char* programFolder) {
  std::string folder = programFolder ? programFolder : "";
  if (folder.empty() || folder[0] != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof here)) folder = here;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  size_t slash = folder.rfind('/');
  std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") last = "game";
  return last;
}

// The name as the file is called on disk: the trailing dots and spaces of
// its last component dropped (not when nothing else is left of it).
std::string DiskName(const char* name) {
  std::string n = name;
  size_t start = n.find_last_of("\\/");
  start = start == std::string::npos ? 0 : start + 1;
  size_t end = n.size();
  while (end > start && (n[end - 1] == '.' || n[end - 1] == ' ')) --end;
  // "save\00." becomes "save\00", while "save\.." stays as it is, so the path mapper still sees
  // the ".." step.
  if (end > start) n.resize(end);
  return n;
}

}  // namespace

int ChooseSaveRoot(const char* programFolder) {
  // Resetting first means that each early return below leaves the program folder as the root.
  ResetSaveRoot();
  if (CanMakeFileHere()) return g_kind;
  std::string data;
  const char* xdg = getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') {
    data = xdg;
  } else if (const char* home = getenv("HOME"); home && home[0] == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    return g_kind;
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  std::string root = data + "/vorlane/" + LastFolderName(programFolder);
  // g_root is set only once the whole chain exists; a failure halfway may leave some folders
  // behind but does not change the root.
  if (!MakeFolderChain(root)) return g_kind;
  g_root = root;
  g_kind = kSaveRootUserData;
  return g_kind;
}

int GetSaveRootKind() { return g_kind; }
// The pointer leads into g_root, so it must not be kept across ChooseSaveRoot or ResetSaveRoot.
const char* GetSaveRootPath() { return g_root.c_str(); }

void ResetSaveRoot() {
  g_root.clear();
  g_kind = kSaveRootProgramFolder;
}

void SetProgramFolderReadOnlyForTests(bool readOnly) { g_programFolderReadOnly = readOnly; }

int WriteSaveFile(const char* name, const void* buffer, uint32_t count) {
  FileError = kFileErrorNone;
  std::string host;
  // The null test has to come first, because DiskName builds a string from the pointer.
  if (!name || !MapHostPathForWrite(DiskName(name).c_str(), &host, g_root)) {
    FileError = kFileErrorCreate;
    return 0;
  }
  int error = 0;
  if (!WriteHostFileAtomically(host, buffer, count, &error)) {
    FileError = error;
    return 0;
  }
  return 1;
}

int ReadSaveFile(const char* name, void* buffer, uint32_t capacity, uint32_t* sizeOut) {
  FileError = kFileErrorNone;
  std::string host;
  if (!name || !MapExistingHostPath(DiskName(name).c_str(), &host, g_root)) {
    FileError = kFileErrorOpen;
    return 0;
  }
  struct stat st;
  const int fd = OpenPlainFile(host, &st);
  if (fd < 0) {
    FileError = kFileErrorOpen;
    return 0;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // With a file of 10000 bytes and a capacity of 4096, 4096 bytes are read and *sizeOut becomes
  // 10000, which tells the caller that the data was cut.
  size_t want = size < capacity ? static_cast<size_t>(size) : capacity;
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  // pread may deliver less than asked, so the loop goes on from done. An end of file before want,
  // as when the file shrinks after it was opened, ends the loop and counts as a read error.
  while (done < want) {
    ssize_t r = pread(fd, p + done, want - done, static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  close(fd);
  if (done != want) {
    FileError = kFileErrorRead;
    return 0;
  }
  // A size beyond 32 bits is reported as the largest value instead of wrapping to a small one.
  if (sizeOut) *sizeOut = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  return 1;
}

int DeleteSaveFile(const char* name) {
  std::string host;
  if (!name || !MapExistingHostPath(DiskName(name).c_str(), &host, g_root)) return 0;
  if (unlink(host.c_str()) != 0) return 0;
  size_t slash = host.rfind('/');
  // The folder is passed without its trailing slash; a path with no slash gives the empty string.
  ForgetHostFolder(slash == std::string::npos ? std::string() : host.substr(0, slash));
  return 1;
}

int CreateSaveFolders(const char* name) { return name && EnsureHostFolderChain(name, g_root) ? 1 : 0; }

int MoveSaveFileAside(const char* name, const char* suffix, std::string* from, std::string* to) {
  std::string host;
  if (!name || !suffix || !MapExistingHostPath(DiskName(name).c_str(), &host, g_root)) return 0;
  // Tries the plain suffix, then "-2" up to "-99", and gives up with 0 when those 99 names are
  // taken.
  for (int n = 1; n < 100; ++n) {
    std::string target = host + suffix;
    if (n > 1) target.append("-").append(std::to_string(n));
    struct stat st;
    // lstat also sees a dangling link as taken. The test matters because rename would silently
    // replace an existing file.
    if (lstat(target.c_str(), &st) == 0) continue;
    if (rename(host.c_str(), target.c_str()) != 0) return 0;
    // Whole paths: the player reads them, wherever the save root is.
    std::error_code ec;
    // A host path relative to the current folder is made absolute here; the rename has already
    // succeeded, so ec is not examined.
    if (from) *from = std::filesystem::absolute(host, ec).lexically_normal().string();
    if (to) *to = std::filesystem::absolute(target, ec).lexically_normal().string();
    size_t slash = host.rfind('/');
    ForgetHostFolder(slash == std::string::npos ? std::string() : host.substr(0, slash));
    return 1;
  }
  return 0;
}

void MakeBadFileSuffix(char* out, uint32_t size) {
  if (!out || size == 0) return;
  time_t now = ::time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // tm_year counts from 1900 and tm_mon from 0. The full suffix needs 21 bytes with its
  // terminator; a smaller buffer gets a shortened, still terminated text.
  snprintf(out, size, ".bad-%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
           t.tm_min, t.tm_sec);
}
