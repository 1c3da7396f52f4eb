// The demo's map screen, run by gkrun on the demo's scripts and pictures:
// Tab opens the map over the room, the pointer on the station's pin lights it,
// and a click chooses its event, which the panel names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "graphics/picture_fixtures.h"
#include "support/gkrun_run.h"
#include "support/demo_start.h"

namespace {

std::string PackedAt(const std::string& out, int reg) {
  std::string s;
  for (int i = reg; i < reg + 8; ++i)
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>(static_cast<uint32_t>(RegisterOf(out, i)) >> (8 * b));
      if (c == 0) return s;
      s += c;
    }
  return s;
}

TEST(DemoMap, OpensLightsAPlaceAndNamesTheChosenEvent) {
  const std::filesystem::path bin(TOOLS_BIN_DIR);
  if (!GkrunBuilt() || !std::filesystem::exists(bin / "demopics")) GTEST_SKIP() << "not built";
  StartInAFolderThatExists();
  const std::string dir = MakeGameFolder();
  ASSERT_FALSE(dir.empty());
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_ROOT) / "demo"))
    if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), dir + "/" + e.path().filename().string());
  ASSERT_EQ(std::system(("'" + (bin / "demopics").string() + "' '" + dir + "' >/dev/null").c_str()), 0);
  // The room is up at step 152 (no opening movie here; the title left by
  // はじめる). Tab at step 200: the fade runs to step 290, the rise to 320;
  // the pointer on the station's pin (200, 250) from step 340, a click
  // released at step 402.
  std::ofstream(dir + "/input.txt") << demo_start::StartInput()
                                    << "200 key DOWN Tab\n202 key UP Tab\n340 mouse 200 235\n"
                                       "400 button DOWN left\n402 button UP left\n";
  const std::string args = " --regs 364-396 --input '" + dir + "/input.txt'";
  ToolRun r = RunGkrun(dir, "--steps 350" + args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 367), 0x2010000);  // resting, pointing
  EXPECT_EQ(RegisterOf(r.out, 370), -1);
  r = RunGkrun(dir, "--steps 430" + args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 367), 0x2030000);
  EXPECT_EQ(RegisterOf(r.out, 370), 0x2100);  // the first event marker
  EXPECT_EQ(RegisterOf(r.out, 371), 0);       // event 0, "駅前で待ち合わせ"
  EXPECT_EQ(RegisterOf(r.out, 373), 200);
  EXPECT_EQ(RegisterOf(r.out, 374), 250);
  EXPECT_EQ(PackedAt(r.out, 379), "\x89\x77\x91\x4F\x82\xC5\x91\xD2\x82\xBF\x8D\x87\x82\xED\x82\xB9");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
