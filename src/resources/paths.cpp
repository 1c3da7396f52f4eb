#include "resources/paths.h"

#include <cstring>
#include <string>

#include "base/sjis.h"
#include "resources/host_files.h"

namespace {

bool IsSeparator(char c) { return c == '.' || c == ':' || c == '\\'; }

// Length of the character at p (1 or 2), never stepping over a NUL.
size_t CharLength(const char* p) {
  return (IsSjisLead(static_cast<uint8_t>(p[0])) && p[1] != '\0') ? 2 : 1;
}

}  // namespace

const char* FindLastSeparator(const char* end, const char* start) {
  const char* result = start;
  const char* p = start;
  while (p < end && *p != '\0') {
    if (!IsSeparator(*p)) {
      p += CharLength(p);
      continue;
    }
    const char* last = p;
    while (p < end && *p != '\0' && IsSeparator(*p)) last = p++;
    if (p < end && *p != '\0') result = last;
  }
  return result;
}

const char* FindPathExtension(const char* path) {
  const char* end = path + strlen(path);
  const char* p = FindLastSeparator(end, path);
  if (p > path && *p == '.') return p + 1;
  return end;
}

bool HasPathExtension(const char* path, const char* ext) {
  for (const char* p = FindPathExtension(path);; ++p, ++ext) {
    char c = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p - 'A' + 'a') : *p;
    if (c != *ext) return false;
    if (c == '\0') return true;
  }
}

const char* FindFileNamePart(const char* path) {
  const char* end = path + strlen(path);
  // The last character decides, so a trail byte 0x5C is no separator.
  const char* last = nullptr;
  for (const char* p = path; p < end; p += CharLength(p)) last = p;
  if (last && (*last == ':' || *last == '\\')) return end;
  const char* e = end;
  for (;;) {
    const char* p = FindLastSeparator(e, path);
    if (p == path) return path;
    if (*p == ':' || *p == '\\') return p + 1;
    e = p;
  }
}

int CreateDirectoryChain(const char* path) {
  // Folders are made one component at a time; a component that exists in
  // another letter case is used as it is.
  std::vector<std::string> parts;
  if (!SplitWindowsName(path, &parts)) return 0;
  if (parts.empty()) return 1;
  parts.pop_back();  // the file name
  std::string host;
  for (const std::string& part : parts) {
    if (!EnsureHostFolder(&host, part)) return 0;
  }
  return 1;
}
