// End to end through gkrun: three pages (one continuing another, one with a
// voice) pass in a message window, then a backlog replays them into a
// second window: the replay's colours and the marked page's, the text
// rectangles and voices the replay leaves for MsgRect and MsgVoice, the
// script going on behind IMsgDisp with its call stack as it was, and a
// click that plays the page's voice again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "game_folder.h"
#include "script/e2e_harness.h"
#include "shot_fixture.h"
#include "text_fixture.h"

namespace {

using text_test::Character;
using text_test::DrawWantedWindow;
using text_test::FirstDifference;
using text_test::HaveGothicFace;
using text_test::ReadRgbPng;

constexpr uint32_t kPanel = 0xE0E0E0;
constexpr uint32_t kPage = 0x102030, kReplay = 0x405060, kMarked = 0x708090;
constexpr int kClickStep = 80;  // after the 62 steps that settle with the input cleared

// A window of id n at (x, 400): a light panel (surface n - 1) and over it
// the keyed text surface n at double size, halved.
std::string Window(int n, int x) {
  const std::string id = std::to_string(n), panel = std::to_string(n - 1), px = std::to_string(x);
  return "SMake " + panel + ", 400, 100\n"
         "SFillR " + panel + ", 0, 0, -1, -1, -2039584\n"
         "CMake " + panel + ", " + panel + ", 0, 0, 400, 100, " + px + ", 400, 0, 0\n"
         "CShow " + panel + ", 1\n"
         "SMake " + id + ", 800, 200\n"
         "SFillR " + id + ", 0, 0, -1, -1, -16711936\n"
         "CMake " + id + ", " + id + ", 0, 0, 400, 100, " + px + ", 400, 0, 1\n"
         "CCKey " + id + ", -16711936\n"
         "CExtDraw " + id + ", 17\n"
         "CAdjMsg " + id + ", 0, 0\n"
         "CShow " + id + ", 1\n"
         "TSet " + id + ", 18, 0, 0, 0, 1, 0, 0\n"
         "{" + id + " \\md 1, 18, 12, 24, 24, 28;}\n";
}

std::string System() {
  auto n = [](uint32_t v) { return std::to_string(v); };
  return ":start\n"
         "FontCtrl 0, 256\n"
         "FontCtrl 0, 273, 0, 1\n"
         "FontCtrl 0, 274, 0, \"Gothic\"\n"
         "FontCtrl 0, 289, 0, 24, 12, 400\n"
         "FontCtrl 0, 305, 18, 0, 0\n"
         "FontCtrl 0, 0\n"
         "VoiceChrSet 1, 5, 0, -1, -1, -1, -1, \"Ann\", \"\", \"\", \"\", \"\", \"\", \"\", \"\"\n"
         "IGblFlgSet 5\n"
         "SEKWaitSet 0, 0, 12\n"
         "IFileSet 1, \"_system.gks\"\n"
         "IFileSet 2, \"pages.gks\"\n"
         "IPageInit\n" +
         Window(20, 0) + Window(30, 400) +
         "{20 \\FontCol(1, " + n(kPage) + ", 0, 0, " + n(kReplay) + ", 0, " + n(kMarked) + ", 0)}\n"
         "ExtCall \"pages\", \"pages\"\n"
         // The backlog: the first page, which the second continues; the
         // second is the marked one.
         "CallPop 0, 71\n"
         "IHistGet 0, 50, 51\n"
         "IMsgDisp @50, 30, 1, @51\n"
         "CallPop 0, 70\n"
         "@72 = 1\n"
         "MsgRect 0x100000, 99, 60, 61, 62, 63\n"
         "MsgRect 0x100001, 99, 64, 65, 66, 67\n"
         "MsgVoice 0x100001, 99, 68, -1, -1, -1\n"
         "Wait 10\n"
         // Then the third page with its voice.
         "IHistGet 2, 52, 53\n"
         "IMsgDisp @52, 30, -1, @53\n"
         "MsgVoice 0x100000, 99, 80, 81, 82, 83\n"
         "@73 = 1\n"
         ":click\n"
         "Wait 1\n"
         "KeyStsGet 2, 90\n"
         "If (@90 & 0x10) == 0, \"click\"\n"
         "RegPrintf 300, 4, \"%02d_%05d\", @81, @82\n"
         "PcmPlay 12, 300, -1, -1, @83, @83\n"
         "@74 = 1\n"
         ":idle\n"
         "Wait 1\n"
         "Jump \"idle\"\n";
}

const char kPages[] =
    ":pages\n"
    "IPageStart 100\n"
    "{20 \\eGH}\n"
    "IPageEnd 20, 0\n"
    "IPageStart 101, 1\n"
    "{20 \\nJK}\n"
    "IPageEnd 20, 0\n"
    "IPageStart 102\n"
    "{20 \\e\\Voice(0, 1, 2, 100)EF}\n"
    "IPageEnd 20, 0\n"
    "Return\n";

class BacklogGkrun : public ::testing::Test {
 protected:
  void SetUp() override {
    gkrun_ = std::filesystem::path(TOOLS_BIN_DIR) / "gkrun";
    if (!std::filesystem::exists(gkrun_)) GTEST_SKIP() << "gkrun not built";
    if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
    game_.AddScript("_system.gks", System());
    game_.AddScript("pages.gks", kPages);
    const std::vector<uint8_t> wav = text_test::VoiceWav();
    game_.AddFile("Sound/01_00002.WAV", std::string(wav.begin(), wav.end()));
    game_.AddFile("input.txt", "1 mouse 400 300\n" + std::to_string(kClickStep) + " button DOWN left\n" +
                                   std::to_string(kClickStep + 2) + " button UP left\n");
  }
  std::map<int, int32_t> Run(int steps, std::vector<uint32_t>* shot, std::vector<int16_t>* sound = nullptr) {
    return text_test::RunGkrun(gkrun_, game_.Dir(), steps, "50-90", shot, sound);
  }
  // The loudness of the left channel over logic steps [from, to).
  static double Level(const std::vector<int16_t>& s, int from, int to) {
    const size_t a = static_cast<size_t>((from - 1) * 705.6), b = static_cast<size_t>((to - 1) * 705.6);
    double sum = 0;
    size_t count = 0;
    for (size_t i = a; i < b && 2 * i < s.size(); ++i, ++count) sum += double(s[2 * i]) * s[2 * i];
    return count ? std::sqrt(sum / count) : 0;
  }
  static std::vector<uint32_t> Picture(const std::vector<Character>& page, const std::vector<Character>& backlog) {
    std::vector<uint32_t> p(800 * 600, 0);
    DrawWantedWindow(p, page, 0, 400, 400, 100, kPanel);
    DrawWantedWindow(p, backlog, 400, 400, 400, 100, kPanel);
    return p;
  }
  std::filesystem::path gkrun_;
  E2eGame game_;
};

TEST_F(BacklogGkrun, ThreePagesReplayedIntoASecondWindow) {
  std::vector<uint32_t> shot;
  // Step 5: the pages have passed (the third shows in the first window);
  // the replay of the first two is in the second, the first in the
  // backlog's colours, the marked second in the marked page's.
  std::map<int, int32_t> r = Run(5, &shot);
  EXPECT_EQ(r[72], 1) << "the script went on behind IMsgDisp";
  EXPECT_EQ(r[70], r[71]) << "with the call stack as deep as before";
  EXPECT_EQ(r[50], 100);
  EXPECT_EQ(r[51], 0);
  const std::vector<Character> third = {{0, 0, false, kPage}, {24, 0, false, kPage}};
  EXPECT_EQ(FirstDifference(shot, Picture(third, {{0, 0, false, kReplay},
                                                  {24, 0, false, kReplay},
                                                  {0, 56, false, kMarked},
                                                  {24, 56, false, kMarked}})),
            "");
  // MsgRect: each replayed page's text, in window units.
  const int32_t first[4] = {0, 0, 24, 28}, second[4] = {0, 28, 24, 56};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(r[60 + i], first[i]) << i;
    EXPECT_EQ(r[64 + i], second[i]) << i;
  }
  EXPECT_EQ(r[68], -1) << "the continued page had no voice";

  // Step 20: the third page replayed with its voice in slot 0.
  r = Run(20, &shot);
  EXPECT_EQ(r[73], 1);
  EXPECT_EQ(r[52], 102);
  EXPECT_EQ(FirstDifference(shot, Picture(third, {{0, 0, false, kReplay}, {24, 0, false, kReplay}})), "");
  EXPECT_EQ(r[80], 0);
  EXPECT_EQ(r[81], 1);
  EXPECT_EQ(r[82], 2);
  EXPECT_EQ(r[83], 100);
  EXPECT_EQ(r[74], 0) << "no click yet";

  // A click plays the voice again: the page's own (at its start) has long
  // ended by then.
  std::vector<int16_t> sound;
  r = Run(kClickStep + 20, nullptr, &sound);
  EXPECT_EQ(r[74], 1);
  EXPECT_GT(Level(sound, 2, 20), 100.0) << "the voice as the page passed";
  EXPECT_LT(Level(sound, 34, kClickStep), 1.0) << "silence before the click";
  EXPECT_GT(Level(sound, kClickStep + 1, kClickStep + 20), 100.0) << "the voice played again";
}

}  // namespace
