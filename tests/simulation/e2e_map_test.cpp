// A game with a map screen of two places, run by gkrun with an input
// timeline: the map fades in and its pins rise, the pointer on a pin
// lights it with "SEcmove" once, and a click chooses its event.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/image_codec.h"
#include "script/e2e_harness.h"
#include "support/gkrun_run.h"
#include "support/test_media.h"

namespace {

namespace fs = std::filesystem;

std::string Png(int w, int h, const std::function<uint32_t(int, int)>& pixel) { return TestPng(w, h, pixel); }
std::string Tone(uint32_t n) { return TestToneWav(n); }

// Pins: 32 x 16 cells (foot at 16, 16), red and lit yellow; the mask opens
// the middle 16 columns of each. The map is blue (0x2040C0); place 1 is
// the hit picture's red 0x18 square at (100, 100)-(200, 200). Events 1 (at
// place 1) and 2 (at place 2, pointed at by its pin only) are rolled into
// list 2; register 410 is the phase, 420 to 424 the choice as it came, 430
// the step it came in, 431 counts the script's steps.
constexpr char kGame[] =
    ":start\n"
    "ILoadGbl\n"
    "@401 = 1\n"
    "IGblValSet 25, 401, 1\n"
    "LoadPic 500, \"marks.png\"\n"
    "LoadPic 501, \"mask.png\"\n"
    "LoadPic 502, \"back.png\"\n"
    "LoadPic 503, \"hit.png\"\n"
    "CellTSet 500, \"cells\"\n"
    "EvtCtrl 1, 1, \"none\"\n"
    "EvtCtrl 1, 2, \"pin\"\n"
    "EvtCtrl 2, 2, 0, 0, 4, -1, 0\n"
    "EvtCtrl 2, 2, 1, 1, 4, -1, 0\n"
    "EvtCtrl 3, 1, \"p\", 150, 150, 10, 150, 90, 0, 16, 1, 0, -1, 0, -1\n"
    "EvtCtrl 3, 2, \"q\", 500, 400, 11, 500, 340, 0, -1, -1, -1, -1, -1, -1\n"
    "EvtCtrl 4, \"e1\", 1, 402, 2, 0, 1, 2, -1, 0, 0, 100, 10, 0, 0, 0\n"
    "EvtCtrl 4, \"e2\", 2, 402, 2, 0, 2, 2, -1, 0, 0, 100, 10, 0, 0, 0\n"
    "@402 = 1\n"
    "@403 = 12345\n"
    "EvtCtrl 48, 403, 0\n"
    "EvtCtrl 240\n"
    "@410 = 0x1000000\n"
    ":fade\n"
    "EvtCtrl 241, 410, 0, 0, 0, -1\n"
    "@431 = @431 + 1\n"
    "Wait 1\n"

    "If @410 != 0x1010000, \"fade\"\n"
    "@410 = 0x2000000\n"
    ":rise\n"
    "EvtCtrl 241, 410, 0, 0, 0, -1\n"
    "@431 = @431 + 1\n"
    "Wait 1\n"

    "If @410 != 0x2010000, \"rise\"\n"
    ":choose\n"
    "@411 = 0x100\n"
    "EvtCtrl 242, 411, 412, 413, 414, 415, 416\n"
    "If2 @412 != -1\n  @420 = @412\n  @421 = @413\n  @422 = @414\n  @423 = @415\n  @424 = @416\n  @430 = @431\nEndIf\n"
    "EvtCtrl 241, 410, 0, 0, 0, -1\n"
    "@431 = @431 + 1\n"
    "Wait 1\n"
    "Jump \"choose\"\n"
    ":cells\n"
    "CellI 0, 0, 32, 16, 16, 16\nCellI 32, 0, 32, 16, 16, 16\n"
    "CellI 0, 0, 0, 0, 0, 0\n";

// The script runs from step 1: the fade takes steps 1 to 90, the rise 91
// to 120, and the choice rests from step 121. The pointer comes onto pin 1
// at step 200 and clicks at 210.
constexpr char kTimeline[] =
    "200 mouse 150 140\n"
    "209 button DOWN left\n"
    "210 button UP left\n";

uint32_t At(const std::vector<uint32_t>& px, int x, int y) { return px[static_cast<size_t>(y) * 800 + x] & 0xFFFFFF; }
// A pin's colour through its mask: within two of each channel.
bool Near(uint32_t got, uint32_t want) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) return false;
  return true;
}

