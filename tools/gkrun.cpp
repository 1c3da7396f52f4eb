// gkrun FOLDER --steps N [--regs FIRST-LAST] [--audio FILE.wav] [--shot FILE.png] [--box-font] [--input FILE]
//       [--time YYYY-MM-DDTHH:MM:SS]
//
// Starts the engine headless on the game in FOLDER exactly as the program
// starts (manual clock; the dummy display, the headless sound device and the
// dummy input devices stand in for the real ones; message boxes answered OK
// and printed on standard error), runs N logic steps, prints the registers
// of the range as "reg N = V" lines and exits with the engine's exit status
// (0 after a normal end). A run that did not start (or stopped on an
// unexpected error) prints no registers: the engine's line on standard
// error says why. It takes the lock of FOLDER that the program takes too
// (so it never runs beside a game or another gkrun of that folder; status
// 1), but not the program's single-instance lock, and it writes no lock
// into FOLDER.
//
//   --steps N            logic steps to run (required), 0 to 2147483647
//   --regs FIRST-LAST    registers to print (or one number), 0 to 4999
//   --audio FILE.wav     what the sound device played, as RIFF WAVE (PCM,
//                        44100 Hz, 16-bit, stereo): 705.6 frames per logic
//                        step, then the farewell wait's 8 ms per turn; also
//                        written after an early quit
//   --shot FILE.png      after the steps, the presented picture (the work page
//                        with what the presenter draws over it) as an
//                        800 x 600 non-interlaced 8-bit RGB PNG; a shot not
//                        written is reported and the status is 2 (a run
//                        that did not start writes none)
//   --box-font           the installed face list is kept, but every text is
//                        drawn with the box font (every character a box), so
//                        that pictures of text are the same on every machine
//   --input FILE         player input to give (at most 16 MiB): an input
//                        timeline, one event a line ("STEP key DOWN Return", "STEP mouse 10 20",
//                        "# comment"; shell/input_timeline.h), injected just
//                        before the input update of its logic step (steps
//                        count from 1, the 62 settle steps included: step k
//                        is the one --audio records as frames
//                        (k - 1) x 705.6 to k x 705.6). A bad line: status 2,
//                        "FILE:LINE: why" on standard error, nothing run.
//   --time YYYY-MM-DDTHH:MM:SS
//                        the clock of the calendar (the local time and UTC
//                        alike, the day of the week from the date) starts
//                        there and moves with the logic steps, so that the
//                        time stamps and the scrambler's clock-made words of
//                        the files a run writes are the same on every run
//
// FOLDER and every FILE argument are taken relative to the folder gkrun was
// started in (the engine itself changes into the game folder). A bad
// argument, or output that cannot be written, gives status 2 and one line
// on standard error; a FOLDER that cannot be entered gives 17, as the
// program does.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/image_codec.h"
#include "script/registers.h"
#include "shell/input_timeline.h"
#include "shell/startup.h"
#include "tool_help.h"

