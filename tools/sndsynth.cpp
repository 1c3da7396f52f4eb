// sndsynth FOLDER
// Makes the demo's sounds into FOLDER: the three system sounds and a chime
// as WAV files (several formats), the voice lines of the message pages
// ("01_00001" to "01_00004" for Mina, "02_00001" to "02_00003" for Sota),
// and two pieces of music, "bgm01.ogg" and the quieter "bgm02.ogg" (Ogg
// Vorbis), each a 2 s intro and an 8 s section that loops seamlessly from
// sample 88200 to sample 441000. The same run always writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tool_help.h"
#include "vorbis_encode.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;
constexpr int kIntroFrames = 2 * kRate;       // the loop starts here
constexpr int kSectionFrames = 8 * kRate;     // and ends this much later
constexpr int kTailFrames = 2 * kRate;        // the section's start once more, so the end codes as it continues

// A struck tone: a few harmonics under an attack and an exponential decay.
double Tone(double t, double freq, double decay) {
  if (t < 0) return 0.0;
  double env = (1.0 - std::exp(-t * 200.0)) * std::exp(-t * decay);
  return env * (std::sin(2 * kPi * freq * t) + 0.35 * std::sin(4 * kPi * freq * t) + 0.12 * std::sin(6 * kPi * freq * t));
}

double Midi(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

struct Note {
  double start, length;  // seconds within the section
  int pitch;
  double level, pan, decay;
};

using Chords = int[4][3];
// The two pieces' bars: A minor going round to G, and a slower-feeling D
// minor for the evening.
constexpr Chords kFirstChords = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
constexpr Chords kSecondChords = {{50, 53, 57}, {46, 50, 53}, {43, 46, 50}, {45, 49, 52}};

// One bar of 2 s per chord: a bass note, an arpeggio and a soft pad.
std::vector<Note> Section(const Chords& chords) {
  std::vector<Note> notes;
  for (int bar = 0; bar < 4; ++bar) {
    double t0 = bar * 2.0;
    notes.push_back({t0, 2.0, chords[bar][0] - 12, 0.30, 0.0, 1.2});
    for (int i = 0; i < 8; ++i)
      notes.push_back({t0 + i * 0.25, 0.6, chords[bar][i % 3] + (i >= 4 ? 12 : 0), 0.16, i % 2 ? 0.5 : -0.5, 4.0});
    for (int c = 0; c < 3; ++c) notes.push_back({t0, 2.0, chords[bar][c], 0.05, (c - 1) * 0.6, 0.4});
  }
  return notes;
}

// The music: an intro whose notes have died away by the loop start, then the
// section, whose notes wrap around its end, so that from the loop start on
// the signal repeats every section length exactly.
std::vector<int16_t> Music(const Chords& chords, int introNote) {
  const int frames = kIntroFrames + kSectionFrames + kTailFrames;
  std::vector<double> l(frames, 0.0), r(frames, 0.0);
  const std::vector<Note> section = Section(chords);
  const double period = double(kSectionFrames) / kRate;
  for (int i = 0; i < frames; ++i) {
    double t = double(i) / kRate;
    if (t < 1.6) {
      double v = 0.25 * Tone(t, Midi(introNote), 3.0) * std::max(0.0, 1.0 - t / 1.6) +
                 0.2 * Tone(t - 0.4, Midi(introNote + 7), 3.0) * std::max(0.0, 1.0 - t / 1.6);
      l[i] += v;
      r[i] += v;
    }
    if (i < kIntroFrames) continue;
    double tau = std::fmod(double(i - kIntroFrames) / kRate, period);
    for (const Note& n : section) {
      for (double wrap : {0.0, period}) {
        double local = tau - n.start + wrap;
        if (local < 0 || local >= n.length) continue;
        // Notes fade out over their last 50 ms, so nothing is cut.
        double fade = std::min(1.0, (n.length - local) / 0.05);
        double v = n.level * fade * Tone(local, Midi(n.pitch), n.decay);
        l[i] += v * (1.0 - std::max(0.0, n.pan));
        r[i] += v * (1.0 + std::min(0.0, n.pan));
      }
    }
  }
  std::vector<int16_t> pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    pcm[2 * i] = static_cast<int16_t>(std::lround(std::clamp(l[i], -1.0, 1.0) * 26000));
    pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::clamp(r[i], -1.0, 1.0) * 26000));
  }
  return pcm;
}

