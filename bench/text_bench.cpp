// Text drawing: a page of 400 Japanese characters (20 lines of kana and
// kanji) into a window picture at double size (a 24-pixel slot drawn at 48)
// with a one-pixel outline, on IPAGothic: by lines with the glyph cache warm,
// typed one character per call, and first after the fonts were built; that
// first page against FreeType rendering the same 400 glyphs once, in mono,
// at the same size, turn about. Goals: the warm page under 2 ms, a typed
// character under 20 us, the first page at most 1.3x FreeType's time.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "paired_report.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/chr_scripts.h"
#include "text/fonts.h"
#include "text/message_window.h"
#include "text/text_draw.h"

namespace {

// 400 different characters, so that the first page renders every glyph:
// hiragana, katakana, then the first kanji of level 1, 20 to a line.
struct Page {
  std::vector<std::string> lines;  // Shift-JIS, 20 characters each
  std::vector<uint32_t> codePoints;
  Page() {
    std::vector<std::string> chars;
    for (int t = 0x9F; t <= 0xF1; ++t) chars.push_back({'\x82', static_cast<char>(t)});  // hiragana
    for (int t = 0x40; t <= 0x96; ++t)
      if (t != 0x7F) chars.push_back({'\x83', static_cast<char>(t)});  // katakana
    for (int lead = 0x88; chars.size() < 400; ++lead)
      for (int t = lead == 0x88 ? 0x9F : 0x40; t <= 0xFC && chars.size() < 400; ++t)
        if (t != 0x7F) chars.push_back({static_cast<char>(lead), static_cast<char>(t)});  // kanji
    for (int l = 0; l < 20; ++l) {
      std::string line;
      for (int k = 0; k < 20; ++k) line += chars[l * 20 + k];
      lines.push_back(line);
    }
    for (const std::string& c : chars)
      codePoints.push_back(SjisCodePoint(static_cast<uint8_t>(c[0]), static_cast<uint8_t>(c[1])));
  }
};

const Page& ThePage() {
  static Page page;
  return page;
}

// The fonts of one set on IPAGothic: slot 0 of 24 x 12, font number 0.
bool BuildGothic() {
  ResetFontState();
  PlatformUseTestFaces(nullptr);
  PlatformUseBoxFont(false);
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {400}};
  BuildFonts();
  return Fonts.FontHandleTable[0][0].doubleSize != 0;
}

// A message window of 20 lines at double size with a one-pixel outline: its
// Chr halves the picture (mode 17), so text is drawn with the double fonts.
struct WindowPicture {
  MessageWindow window{};
  WindowPicture() {
    ResetGraphicsState();
    ResetTextDrawState();
    DXGLcreateSurf(5, 1024, 1100, kSurfDib);
    DXGLfillRect(5, nullptr, 0xFF00FF00u);
    ChrRecord* chr = CreateChr(7);
    chr->sourceSurface = 5;
    chr->sourceX = chr->sourceY = 8;
    chr->extDrawMode = 17 + 1;
    chr->colourKey = 0xFF00FF00u;
    TextDraw.TextPalette[0][1] = 0xFFFFFF;
    TextDraw.TextPalette[0][2] = 0x202020;
    window.windowId = 7;
    window.font = {0, 12, 24, 24, 26};
    window.style = {1, -1, 2, 0, 0, 0, 7};
    window.windowFlags = kWindowFlagShadow;
    CurrentMessageWindow = {&window, 7};
  }
  ~WindowPicture() {
    CurrentMessageWindow = {};
    ResetGraphicsState();
  }
  void Line(int i) {
    window.penX = 0;
    window.penY = i * 52;
    DrawTextRun(ThePage().lines[i].c_str());
  }
  void Page() {
    for (int i = 0; i < 20; ++i) Line(i);
  }
};

void BM_PageWarm(benchmark::State& state) {
  if (!BuildGothic()) return state.SkipWithError("IPAGothic is not installed");
  WindowPicture w;
  w.Page();
  for (auto _ : state) {
    w.Page();
    benchmark::ClobberMemory();
  }
  state.counters["chars"] = 400;
  ResetFontState();
}
BENCHMARK(BM_PageWarm)->Unit(benchmark::kMicrosecond);