class MapGame : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GkrunBuilt()) GTEST_SKIP() << "gkrun is not built";
    StartInAFolderThatExists();
    game_.AddScript("_system.gks", kGame);
    game_.AddFile("Graph/marks.png", Png(64, 16, [](int x, int) { return x < 32 ? 0xFFFF0000u : 0xFFFFFF00u; }));
    game_.AddFile("Graph/mask.png",
                  Png(64, 16, [](int x, int) { return x % 32 >= 8 && x % 32 < 24 ? 0xFF0000FFu : 0xFF000000u; }));
    game_.AddFile("Graph/back.png", Png(800, 600, [](int, int) { return 0xFF2040C0u; }));
    game_.AddFile("Graph/hit.png", Png(800, 600, [](int x, int y) {
                    return x >= 100 && x < 200 && y >= 100 && y < 200 ? 0xFF180000u : 0u;
                  }));
    game_.AddFile("Graph/mppos999.png", Png(8, 8, [](int, int) { return 0u; }));
    game_.AddFile("Graph/mppos001.png", Png(40, 20, [](int, int) { return 0xFFFFFFFFu; }));
    game_.AddFile("Graph/mppos002.png", Png(40, 20, [](int, int) { return 0xFF00FF00u; }));
    game_.AddFile("Sound/SEcmove.WAV", Tone(1102));
    game_.AddFile("input.txt", kTimeline);
  }
  ToolRun Run(int steps, const std::string& more) {
    return RunGkrun(game_.Dir(), "--steps " + std::to_string(steps) + " --regs 410-431 --input '" +
                                     (game_.Dir() / "input.txt").string() + "' " + more);
  }
  std::vector<uint32_t> Shot(int steps, ToolRun* run) {
    const fs::path shot = game_.Dir() / "shot.png";
    *run = Run(steps, "--shot '" + shot.string() + "'");
    EXPECT_EQ(run->status, 0) << run->err;
    std::ifstream f(shot, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(f)), {});
    std::vector<uint32_t> px(800 * 600);
    if (!PlatformPngDecodeBgra(png.data(), png.size(), reinterpret_cast<uint8_t*>(px.data()), 800 * 4, 800, 600))
      return {};
    return px;
  }
  E2eGame game_;
};

TEST_F(MapGame, TheFadeThePinsAndTheChoice) {
  // Phase 0x100 at t = 60: the map at alpha 113 over the black page.
  ToolRun r;
  std::vector<uint32_t> px = Shot(61, &r);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(static_cast<uint32_t>(RegisterOf(r.out, 410)), 0x100003Du);  // t = 61 after the step
  const uint32_t faded = At(px, 700, 50);
  EXPECT_NEAR(static_cast<int>(faded & 0xFF), 0xC0 * 113 / 255, 2);
  EXPECT_NEAR(static_cast<int>((faded >> 16) & 0xFF), 0x20 * 113 / 255, 2);
  // Resting in 0x201: the map opaque, pin 1 masked to its middle columns.
  px = Shot(195, &r);
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(static_cast<uint32_t>(RegisterOf(r.out, 410)), 0x2010000u);
  EXPECT_EQ(At(px, 700, 50), 0x2040C0u);
  EXPECT_TRUE(Near(At(px, 150, 140), 0xFF0000u)) << std::hex << At(px, 150, 140);
  EXPECT_EQ(At(px, 138, 140), 0x2040C0u);
  EXPECT_TRUE(Near(At(px, 500, 395), 0xFF0000u)) << std::hex << At(px, 500, 395);
  // Pointed at from step 200: the lit cell, the name plate gliding to
  // (150, 90) and arriving after eight steps.
  px = Shot(205, &r);
  ASSERT_FALSE(px.empty());
  EXPECT_TRUE(Near(At(px, 150, 140), 0xFFFF00u)) << std::hex << At(px, 150, 140);
  EXPECT_TRUE(Near(At(px, 500, 395), 0xFF0000u)) << std::hex << At(px, 500, 395);
  EXPECT_EQ(At(px, 150, 90), 0x2040C0u);  // still on its way
  px = Shot(209, &r);
  EXPECT_EQ(At(px, 150, 90), 0xFFFFFFu);
  // The click chooses event 0 (pin 1, marker 4) on the release.
  const fs::path audio = game_.Dir() / "out.wav";
  r = Run(215, "--audio '" + audio.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 420), 0x2100);
  EXPECT_EQ(RegisterOf(r.out, 421), 0);
  EXPECT_EQ(RegisterOf(r.out, 422), 4);
  EXPECT_EQ(RegisterOf(r.out, 423), 150);
  EXPECT_EQ(RegisterOf(r.out, 424), 150);
  EXPECT_EQ(RegisterOf(r.out, 430) + 1, 210);
  // "SEcmove" once, as the pin lights.
  std::ifstream in(audio, std::ios::binary);
  const std::vector<uint8_t> wav((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(wav.size(), 44u);
  auto level = [&wav](int firstStep, int lastStep) {
    const size_t a = size_t(firstStep - 1) * 7056 / 10, b = size_t(lastStep) * 7056 / 10;
    double sum = 0;
    size_t n = 0;
    for (size_t f = a; f < b && 44 + 4 * f + 3 < wav.size(); ++f, ++n) {
      const int16_t l = static_cast<int16_t>(wav[44 + 4 * f] | wav[44 + 4 * f + 1] << 8);
      sum += double(l) * l;
    }
    return n ? std::sqrt(sum / n) : 0.0;
  };
  EXPECT_LT(level(1, 199), 1.0);
  EXPECT_GT(level(200, 201), 1000.0);
  EXPECT_LT(level(204, 215), 1.0);
}

}  // namespace
