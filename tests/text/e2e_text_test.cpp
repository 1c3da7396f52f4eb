// End to end: a game sets up its fonts and a special glyph with FontCtrl and
// prints with SPrintf; the last picture of a headless run on the box font,
// in process and from gkrun --box-font --shot, is compared with one the test
// builds.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "script/e2e_harness.h"
#include "shell/startup.h"
#include "text/fonts.h"
#include "text_fixture.h"

namespace {

using text_test::HaveGothicFace;

// A 4 x 4 picture of red, as an uncompressed 24-bit bottom-up BMP.
std::string RedBmp() {
  std::string b(14 + 40 + 4 * 12, '\0');
  auto put = [&b](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  b[0] = 'B', b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, 4, 4);
  put(22, 4, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (size_t p = 54; p < b.size(); p += 3) b[p + 2] = static_cast<char>(0xFF);  // blue, green, red
  return b;
}

// Set 1 finds nothing and falls back to set 2's Gothic face; font number 0
// draws with set 1, slot 0 (12 x 6); glyph "*" is the red picture in its own
// colours, two half-width units wide, for that font at double size.
constexpr char kGame[] =
    ":start\n"
    "FontCtrl 0, 256\n"
    "FontCtrl 0, 273, 1, 1\n"
    "FontCtrl 0, 274, 1, \"NoSuchFace\"\n"
    "FontCtrl 0, 277, 1, 2\n"
    "FontCtrl 0, 273, 2, 1\n"
    "FontCtrl 0, 274, 2, \"Gothic\"\n"
    "FontCtrl 0, 289, 0, 12, 6, 400\n"
    "FontCtrl 0, 305, 0, 1, 0\n"
    "FontCtrl 0, 0\n"
    "FontCtrl 0, 512, 5, \"glyph.bmp\"\n"
    "FontCtrl 0, 528, 0, 1, 0, 0, 0, 4, 4, 0, 0\n"
    "FontCtrl 0, 544, 0, \"*\", 1, 2\n"
    "FontCtrl 0, 545, 0, 0, 1, 0\n"
    "SPrintf 1001, 100, 20, 10, 20, 0, 12, 12, 0, 0, -1, 0, -1, \"A#*%d\", 7\n"
    ":idle\n"
    "Wait 1\n"
    "Jump \"idle\"\n";

// The picture the game leaves. SPrintf draws at double size and halves: on
// the scratch picture "A" is the box [1, 11) x [1, 23), the glyph the red
// square [12, 16) x [0, 4), "7" the box [37, 47) x [1, 23), keyed elsewhere.
// The text palette is still all black; a block of c pixels over the empty
// page gives (c x pixel) / 4, alpha 255 for every pixel taken.
std::vector<uint32_t> WantedPage() {
  std::vector<uint32_t> want(800 * 600, 0);
  auto pixel = [](int x, int y, uint32_t* v) {
    if (x >= 12 && x < 16 && y < 4) return *v = 0xFFFF0000u, true;
    const bool box = y >= 1 && y < 23 && ((x >= 1 && x < 11) || (x >= 37 && x < 47));
    return *v = 0xFF000000u, box;
  };
  for (int by = 0; by < 12; ++by)
    for (int bx = 0; bx < 24; ++bx) {
      uint32_t sum[4] = {}, c = 0;
      for (int k = 0; k < 4; ++k) {
        uint32_t v;
        if (!pixel(2 * bx + (k & 1), 2 * by + (k >> 1), &v)) continue;
        ++c;
        for (int ch = 0; ch < 4; ++ch) sum[ch] += (v >> (8 * ch)) & 0xFF;
      }
      if (!c) continue;
      uint32_t out = 0;
      for (int ch = 0; ch < 4; ++ch) out |= (sum[ch] >> 2) << (8 * ch);
      want[(20 + by) * 800 + 10 + bx] = out;
    }
  return want;
}

TEST(TextEndToEnd, SPrintfWithTheBoxFont) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  E2eGame game;
  game.AddScript("_system.gks", kGame);
  game.AddFile("Graph/glyph.bmp", RedBmp());
  PlatformUseBoxFont(true);
  ShotRequest shot;
  const int code = RunEngineHeadless(game.Dir().c_str(), 5, &shot);
  PlatformUseBoxFont(false);
  EXPECT_EQ(ExitStatusFromCode(code), 0);
  EXPECT_GE(Fonts.ChosenFaceTable[1][0], 0);
  EXPECT_EQ(Fonts.FallbackChoiceTable[1][0], 0);
  ASSERT_TRUE(shot.taken);
  ASSERT_EQ(shot.pixels.size(), 800u * 600u);
  const std::vector<uint32_t> want = WantedPage();
  int differences = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (shot.pixels[i] != want[i] && differences++ < 5)
      ADD_FAILURE() << "pixel (" << i % 800 << ", " << i / 800 << "): " << std::hex << shot.pixels[i] << ", want "
                    << want[i];
  EXPECT_EQ(differences, 0);
}

bool ReadRgbPng(const std::string& path, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  const uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const bool ok = w == 800 && h == 600 && png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB &&
                  png_get_bit_depth(png, info) == 8;
  rgb->assign(static_cast<size_t>(w) * h * 3, 0);
  std::vector<png_bytep> rows(h);
  for (uint32_t r = 0; r < h; ++r) rows[r] = rgb->data() + static_cast<size_t>(r) * w * 3;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return ok;
}

TEST(TextEndToEnd, GkrunBoxFontShot) {
  const std::filesystem::path gkrun = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
  if (!std::filesystem::exists(gkrun)) GTEST_SKIP() << "gkrun not built";
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  E2eGame game;
  game.AddScript("_system.gks", kGame);
  game.AddFile("Graph/glyph.bmp", RedBmp());
  const std::string png = (game.Dir() / "shot.png").string();
  const std::string program = gkrun.string(), dir = game.Dir().string();
  const std::string cmd = "'" + program + "' '" + dir + "' --steps 5 --box-font --shot '" + png + "' >/dev/null 2>&1";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  ASSERT_EQ(WEXITSTATUS(st), 0);
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadRgbPng(png, &rgb));
  const std::vector<uint32_t> want = WantedPage();
  int differences = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    const uint32_t got = static_cast<uint32_t>(rgb[3 * i]) << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    if (got != (want[i] & 0xFFFFFF) && differences++ < 5)
      ADD_FAILURE() << "pixel (" << i % 800 << ", " << i / 800 << "): " << std::hex << got;
  }
  EXPECT_EQ(differences, 0);
  // The red glyph is there: the picture is not simply black.
  EXPECT_EQ(rgb[3 * (20 * 800 + 16)], 0xFF);
}

}  // namespace