namespace {

constexpr char kHelp[] =
    "usage: gkrun FOLDER --steps N [--regs FIRST-LAST] [--audio FILE.wav] [--shot FILE.png] [--box-font]\n"
    "             [--input FILE]\n"
    "Runs the game in FOLDER as the engine runs it, but headless (no display,\n"
    "sound card or input devices needed; message boxes are answered OK and\n"
    "printed), for N logic steps of 16 ms, then prints the registers of the range\n"
    "as \"reg N = V\" lines. The game's saves are written as a player's are: in\n"
    "FOLDER, or under $XDG_DATA_HOME when FOLDER cannot take them; run it on a\n"
    "copy to keep a game's saves as they are.\n"
    "\n"
    "  --steps N          logic steps to run (required), 0 to 2147483647\n"
    "  --regs FIRST-LAST  registers to print (or one number), 0 to 4999\n"
    "  --audio FILE.wav   what the game played, as a WAV file (PCM, 44100 Hz,\n"
    "                     16-bit, stereo): 705.6 frames a logic step, then the wait\n"
    "                     for a farewell voice; the same run gives the same bytes\n"
    "  --shot FILE.png    the picture the game shows after the steps, as an\n"
    "                     800 x 600 RGB PNG\n"
    "  --box-font         draw every character as a box of its cell, so that\n"
    "                     pictures of text are the same on every machine\n"
    "  --input FILE       the player's input, one event a line before the step it\n"
    "                     comes in (steps count from 1, the 62 steps that settle\n"
    "                     after start-up included; '#' starts a comment):\n"
    "                       STEP key DOWN|UP NAME   (SDL's key name, or 0x1C)\n"
    "                       STEP mouse X Y\n"
    "                       STEP button DOWN|UP left|right|middle|x1|x2\n"
    "                       STEP wheel N    STEP hwheel N\n"
    "                       STEP pad N DOWN|UP BUTTON   STEP pad N attach|detach\n"
    "                       STEP axis N x|y|z|r VALUE   STEP focus lost|gained\n"
    "                       STEP close      (a click on the close box)\n"
    "  -h, --help         this text\n"
    "\n"
    "FOLDER and the files are taken relative to the folder gkrun is started in.\n"
    "Exit status: the engine's (0 after a normal end, 19 when the game cannot\n"
    "start); 17 when FOLDER cannot be entered; 2 bad arguments, a bad input line\n"
    "or output that cannot be written.\n";
constexpr size_t kMaxTimelineBytes = size_t(16) << 20;

struct Options {
  std::string folder;
  long steps = -1;
  long first = 0, last = -1;
  std::string audio;  // absolute; empty: none
  std::string shot;   // absolute; empty: no shot
  bool boxFont = false;
  std::string input;  // the input timeline's file, absolute; empty: none
  bool timeGiven = false;
  PlatformSystemTime time = {};
};

// What an option's value is. A File is made absolute against the folder
// gkrun was started in before the engine changes folder; a Flag takes none.
enum class ValueKind { Count, Range, File, Flag, Text };

struct OptionRow {
  const char* name;
  ValueKind kind;
  const char* valueName;  // for the usage line
  bool required;
  // Takes the parsed value; false when it is out of range, with *why set.
  bool (*take)(Options* o, long a, long b, const std::string& file, const char** why);
};

// "YYYY-MM-DDTHH:MM:SS" as a reading of the calendar.
bool ParseTime(const std::string& text, PlatformSystemTime* out) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':')
    return false;
  auto number = [&](size_t at, size_t digits, uint16_t* v) {
    uint32_t n = 0;
    for (size_t i = at; i < at + digits; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      n = n * 10 + static_cast<uint32_t>(text[i] - '0');
    }
    *v = static_cast<uint16_t>(n);
    return true;
  };
  PlatformSystemTime t = {};
  if (!number(0, 4, &t.year) || !number(5, 2, &t.month) || !number(8, 2, &t.day) || !number(11, 2, &t.hour) ||
      !number(14, 2, &t.minute) || !number(17, 2, &t.second))
    return false;
  *out = t;
  return true;
}

const OptionRow kOptionRows[] = {
    {"--steps", ValueKind::Count, "N", true,
     [](Options* o, long a, long, const std::string&, const char** why) {
       if (a > 0x7FFFFFFF) {
         *why = "the step count is 0 to 2147483647";
         return false;
       }
       o->steps = a;
       return true;
     }},
    {"--regs", ValueKind::Range, "FIRST-LAST", false,
     [](Options* o, long a, long b, const std::string&, const char** why) {
       if (a < 0 || b >= kRegisterCount || a > b) {
         *why = "registers are 0 to 4999, the first not above the last";
         return false;
       }
       o->first = a;
       o->last = b;
       return true;
     }},
    {"--audio", ValueKind::File, "FILE.wav", false,
     [](Options* o, long, long, const std::string& file, const char**) {
       o->audio = file;
       return true;
     }},
    {"--shot", ValueKind::File, "FILE.png", false,
     [](Options* o, long, long, const std::string& file, const char**) {
       o->shot = file;
       return true;
     }},
    {"--box-font", ValueKind::Flag, "", false,
     [](Options* o, long, long, const std::string&, const char**) {
       o->boxFont = true;
       return true;
     }},
    {"--input", ValueKind::File, "FILE", false,
     [](Options* o, long, long, const std::string& file, const char**) {
       o->input = file;
       return true;
     }},
    {"--time", ValueKind::Text, "YYYY-MM-DDTHH:MM:SS", false,
     [](Options* o, long, long, const std::string& text, const char** why) {
       // The date must exist: the calendar takes only real ones.
       PlatformSystemTime t;
       if (!ParseTime(text, &t) || !PlatformStartCalendarAt(&t)) {
         *why = "expects a date and time from 1970 on, as YYYY-MM-DDTHH:MM:SS";
         return false;
       }
       PlatformStartCalendarAt(nullptr);
       o->time = t;
       o->timeGiven = true;
       return true;
     }},
};

