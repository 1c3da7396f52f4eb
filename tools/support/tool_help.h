// Every tool answers --help (or -h) with its usage and options on standard
// output and status 0.
#pragma once
#include <cstdio>
#include <cstring>

inline bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  return false;
}

// The help text, then status 0 (2 when standard output cannot take it).
inline int PrintHelp(const char* text) {
  std::fputs(text, stdout);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
}