// A voice line for the demo's message pages: syllables of vowel-like sound
// (harmonics of a falling pitch weighted by two formants each) with short
// gaps, about a second and a half, mono.
std::vector<double> VoiceLine(int rate, double pitch, unsigned seed) {
  static const double kFormants[5][2] = {{800, 1200}, {300, 2300}, {350, 1300}, {500, 1900}, {450, 800}};
  const int syllables = 7;
  const double length = 0.17, gap = 0.03;
  std::vector<double> v(static_cast<size_t>((syllables * (length + gap) + 0.2) * rate), 0.0);
  unsigned r = seed;
  for (int k = 0; k < syllables; ++k) {
    r = r * 1103515245u + 12345u;
    const double* f = kFormants[(r >> 16) % 5];
    const double start = k * (length + gap);
    const double f0 = pitch * (1.08 - 0.16 * k / syllables) * (1.0 + 0.04 * (((r >> 8) & 7) - 3.5) / 3.5);
    for (size_t i = static_cast<size_t>(start * rate); i < static_cast<size_t>((start + length) * rate); ++i) {
      const double t = double(i) / rate - start;
      const double env = std::min(1.0, t / 0.015) * std::min(1.0, (length - t) / 0.04);
      double sum = 0;
      for (int h = 1; h * f0 < 4000; ++h) {
        const double fh = h * f0;
        const double w = std::exp(-std::pow((fh - f[0]) / 120.0, 2)) + 0.6 * std::exp(-std::pow((fh - f[1]) / 180.0, 2)) +
                         0.05 / h;
        sum += w * std::sin(2 * kPi * fh * (start + t));
      }
      v[i] += 0.22 * env * sum;
    }
  }
  return v;
}

void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
void PutU16(std::string& s, uint16_t v) {
  s += static_cast<char>(v);
  s += static_cast<char>(v >> 8);
}

// A RIFF WAVE file of samples in [-1, 1] (frames x channels), 8 or 16 bits.
std::string Wave(const std::vector<double>& samples, int channels, int rate, int bits) {
  std::string data;
  for (double v : samples) {
    double c = std::clamp(v, -1.0, 1.0);
    if (bits == 8)
      data += static_cast<char>(static_cast<uint8_t>(std::lround(128 + c * 127)));
    else
      PutU16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 30000))));
  }
  std::string s = "RIFF";
  PutU32(s, static_cast<uint32_t>(36 + data.size()));
  s += "WAVEfmt ";
  PutU32(s, 16);
  PutU16(s, 1);
  PutU16(s, static_cast<uint16_t>(channels));
  PutU32(s, static_cast<uint32_t>(rate));
  PutU32(s, static_cast<uint32_t>(rate * channels * bits / 8));
  PutU16(s, static_cast<uint16_t>(channels * bits / 8));
  PutU16(s, static_cast<uint16_t>(bits));
  s += "data";
  PutU32(s, static_cast<uint32_t>(data.size()));
  return s + data;
}