// The sound file: the header first with sizes of 0, the samples as they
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

std::string UsageLine() {
  std::string u = "usage: gkrun FOLDER";
  for (const OptionRow& row : kOptionRows) {
    std::string part = std::string(row.name) + (row.kind == ValueKind::Flag ? "" : std::string(" ") + row.valueName);
    u += row.required ? " " + part : " [" + part + "]";
  }
  return u;
}

int Fail(const std::string& line) {
  std::fprintf(stderr, "gkrun: %s\n", line.c_str());
  return 2;
}

bool ParseLong(const char* s, long* out) {
  if (!s || !*s) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s, &end, 10);
  if (*end || errno == ERANGE) return false;
  *out = v;
  return true;
}

// Parses one option's value by its kind; false with *why on a bad value.
bool ParseValue(const OptionRow& row, const char* text, Options* o, const char** why) {
  long a = 0, b = 0;
  std::string file;
  switch (row.kind) {
    case ValueKind::Count:
      if (!ParseLong(text, &a) || a < 0) {
        *why = "expects a number, 0 or more";
        return false;
      }
      break;
    case ValueKind::Range: {
      std::string range = text;
      size_t dash = range.find('-', 1);
      if (dash == std::string::npos) {
        if (!ParseLong(text, &a)) {
          *why = "expects FIRST-LAST or one number";
          return false;
        }
        b = a;
      } else if (!ParseLong(range.substr(0, dash).c_str(), &a) || !ParseLong(range.substr(dash + 1).c_str(), &b)) {
        *why = "expects FIRST-LAST or one number";
        return false;
      }
      break;
    }
    case ValueKind::File:
      if (!*text) {
        *why = "expects a file name";
        return false;
      }
      file = std::filesystem::absolute(text).lexically_normal().string();
      break;
    case ValueKind::Flag:
      break;
    case ValueKind::Text:
      file = text;
      break;
  }
  return row.take(o, a, b, file, why);
}

// 0 when the arguments are good, else the status to exit with (the line
// has been written).
int ParseArguments(int argc, char** argv, Options* o) {
  bool seen[sizeof kOptionRows / sizeof kOptionRows[0]] = {};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const OptionRow* row = nullptr;
    size_t index = 0;
    for (; index < sizeof kOptionRows / sizeof kOptionRows[0]; ++index) {
      if (std::strcmp(arg, kOptionRows[index].name) == 0) {
        row = &kOptionRows[index];
        break;
      }
    }
    if (row) {
      if (seen[index]) return Fail(std::string(arg) + " is given twice");
      seen[index] = true;
      const char* why = "";
      if (row->kind == ValueKind::Flag) {
        row->take(o, 0, 0, std::string(), &why);
        continue;
      }
      if (i + 1 >= argc) return Fail(std::string(arg) + " needs " + row->valueName + "; " + UsageLine());
      if (!ParseValue(*row, argv[++i], o, &why)) return Fail(std::string(arg) + " " + argv[i] + ": " + why);
    } else if (arg[0] == '-' && arg[1] != '\0') {
      return Fail(std::string("unknown option ") + arg + "; " + UsageLine());
    } else if (o->folder.empty()) {
      o->folder = arg;
    } else {
      return Fail(std::string("one game folder only (") + o->folder + ", " + arg + "); " + UsageLine());
    }
  }
  if (o->folder.empty()) return Fail("no game folder; " + UsageLine());
  for (size_t index = 0; index < sizeof kOptionRows / sizeof kOptionRows[0]; ++index) {
    if (kOptionRows[index].required && !seen[index])
      return Fail(std::string(kOptionRows[index].name) + " is required; " + UsageLine());
  }
  return 0;
}

