// gkrun FOLDER --steps N [--regs FIRST-LAST] [--shot FILE.png] [--audio FILE.wav]
// Starts the engine headless on the game in FOLDER exactly as the program
// starts (manual clock, no display, the headless sound device, message boxes
// answered OK and printed), runs N logic steps, prints the registers of the
// range as "reg N = V" lines and exits with the engine's exit status.
// --shot writes the presented picture after the steps (the work page with
// what the presenter draws over it) as an 800 x 600 8-bit RGB PNG. A shot
// that cannot be written is reported on standard error and the exit status
// is 2.
// --audio writes what the sound device played as RIFF WAVE (PCM, 44100 Hz,
// 16-bit, stereo): 705.6 frames per logic step, then the farewell wait.
// FILEs are relative to the folder gkrun was started in.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/image_codec.h"
#include "script/registers.h"
#include "shell/startup.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: gkrun FOLDER --steps N [--regs FIRST-LAST] [--shot FILE.png] [--audio FILE.wav]\n");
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

// The output file: the header first with sizes of 0, the samples as they
// come, the sizes at the end.
struct WaveWriter {
  std::FILE* file = nullptr;
  uint64_t frames = 0;
  bool failed = false;

  static void PutU32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  static void PutU16(unsigned char* p, uint16_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
  }
  bool WriteHeader(uint32_t dataBytes) {
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, kAudioOutputChannels);
    PutU32(h + 24, kAudioOutputRate);
    PutU32(h + 28, kAudioOutputRate * kAudioOutputChannels * 2);
    PutU16(h + 32, kAudioOutputChannels * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file) == sizeof h;
  }
  static void Capture(void* user, const int16_t* samples, uint32_t count) {
    auto* w = static_cast<WaveWriter*>(user);
    if (w->failed) return;
    // The samples are little-endian on every machine this runs on.
    size_t n = size_t(count) * kAudioOutputChannels;
    if (std::fwrite(samples, sizeof(int16_t), n, w->file) != n) w->failed = true;
    w->frames += count;
  }
  bool Finish() {
    uint64_t bytes = frames * kAudioOutputChannels * 2;
    bool ok = !failed && bytes <= 0xFFFFFFFFull - 36 && WriteHeader(static_cast<uint32_t>(bytes));
    return std::fclose(file) == 0 && ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const char* folder = nullptr;
  const char* audio = nullptr;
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
    } else if (std::strcmp(argv[i], "--audio") == 0 && i + 1 < argc) {
      audio = argv[++i];
    } else if (!folder && argv[i][0] != '-') {
      folder = argv[i];
    } else {
      return Usage();
    }
  }
  if (!folder || steps < 0) return Usage();

  // The file is named from the folder gkrun started in; the engine changes
  // into the game's folder.
  WaveWriter wave;
  if (audio) {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(audio, ec);
    wave.file = ec ? nullptr : std::fopen(path.c_str(), "wb");
    if (!wave.file || !wave.WriteHeader(0)) {
      std::fprintf(stderr, "gkrun: cannot write %s\n", audio);
      if (wave.file) std::fclose(wave.file);
      return 2;
    }
    PlatformAudioSetCapture(WaveWriter::Capture, &wave);
  }

  ShotRequest shot;
  int code = RunEngineHeadless(folder, static_cast<int>(steps), shotFile.empty() ? nullptr : &shot);
  if (audio) {
    PlatformAudioSetCapture(nullptr, nullptr);
    if (!wave.Finish()) {
      std::fprintf(stderr, "gkrun: cannot write %s\n", audio);
      return 2;
    }
  }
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
