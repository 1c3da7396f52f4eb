// Text drawing: a page of 400 Japanese characters (20 lines of kana and
// kanji) into a window picture at double size (a 24-pixel slot drawn at 48)
// with a one-pixel outline, on IPAGothic: by lines with the glyph cache warm,
// typed one character per call, and first after the fonts were built. The
// peer in the same run is FreeType rendering the same 400 glyphs once, in
// mono, at the same size.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "text/fonts.h"
#include "text/message_window.h"
#include "text/text_draw.h"

namespace {

const char* const kLines[20] = {
    "吾輩は猫である。名前はまだ無い。どこで生れたか",
    "とんと見当がつかぬ。何でも薄暗いじめじめした所",
    "でニャーニャー泣いていた事だけは記憶している。",
    "吾輩はここで始めて人間というものを見た。しかも",
    "あとで聞くとそれは書生という人間中で一番獰悪な",
    "種族であったそうだ。この書生というのは時々我々",
    "を捕えて煮て食うという話である。しかしその当時",
    "は何という考もなかったから別段恐しいとも思わな",
    "かった。ただ彼の掌に載せられてスーと持ち上げら",
    "れた時何だかフワフワした感じがあったばかりであ",
    "る。掌の上で少し落ちついて書生の顔を見たのがい",
    "わゆる人間というものの見始であろう。この時妙な",
    "ものだと思った感じが今でも残っている。第一毛を",
    "もって装飾されべきはずの顔がつるつるしてまるで",
    "薬缶だ。その後猫にもだいぶ逢ったがこんな片輪に",
    "は一度も出会わした事がない。のみならず顔の真中",
    "があまりに突起している。そうしてその穴の中から",
    "時々ぷうぷうと煙を吹く。どうも咽せぽくて実に弱",
    "った。これが人間の飲む煙草というものである事は",
    "ようやくこの頃知った。カタカナもアイウエオ漢字",
};

struct Page {
  std::vector<std::string> lines;  // Shift-JIS, 20 characters each
  std::vector<uint32_t> codePoints;
  Page() {
    for (const char* l : kLines) {
      std::string s = Utf8ToSjis(l);
      // Exactly 20 characters a line.
      size_t bytes = 0;
      for (int n = 0; n < 20 && bytes < s.size(); ++n) bytes += IsSjisLead(static_cast<uint8_t>(s[bytes])) ? 2 : 1;
      s.resize(bytes);
      lines.push_back(s);
      for (size_t i = 0; i < s.size();) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        const bool pair = IsSjisLead(b) && i + 1 < s.size();
        codePoints.push_back(SjisCodePoint(b, pair ? static_cast<uint8_t>(s[i + 1]) : 0));
        i += pair ? 2 : 1;
      }
    }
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

// A window of 20 lines at double size with a one-pixel outline.
struct WindowPicture {
  std::vector<uint32_t> pixels;
  MessageWindow window{};
  TextCanvas canvas{};
  WindowPicture() : pixels(1024 * 1024, 0xFF00FF00u) {
    TextDraw.TextPalette[0][1] = 0xFFFFFF;
    TextDraw.TextPalette[0][2] = 0x202020;
    window.font = {0, 12, 24, 24, 26};
    window.style = {1, -1, 2, 0, 0, 0, 7};
    window.windowFlags = kWindowFlagShadow;
    canvas = TextCanvas{{pixels.data(), 1024, 1024, 1024}, -1, 8, 8, 2};
  }
  void Line(int i) {
    window.penX = 0;
    window.penY = i * 52;
    const std::string& s = ThePage().lines[i];
    DrawTextRunOn(window, canvas, s.data(), s.size());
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
    benchmark::DoNotOptimize(w.pixels.data());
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
    DrawTextRunOn(w.window, w.canvas, line.data() + at, n);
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
    benchmark::DoNotOptimize(w.pixels.data());
  }
  ResetFontState();
}
BENCHMARK(BM_PageFirstAfterBuildFonts)->Unit(benchmark::kMicrosecond);

// The peer: the same 400 glyphs rendered once in mono at the double-size
// font's pixel size (the cell height scaled to the em, the width fitted to
// twice the slot width, as the font layer makes it).
void BM_FreeTypePeer(benchmark::State& state) {
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0) return state.SkipWithError("no FreeType");
  const char* path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  if (FT_New_Face(lib, path, 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return state.SkipWithError("IPAGothic is not installed");
  }
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  const int64_t upem = face->units_per_EM, cell = os2->usWinAscent + os2->usWinDescent;
  const FT_UInt ppemY = static_cast<FT_UInt>((48 * upem + cell / 2) / cell);
  const FT_UInt ppemX = static_cast<FT_UInt>((24 * upem + os2->xAvgCharWidth / 2) / os2->xAvgCharWidth);
  FT_Set_Pixel_Sizes(face, ppemX, ppemY);
  for (auto _ : state) {
    for (uint32_t cp : ThePage().codePoints) {
      FT_Load_Char(face, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}
BENCHMARK(BM_FreeTypePeer)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
