// The shot of the presented picture: what a headless run takes before its
// shutdown, and gkrun --shot writing it as a PNG.
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "script/chr_scripts.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

using ShotTest = EngineUpTest;

TEST_F(ShotTest, TheShotIsTheWorkPageWhenNothingIsDrawnOverIt) {
  // One frame step is run before the work page is looked up; the null check below guards the
  // writes to its pixels.
  ASSERT_EQ(FrameStep(1), 0);
  SurfRecord* page = Graphics.SurfTable[kWorkPage0];
  ASSERT_NE(page, nullptr);
  uint32_t* px = reinterpret_cast<uint32_t*>(page->store);
  // A different-looking value in each area of the page shows up shifted or swapped rows. The
  // product wraps at 32 bits, its upper 24 bits become the colour and the top byte stays 0x80: i =
  // 1 gives 0x9E3779B1, so the pixel is 0x809E3779.
  for (int i = 0; i < 800 * 600; ++i) px[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
  // With no steps pending, TakeShot leaves the page as it is; a pending step would compose over
  // the pattern.
  LogicStepsSinceCompose = 0;
  ShotRequest shot;
  TakeShot(&shot);
  ASSERT_TRUE(shot.taken);
  EXPECT_EQ(shot.width, 800);
  EXPECT_EQ(shot.height, 600);
  // Must stop the test on a mismatch, since the comparison below reads as many pixels from the
  // page as the shot holds.
  ASSERT_EQ(shot.pixels.size(), 800u * 600u);
  EXPECT_TRUE(std::equal(shot.pixels.begin(), shot.pixels.end(), px));
}

TEST_F(ShotTest, LogicStepsAfterTheLastCompositionAreComposedFirst) {
  ASSERT_EQ(FrameStep(1), 0);
  ASSERT_EQ(DXGLcreateSurf(5, 2, 2, 0), 1);
  DXGLfillRect(5, nullptr, 0xFF00FF00u);
  ChrRecord* c = CreateChr(3);
  c->sourceSurface = 5;
  c->sourceWidth = c->sourceHeight = 2;
  c->shown = c->changed = 1;
  ShotRequest before;
  // The new Chr is already shown and marked changed, but a count of 0 keeps it out of this shot.
  LogicStepsSinceCompose = 0;
  TakeShot(&before);
  EXPECT_EQ(before.pixels[0], 0u);  // nothing composed since
  ShotRequest after;
  // Any pending steps make TakeShot compose first, which brings in the green of surface 5 and sets
  // the count back to 0.
  LogicStepsSinceCompose = 2;
  TakeShot(&after);
  EXPECT_EQ(after.pixels[0], 0xFF00FF00u);
  EXPECT_EQ(LogicStepsSinceCompose, 0);
}

// Reads an 8-bit RGB PNG back.
bool ReadRgbPng(const std::string& path, uint32_t* w, uint32_t* h, int* interlace, std::vector<uint8_t>* rgb) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here, so this has to be set before the first call that
  // reads.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  *interlace = png_get_interlace_type(png, info);
  const bool rgb8 = png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB && png_get_bit_depth(png, info) == 8;
  rgb->assign(static_cast<size_t>(*w) * *h * 3, 0);
  std::vector<png_bytep> rows(*h);
  // Rows are packed without padding: at width 800, row 1 starts at byte 2400.
  for (uint32_t r = 0; r < *h; ++r) rows[r] = rgb->data() + r * *w * 3;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return rgb8;
}

class GkrunShotTest : public ::testing::Test {
 protected:
  std::string dir_;
  void SetUp() override {
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkrun")) GTEST_SKIP() << "gkrun not built";
    dir_ = MakeTempFolder();
    ASSERT_FALSE(dir_.empty());
    WriteSystemScript(dir_ + "/game", kIdleSystemScript);
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs after a skipped SetUp, when dir_ is still empty.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  // Runs gkrun from dir_ (so a relative FILE lands there); the exit status.
  int Run(const std::string& args) {
    // The redirections are relative too, so each run overwrites err.txt and Err() gives the last
    // run's text.
    const std::string cmd = "cd '" + dir_ + "' && '" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkrun").string() +
                            "' " + args + " >out.txt 2>err.txt";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string Err() {
    std::ifstream in(dir_ + "/err.txt");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(GkrunShotTest, WritesTheWorkPageAsAnRgbPng) {
  ASSERT_EQ(Run("game --steps 3 --shot shot.png"), 0) << Err();
  uint32_t w = 0, h = 0;
  int interlace = -1;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadRgbPng(dir_ + "/shot.png", &w, &h, &interlace, &rgb));
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 600u);
  EXPECT_EQ(interlace, PNG_INTERLACE_NONE);
  // The idle script draws nothing, so all 800 x 600 x 3 = 1440000 bytes are black.
  EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0), static_cast<long>(rgb.size()));
}

TEST_F(GkrunShotTest, AShotNotWrittenIsReported) {
  EXPECT_EQ(Run("game --steps 1 --shot no/such/folder/shot.png"), 2);
  EXPECT_NE(Err().find("shot.png"), std::string::npos);
  // No system script: the run did not start, so it writes no picture and
  // ends with the engine's status and its line.
  std::filesystem::remove_all(dir_ + "/game/Script");
  std::filesystem::remove_all(dir_ + "/game/ScrBin");
  // 19 is 0x13, the exit status of a failed engine start.
  EXPECT_EQ(Run("game --steps 1 --shot shot.png"), 19);
  EXPECT_NE(Err().find("gkrun: no system script _system.gks in "), std::string::npos) << Err();
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/shot.png"));
  // --shot without its file name ends with the same status as a picture that can't be written.
  EXPECT_EQ(Run("game --steps 1 --shot"), 2);
}

}  // namespace