int Run(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  Options o;
  if (int status = ParseArguments(argc, argv, &o)) return status;

  // The engine changes into the folder: take it whole from here. A folder
  // that cannot be entered is the program's own failure 17.
  const std::string folder = std::filesystem::absolute(o.folder).lexically_normal().string();
  struct stat st;
  const char* why = nullptr;
  if (stat(folder.c_str(), &st) != 0) {
    why = std::strerror(errno);
  } else if (!S_ISDIR(st.st_mode)) {
    why = "not a folder";
  } else if (access(folder.c_str(), X_OK) != 0) {
    why = std::strerror(errno);
  }
  if (why) {
    std::fprintf(stderr, "gkrun: %s: the game folder cannot be entered (%s)\n", o.folder.c_str(), why);
    return ExitStatusFromCode(kExitEnvironmentFailed);
  }

  // The timeline is read whole before anything runs: a bad line runs nothing.
  // It is read only as far as a timeline can go (a device such as /dev/zero
  // never ends).
  InputTimeline timeline;
  if (!o.input.empty()) {
    std::ifstream in(o.input, std::ios::binary);
    if (!in.is_open()) return Fail(o.input + ": the input timeline cannot be read (" + std::strerror(errno) + ")");
    std::string text;
    char chunk[65536];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
      text.append(chunk, static_cast<size_t>(in.gcount()));
      if (text.size() > kMaxTimelineBytes)
        return Fail(o.input + ": the input timeline is longer than " + std::to_string(kMaxTimelineBytes >> 20) + " MiB");
    }
    if (in.bad()) return Fail(o.input + ": the input timeline cannot be read");
    int line = 0;
    std::string why;
    if (!ParseInputTimeline(text, &timeline, &line, &why)) return Fail(o.input + ":" + std::to_string(line) + ": " + why);
  }

  WaveWriter wave;
  if (!o.audio.empty()) {
    wave.file = std::fopen(o.audio.c_str(), "wb");
    if (!wave.file || !wave.WriteHeader(0)) {
      if (wave.file) std::fclose(wave.file);
      return Fail(o.audio + " cannot be written (" + std::strerror(errno) + ")");
    }
    PlatformAudioSetCapture(WaveWriter::Capture, &wave);
  }

  PlatformUseBoxFont(o.boxFont);
  if (o.timeGiven) {
    // The engine runs on the manual clock; the calendar moves with it from
    // the first step.
    PlatformUseManualClock(true);
    PlatformStartCalendarAt(&o.time);
  }
  ShotRequest shot;
  if (!o.input.empty()) UseInputTimeline(&timeline);
  const int code = RunEngineHeadless(folder.c_str(), static_cast<int>(o.steps), o.shot.empty() ? nullptr : &shot);
  UseInputTimeline(nullptr);
  if (!o.audio.empty()) {
    PlatformAudioSetCapture(nullptr, nullptr);
    if (!wave.Finish()) return Fail(o.audio + " cannot be written");
  }
  // Registers of a run that did not start (or did not end as a run does)
  // would read as its results.
  if (code != kExitNormal) return ExitStatusFromCode(code);
  std::fflush(stdout);
  for (long r = o.first; r <= o.last; ++r) std::printf("reg %ld = %d\n", r, RegisterFile[r]);
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    return Fail(std::string("the register lines cannot be written (") + std::strerror(errno) + ")");
  }
  if (!o.shot.empty()) {
    if (!shot.taken) return Fail(o.shot + ": no picture to write (the engine did not show one)");
    std::vector<uint8_t> png;
    if (!PlatformPngEncode(reinterpret_cast<const uint8_t*>(shot.pixels.data()), shot.width * 4,
                           static_cast<uint32_t>(shot.width), static_cast<uint32_t>(shot.height), false, &png))
      return Fail(o.shot + ": the picture could not be encoded");
    std::ofstream out(o.shot, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.close();
    if (!out) return Fail(o.shot + ": cannot be written");
  }
  return ExitStatusFromCode(code);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("stopped by an unexpected error");
  }
}