void BM_TypedCharacter(benchmark::State& state) {
  if (!BuildGothic()) return state.SkipWithError("IPAGothic is not installed");
  WindowPicture w;
  w.Page();
  const std::string& line = ThePage().lines[3];
  size_t at = 0;
  for (auto _ : state) {
    if (at >= line.size()) {
      at = 0;
      w.window.penX = 0;
    }
    const size_t n = IsSjisLead(static_cast<uint8_t>(line[at])) ? 2 : 1;
    const char one[3] = {line[at], n == 2 ? line[at + 1] : '\0', '\0'};
    DrawTextRun(one);
    at += n;
  }
  ResetFontState();
}
BENCHMARK(BM_TypedCharacter)->Unit(benchmark::kNanosecond);

void BM_PageFirstAfterBuildFonts(benchmark::State& state) {
  if (!BuildGothic()) return state.SkipWithError("IPAGothic is not installed");
  WindowPicture w;
  for (auto _ : state) {
    state.PauseTiming();
    BuildFonts();  // every font made anew: no glyph cached
    state.ResumeTiming();
    w.Page();
    benchmark::ClobberMemory();
  }
  std::set<uint32_t> distinct(ThePage().codePoints.begin(), ThePage().codePoints.end());
  state.counters["distinct"] = static_cast<double>(distinct.size());
  ResetFontState();
}
BENCHMARK(BM_PageFirstAfterBuildFonts)->Unit(benchmark::kMicrosecond);

// The peer: the same 400 glyphs rendered once in mono at the double-size
// font's pixel size (the cell height scaled to the em, the width fitted to
// twice the slot width, as the font layer makes it).
class FreeTypePeer {
 public:
  FreeTypePeer() {
    if (FT_Init_FreeType(&lib_) != 0) return;
    if (FT_New_Face(lib_, "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0, &face_) != 0) {
      face_ = nullptr;
      return;
    }
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    const int64_t upem = face_->units_per_EM, cell = os2->usWinAscent + os2->usWinDescent;
    const FT_UInt ppemY = static_cast<FT_UInt>((48 * upem + cell / 2) / cell);
    const FT_UInt ppemX = static_cast<FT_UInt>((24 * upem + os2->xAvgCharWidth / 2) / os2->xAvgCharWidth);
    FT_Set_Pixel_Sizes(face_, ppemX, ppemY);
  }
  ~FreeTypePeer() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return face_ != nullptr; }
  void RenderPage() {
    for (uint32_t cp : ThePage().codePoints) {
      FT_Load_Char(face_, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(face_->glyph->bitmap.buffer);
    }
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

void BM_FreeTypePeer(benchmark::State& state) {
  FreeTypePeer peer;
  if (!peer.ok()) return state.SkipWithError("IPAGothic is not installed");
  for (auto _ : state) peer.RenderPage();
}
BENCHMARK(BM_FreeTypePeer)->Unit(benchmark::kMicrosecond);

// The fonts are built anew before each engine turn, untimed.
void BM_FirstPageAgainstFreeType(benchmark::State& state) {
  if (!BuildGothic()) return state.SkipWithError("IPAGothic is not installed");
  FreeTypePeer peer;
  if (!peer.ok()) return state.SkipWithError("IPAGothic is not installed");
  WindowPicture w;
  paired::Options options;
  options.pairs = 21;
  paired::Run(
      state, {"First page after BuildFonts / FreeType's 400 glyphs", "page", "freetype", 1.3, 1e6, "us"},
      [&](paired::Lap& lap) {
        BuildFonts();
        lap.Start();
        w.Page();
        benchmark::ClobberMemory();
        lap.Stop();
      },
      [&] { peer.RenderPage(); }, options);
  ResetFontState();
}
PAIRED_BENCHMARK(BM_FirstPageAgainstFreeType)->Unit(benchmark::kMicrosecond);

}  // namespace

PAIRED_BENCHMARK_MAIN();
