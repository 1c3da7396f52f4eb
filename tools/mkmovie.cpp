// mkmovie OUT.MPG [--size WxH] [--fps N] [--seconds S | --frames N]
//                 [--tone HZ] [--colours RRGGBB,RRGGBB,...]
//
// Writes an MPEG-1 movie (mpeg1video and MP2 in an MPEG-1 system stream):
// frame n is filled with colour n of the list (taken round), and a sine
// tone of HZ plays on both sides for the length of the picture (0: no
// sound). Defaults: 320x240, 25 frames a second, 3 seconds, 440 Hz, a
// sequence of eight colours. Exit status: 0 written, 2 bad arguments or
// the file could not be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/movie_writer.h"
#include "tool_help.h"

namespace {

constexpr char kHelp[] =
    "usage: mkmovie OUT.MPG [--size WxH] [--fps N] [--seconds S | --frames N] [--tone HZ] [--colours RRGGBB,...]\n"
    "Writes an MPEG-1 movie (MPEG-1 video and MP2 sound in an MPEG-1 system\n"
    "stream): frame n is filled with colour n of the list, taken round, and a\n"
    "sine tone plays on both sides for the length of the picture.\n"
    "\n"
    "  --size WxH           picture size, 16 to 4096 each (default 320x240)\n"
    "  --fps N              frames a second, 1 to 60 (default 25)\n"
    "  --seconds S          length in seconds, 1 to 3600 (default 3)\n"
    "  --frames N           length in frames, 1 to 216000 (instead of --seconds)\n"
    "  --tone HZ            the tone, 0 to 20000 Hz; 0: no sound (default 440)\n"
    "  --colours RRGGBB,... the frames' colours (default: a sequence of eight)\n"
    "  -h, --help           this text\n"
    "\n"
    "Exit status: 0 written, 2 bad arguments or the file could not be written.\n";

int Usage() {
  std::fprintf(stderr,
               "usage: mkmovie OUT.MPG [--size WxH] [--fps N] [--seconds S | --frames N] [--tone HZ] "
               "[--colours RRGGBB,...] (mkmovie --help says more)\n");
  return 2;
}

bool ParseInt(const char* s, long lo, long hi, int* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (*end || v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

bool ParseColours(const char* s, std::vector<uint32_t>* out) {
  out->clear();
  std::string list = s ? s : "";
  size_t start = 0;
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.size() != 6) return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(item.c_str(), &end, 16);
    if (*end) return false;
    out->push_back(static_cast<uint32_t>(v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return !out->empty();
}

}  // namespace

int main(int argc, char** argv) {
  MovieRecipe recipe;
  recipe.width = 320;
  recipe.height = 240;
  recipe.framesPerSecond = 25;
  recipe.toneHz = 440;
  recipe.colours = {0x203060, 0x305090, 0x4070C0, 0x5090E0, 0x60B0F0, 0x4090C0, 0x306090, 0x204060};
  int seconds = 3, frames = -1;
  const char* out = nullptr;
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::strcmp(a, "--size") == 0 && v) {
      int w = 0, h = 0;
      const char* x = std::strchr(v, 'x');
      if (!x || !ParseInt(std::string(v, x).c_str(), 16, 4096, &w) || !ParseInt(x + 1, 16, 4096, &h)) return Usage();
      recipe.width = w;
      recipe.height = h;
      ++i;
    } else if (std::strcmp(a, "--fps") == 0 && v) {
      if (!ParseInt(v, 1, 60, &recipe.framesPerSecond)) return Usage();
      ++i;
    } else if (std::strcmp(a, "--seconds") == 0 && v) {
      if (!ParseInt(v, 1, 3600, &seconds)) return Usage();
      ++i;
    } else if (std::strcmp(a, "--frames") == 0 && v) {
      if (!ParseInt(v, 1, 216000, &frames)) return Usage();
      ++i;
    } else if (std::strcmp(a, "--tone") == 0 && v) {
      if (!ParseInt(v, 0, 20000, &recipe.toneHz)) return Usage();
      ++i;
    } else if (std::strcmp(a, "--colours") == 0 && v) {
      if (!ParseColours(v, &recipe.colours)) return Usage();
      ++i;
    } else if (!out && a[0] != '-') {
      out = a;
    } else {
      return Usage();
    }
  }
  if (!out) return Usage();
  recipe.frameCount = frames > 0 ? frames : seconds * recipe.framesPerSecond;
  std::string error;
  if (!WriteMovieFile(recipe, out, &error)) {
    std::fprintf(stderr, "mkmovie: %s\n", error.c_str());
    return 2;
  }
  return 0;
}
