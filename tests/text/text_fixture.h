// Shared pieces of the text tests: the operand builder for run handlers,
// test face lists for the font layer.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/code_word.h"
#include "script/vm.h"
#include "support/operands.h"
#include "text/fonts.h"

namespace text_test {

using ::Operands;

// A face as an enumeration gives it: outline, Shift-JIS, fixed pitch unless
// the test says otherwise.
inline PlatformFace Face(const std::string& name, uint32_t type = kFontTypeTrueType, uint8_t charSet = 128,
                         uint8_t pitch = 0x31, bool neverFits = false) {
  PlatformFace f{};
  f.fontType = type;
  f.weight = 400;
  f.charSet = charSet;
  f.pitchAndFamily = pitch;
  std::strncpy(f.faceName, name.c_str(), sizeof f.faceName - 1);
  f.boxNeverFits = neverFits;
  return f;
}

// Whether the machine has a fixed-pitch Gothic face, which the drawn-text
// checks need.
inline bool HaveGothicFace() {
  std::vector<PlatformFace> faces;
  PlatformUseTestFaces(nullptr);
  PlatformEnumerateFaces(&faces);
  for (const PlatformFace& f : faces)
    if (std::string(f.faceName).find("Gothic") != std::string::npos && (f.pitchAndFamily & kFixedPitchBit))
      return true;
  return false;
}

inline std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

// A picture to compare text surfaces with: keyed (opaque pure green) where
// nothing is drawn.
struct Picture {
  static constexpr uint32_t kKey = 0xFF00FF00u;
  int32_t width, height;
  std::vector<uint32_t> pixels;
  Picture(int32_t w, int32_t h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, kKey) {}
  // Fills [x0, x1) x [y0, y1), cut to the picture; colours as text leaves them (alpha 0).
  void Fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    for (int32_t y = std::max(0, y0); y < std::min(height, y1); ++y)
      for (int32_t x = std::max(0, x0); x < std::min(width, x1); ++x) pixels[y * width + x] = colour & 0xFFFFFF;
  }
  // A box-font glyph: the cell at (x, y), advance a, height h, inset one pixel.
  void Glyph(int32_t x, int32_t y, int32_t a, int32_t h, uint32_t colour) { Fill(x + 1, y + 1, x + a - 1, y + h - 1, colour); }
};

// Where the first difference is, for a readable failure.
inline std::string Diff(const Picture& got, const Picture& want) {
  for (int32_t y = 0; y < got.height; ++y)
    for (int32_t x = 0; x < got.width; ++x)
      if (got.pixels[y * got.width + x] != want.pixels[y * want.width + x]) {
        char line[96];
        std::snprintf(line, sizeof line, "first difference at (%d, %d): %08X, want %08X", x, y,
                      got.pixels[y * got.width + x], want.pixels[y * want.width + x]);
        return line;
      }
  return "";
}

// Fonts from a face list of the test's own; everything reset around each test.
class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFontState();
    UseFaces({Face("Box Gothic")});
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_ += line; });
  }
  void TearDown() override {
    SetDebugLogSink(old_);
    ResetFontState();
    PlatformUseTestFaces(nullptr);
    PlatformUseBoxFont(false);
    EXPECT_EQ(PlatformFontCount(), 0) << "fonts left alive";
  }
  void UseFaces(const std::vector<PlatformFace>& faces) {
    faces_ = faces;
    PlatformUseTestFaces(&faces_);
  }
  // Set 0 enabled on one candidate, slot 0 of height h and width w, every
  // font number on (0, 0).
  void SimpleSet(const char* candidate, int32_t h = 24, int32_t w = 12) {
    Fonts.FontSet[0].enable = 1;
    std::strcpy(Fonts.FontSet[0].candidates[0], candidate);
    Fonts.FontSizeSlot[0] = {h, w, {400}};
  }
  std::vector<PlatformFace> faces_;
  std::string log_;
  DebugLogSink old_;
};

}  // namespace text_test
