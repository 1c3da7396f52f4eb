// The text-entry field: a repaint of a field of two lines of 20 full-width
// characters (34 of text, then a composition of three segments of two) at
// double size on IPAGothic, against RenderTextWide drawing the same five
// pieces with the same parameters, turn about (goal: at most 1.2 times);
// and an editor step with nothing to do, which must draw nothing and take
// under a microsecond.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <string>
#include <vector>

#include "gothic_fonts.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "paired_report.h"
#include "script/chr_scripts.h"
#include "platform/fonts.h"
#include "shell/ime.h"
#include "shell/startup.h"
#include "shell/text_entry.h"
#include "text/fonts.h"
#include "text/text_draw.h"
#include "text/text_render.h"

namespace {

constexpr int32_t kSurface = 5, kChr = 7;
constexpr int kRepaintsPerTurn = 10;

// The thread's CPU time: what else a loaded machine runs does not count.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Kana and kanji, one unit each.
std::u16string Characters(int n, char16_t first) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(first + i));
  return s;
}

class WideArgs : public WideFormatArgs {
 public:
  explicit WideArgs(const std::u16string& s) : s_(s) {}
  int Count() const override { return 1; }
  bool Number(int, int32_t*) const override { return false; }
  bool String(int, std::u16string* out) const override {
    *out = s_;
    return true;
  }

 private:
  std::u16string s_;
};

// Field 0 on Chr 7: 40 columns of 12 pixels, 30 a line, font 0, the text
// and the three segments with colours of their own.
struct Field {
  std::u16string text = Characters(34, 0x3042);
  std::u16string composition = Characters(6, 0x4E00);
  Field() {
    ResetGraphicsState();
    ResetTextDrawState();
    UnicodeMode = 1;
    DXGLcreateSurf(kSurface, 960, 120, kSurfDib);
    ChrRecord* chr = CreateChr(kChr);
    chr->sourceSurface = kSurface;
    chr->extDrawMode = 17 + 1;
    TextEntryField& f = TextEntryFields[0];
    const int32_t definition[kTextEntryDefinitionSize] = {kChr, 200, 40, 0, 12, 30, 24, 30, -1, -1, 0, 7, 0};
    std::memcpy(f.definition, definition, sizeof definition);
    for (auto& row : f.rows) row[kRowColour] = 0, row[kRowBackground] = -1, row[kRowShadowA] = -1, row[kRowShadowB] = -1;
    f.rows[2][kRowShadowB] = 1;
    std::memset(f.text, 0, sizeof f.text);
    for (size_t i = 0; i < text.size(); ++i) {
      f.text[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
      f.text[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    CountWrappedLines(&f.caret.column, &f.caret.line, &f.caret.atEnd, 200, 40, f.text, 68);
    ActiveTextEntryField = 0;
    // Converted, the target, converted: segments 0, 2 and 4.
    std::vector<uint8_t> bytes;
    for (char16_t u : composition) {
      bytes.push_back(static_cast<uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<uint8_t>(u >> 8));
    }
    const uint8_t attributes[6] = {2, 2, 1, 1, 2, 2};
    ImeCompositionInput in{};
    in.text = bytes.data();
    in.textLength = static_cast<int32_t>(bytes.size());
    in.attributes = attributes;
    in.attributeLength = 6;
    HandleComposition(kImeChangeComposition | kImeChangeAttributes | kImeChangeCursor, in);
  }
  ~Field() { ResetGraphicsState(); }

  void Repaint() {
    ImeRepaintRequest = 1;
    RunTextEntry(0, -1, -1);
  }

  // The pieces the field draws, as RenderTextWide draws them.
  void Pieces() {
    const TextEntryField& f = TextEntryFields[0];
    struct Piece {
      std::u16string text;
      int32_t column, line;
      const int32_t* row;
    };
    const Piece pieces[] = {
        {text.substr(0, 20), 0, 0, f.rows[kTextRow]},
        {text.substr(20), 0, 1, f.rows[kTextRow]},
        {composition.substr(0, 2), 28, 1, f.rows[0]},
        {composition.substr(2, 2), 32, 1, f.rows[2]},
        {composition.substr(4, 2), 36, 1, f.rows[4]},
    };
    for (const Piece& p : pieces) {
      RenderTextParams r{};
      r.destSurface = kSurface;
      r.x = 24 * p.column / 2;
      r.y = 30 * p.line;
      r.width = 12 * 40;
      r.height = 30;
      r.fontNumber = 0;
      r.advance = 24;
      r.lineHeight = 30;
      r.doubleSize = 1;
      r.colour = p.row[kRowColour];
      r.backgroundColour = -1;
      r.firstShadow = r.lastShadow = -1;
      if (p.row[kRowShadowB] >= 0) {
        r.firstShadow = 0;
        r.lastShadow = 7;
        r.shadowColour = p.row[kRowShadowB];
      }
      RenderTextWide(r, u"%s", WideArgs(p.text));
    }
  }
};

void BM_FieldRepaint(benchmark::State& state) {
  if (!BuildGothicFonts()) return state.SkipWithError("IPAGothic is not installed");
  Field field;
  for (auto _ : state) {
    field.Repaint();
    benchmark::ClobberMemory();
  }
  ResetFontState();
}
BENCHMARK(BM_FieldRepaint)->Unit(benchmark::kMicrosecond);

void BM_FieldRepaintAgainstRenderTextWide(benchmark::State& state) {
  if (!BuildGothicFonts()) return state.SkipWithError("IPAGothic is not installed");
  Field field;
  paired::Options options;
  options.pairs = 21;
  options.clock = ThreadSeconds;
  paired::Run(
      state,
      {"Field repaint / RenderTextWide of its five pieces, 10 a turn, thread CPU time", "field", "pieces", 1.2, 1e6,
       "us"},
      [&] {
        for (int i = 0; i < kRepaintsPerTurn; ++i) field.Repaint();
        benchmark::ClobberMemory();
      },
      [&] {
        for (int i = 0; i < kRepaintsPerTurn; ++i) field.Pieces();
        benchmark::ClobberMemory();
      },
      options);
  ResetFontState();
}
PAIRED_BENCHMARK(BM_FieldRepaintAgainstRenderTextWide)->Unit(benchmark::kMicrosecond);

// A step with nothing to do: no commit, no composition, no key, no change.
void BM_UnchangedEditorStep(benchmark::State& state) {
  if (!BuildGothicFonts()) return state.SkipWithError("IPAGothic is not installed");
  Field field;
  CompositionStore.segmentMask = 0;
  for (ImeString& s : CompositionStore.CompositionSegment) s.length = 0;
  InputLayer.ImeOpenStatus = 1;
  TextEntryChanged = 0;
  RunTextEntry(0, -1, -1);
  ChrRecord* chr = ChrAt(kChr);
  chr->changed = 0;
  for (auto _ : state) benchmark::DoNotOptimize(RunTextEntry(0, -1, -1));
  state.counters["drew"] = chr->changed;
  state.counters["goal_ns"] = 1000;
  ResetFontState();
}
BENCHMARK(BM_UnchangedEditorStep)->Unit(benchmark::kNanosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