std::vector<double> Effect(int rate, int channels, double seconds, double (*f)(double)) {
  size_t frames = static_cast<size_t>(seconds * rate);
  std::vector<double> v(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v[i * channels + c] = f(double(i) / rate) * (c == 1 ? 0.8 : 1.0);
  return v;
}

bool WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

constexpr char kHelp[] =
    "usage: sndsynth FOLDER\n"
    "Makes the demo's sounds into FOLDER (made when missing): the system sounds\n"
    "SEcmove, SEok, SEcancel and the chime SEchime as WAV files, the voices\n"
    "01_00001 to 01_00004 and 02_00001 to 02_00003 of the message pages, and the\n"
    "music bgm01.ogg and bgm02.ogg (Ogg Vorbis), each a 2 s intro and an 8 s\n"
    "section that loops without a seam from sample 88200 to sample 441000. The\n"
    "same run always writes the same bytes.\n"
    "\n"
    "  -h, --help  this text\n"
    "\n"
    "Exit status: 0 written, 1 a file could not be written, 2 bad arguments.\n";

int main(int argc, char** argv) {
  if (AsksForHelp(argc, argv)) return PrintHelp(kHelp);
  if (argc != 2) {
    std::fprintf(stderr, "usage: sndsynth FOLDER (sndsynth --help says more)\n");
    return 2;
  }
  std::filesystem::path out = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  struct Item {
    std::string name;
    std::string bytes;
  };
  std::vector<Item> items = {
      // The cursor moves: a short blip (44100 Hz, 16-bit, mono).
      {"SEcmove.WAV", Wave(Effect(44100, 1, 0.05, [](double t) { return 0.5 * Tone(t, 1320.0, 60.0); }), 1, 44100, 16)},
      // Decide: two rising tones (22050 Hz, 16-bit, stereo).
      {"SEok.WAV", Wave(Effect(22050, 2, 0.25, [](double t) { return 0.4 * (Tone(t, 880.0, 18.0) + Tone(t - 0.07, 1320.0, 18.0)); }), 2, 22050, 16)},
      // Cancel: a falling sweep (22050 Hz, 8-bit, mono).
      {"SEcancel.WAV", Wave(Effect(22050, 1, 0.2, [](double t) { return 0.5 * std::exp(-t * 12) * std::sin(2 * kPi * (700.0 * t - 900.0 * t * t)); }), 1, 22050, 8)},
      // A bell (44100 Hz, 16-bit, stereo).
      {"SEchime.WAV", Wave(Effect(44100, 2, 1.5, [](double t) { return 0.3 * (Tone(t, Midi(81), 2.5) + 0.6 * Tone(t, Midi(88) * 1.003, 3.0)); }), 2, 44100, 16)},
      // The voices of the message pages, named character_number (22050 Hz,
      // 16-bit, mono): Mina's higher, Sota's lower.
      {"01_00001.WAV", Wave(VoiceLine(22050, 250.0, 7), 1, 22050, 16)},
      {"02_00001.WAV", Wave(VoiceLine(22050, 135.0, 11), 1, 22050, 16)},
  };
  // The story's further lines, each its own syllables: lines 2 on of each
  // speaker, a little higher each.
  const struct {
    int speaker, lines;
    double pitch, step;
    unsigned seed;
  } voices[] = {{1, 4, 250.0, 6.0, 7}, {2, 3, 135.0, 4.0, 11}};
  for (const auto& v : voices) {
    for (unsigned n = 2; n <= static_cast<unsigned>(v.lines); ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%02d_%05u.WAV", v.speaker, n);
      items.push_back({name, Wave(VoiceLine(22050, v.pitch + v.step * n, v.seed + 10 * n), 1, 22050, 16)});
    }
  }
  const struct {
    const char* name;
    const Chords& chords;
    int introNote;
  } pieces[] = {{"bgm01.ogg", kFirstChords, 69}, {"bgm02.ogg", kSecondChords, 62}};
  for (const auto& piece : pieces) {
    std::string music = EncodeOggVorbis(Music(piece.chords, piece.introNote), 2, kRate, 0.4f);
    if (music.empty()) {
      std::fprintf(stderr, "sndsynth: the encoder failed\n");
      return 1;
    }
    items.push_back({piece.name, music});
  }
  for (const Item& item : items) {
    if (!WriteFile(out / item.name, item.bytes)) {
      std::fprintf(stderr, "sndsynth: cannot write %s\n", (out / item.name).c_str());
      return 1;
    }
  }
  std::printf("bgm01.ogg, bgm02.ogg: loop from %d to %d\n", kIntroFrames, kIntroFrames + kSectionFrames);
  return 0;
}
