// gkrun FOLDER --steps N [--regs FIRST-LAST] [--shot FILE.png]
// Starts the engine headless on the game in FOLDER exactly as the program
// starts (manual clock, no display, no sound, message boxes answered OK and
// printed), runs N logic steps, prints the registers of the range as
// "reg N = V" lines and exits with the engine's exit status.
// --shot writes the presented picture after the steps (the work page with
// what the presenter draws over it) as an 800 x 600 8-bit RGB PNG; FILE is
// relative to the folder gkrun was started in. A shot that cannot be
// written is reported on standard error and the exit status is 2.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/image_codec.h"

#include "script/registers.h"
#include "shell/startup.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gkrun FOLDER --steps N [--regs FIRST-LAST] [--shot FILE.png]\n");
  return 2;
}

bool ParseInt(const char* s, long* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*end) return false;
  *out = v;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  std::string shotFile;
  long steps = -1, first = 0, last = -1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
      if (!ParseInt(argv[++i], &steps) || steps < 0 || steps > 0x7FFFFFFF) return Usage();
    } else if (std::strcmp(argv[i], "--regs") == 0 && i + 1 < argc) {
      std::string range = argv[++i];
      size_t dash = range.find('-', 1);
      if (dash == std::string::npos) {
        if (!ParseInt(range.c_str(), &first)) return Usage();
        last = first;
      } else if (!ParseInt(range.substr(0, dash).c_str(), &first) ||
                 !ParseInt(range.substr(dash + 1).c_str(), &last)) {
        return Usage();
      }
      if (first < 0 || last >= kRegisterCount || first > last) {
        std::fprintf(stderr, "gkrun: registers are 0 to %d\n", kRegisterCount - 1);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
      // Relative to where gkrun started: the engine changes into the game folder.
      std::error_code ec;
      std::filesystem::path p = std::filesystem::absolute(argv[++i], ec);
      if (ec || p.empty()) return Usage();
      shotFile = p.string();
    } else if (!folder && argv[i][0] != '-') {
      folder = argv[i];
    } else {
      return Usage();
    }
  }
  if (!folder || steps < 0) return Usage();

  ShotRequest shot;
  int code = RunEngineHeadless(folder, static_cast<int>(steps), shotFile.empty() ? nullptr : &shot);
  std::fflush(stdout);
  for (long r = first; r <= last; ++r) std::printf("reg %ld = %d\n", r, RegisterFile[r]);
  std::fflush(stdout);
  if (!shotFile.empty()) {
    std::vector<uint8_t> png;
    if (!shot.taken) {
      std::fprintf(stderr, "gkrun: %s: no picture to write (the engine did not start its display)\n",
                   shotFile.c_str());
      return 2;
    }
    if (!PlatformPngEncode(reinterpret_cast<const uint8_t*>(shot.pixels.data()), shot.width * 4,
                           static_cast<uint32_t>(shot.width), static_cast<uint32_t>(shot.height), false, &png)) {
      std::fprintf(stderr, "gkrun: %s: the picture could not be encoded\n", shotFile.c_str());
      return 2;
    }
    std::ofstream out(shotFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "gkrun: %s: cannot write the file\n", shotFile.c_str());
      return 2;
    }
  }
  return ExitStatusFromCode(code);
}
