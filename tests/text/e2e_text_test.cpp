// End to end: a game sets up its fonts with FontCtrl and prints with
// SPrintf; the headless run's last picture, drawn with the box font, is
// compared with one the test builds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fonts.h"
#include "script/e2e_harness.h"
#include "shell/startup.h"
#include "text/fonts.h"

namespace {

bool HaveGothicFace() {
  std::vector<PlatformFace> faces;
  PlatformUseTestFaces(nullptr);
  PlatformEnumerateFaces(&faces);
  for (const PlatformFace& f : faces)
    if (std::string(f.faceName).find("Gothic") != std::string::npos && (f.pitchAndFamily & kFixedPitchBit))
      return true;
  return false;
}

TEST(TextEndToEnd, SPrintfWithTheBoxFont) {
  if (!HaveGothicFace()) GTEST_SKIP() << "no fixed-pitch Gothic face installed";
  E2eGame game;
  // Set 1 finds nothing and falls back to set 2's Gothic face; font number 0
  // draws with set 1, slot 0 (12 x 6).
  game.AddScript("_system.gks",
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
                 "SPrintf 1001, 100, 20, 10, 20, 0, 12, 12, 0, 0, -1, 0, -1, \"A%d\", 7\n"
                 ":idle\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n");
  PlatformUseBoxFont(true);
  ShotRequest shot;
  const int code = RunEngineHeadless(game.Dir().c_str(), 5, &shot);
  PlatformUseBoxFont(false);
  EXPECT_EQ(ExitStatusFromCode(code), 0);
  EXPECT_EQ(Fonts.ChosenFaceTable[1][0] >= 0, true);
  EXPECT_EQ(Fonts.FallbackChoiceTable[1][0], 0);
  ASSERT_TRUE(shot.taken);
  ASSERT_EQ(shot.width, 800);

  // SPrintf draws at double size and halves: the boxes of "A" and "7" are
  // [1, 11) and [13, 23) by [1, 23) on the scratch picture, keyed elsewhere;
  // the text palette is still all black, so a block of c ink pixels over the
  // empty page gives black with alpha c x 255 / 4.
  std::vector<uint32_t> want(800 * 600, 0);
  auto ink = [](int x, int y) { return y >= 1 && y < 23 && ((x >= 1 && x < 11) || (x >= 13 && x < 23)); };
  for (int by = 0; by < 12; ++by)
    for (int bx = 0; bx < 12; ++bx) {
      int c = 0;
      for (int k = 0; k < 4; ++k) c += ink(2 * bx + (k & 1), 2 * by + (k >> 1));
      if (c) want[(20 + by) * 800 + 10 + bx] = static_cast<uint32_t>((c * 255) >> 2) << 24;
    }
  int differences = 0;
  for (size_t i = 0; i < want.size(); ++i)
    if (shot.pixels[i] != want[i] && differences++ < 5)
      ADD_FAILURE() << "pixel (" << i % 800 << ", " << i / 800 << "): " << std::hex << shot.pixels[i] << ", want "
                    << want[i];
  EXPECT_EQ(differences, 0);
}

}  // namespace
