// The demo's calendar panel, run headless from the demo's own scripts and
// schedule file: today with its weekday, rokuyo and holiday flags, moved by
// the arrow keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dates.h"
#include "script/e2e_harness.h"
#include "shell/input_timeline.h"
#include "simulation/calendar.h"
#include "simulation/calendar_date.h"

namespace {

std::string PackedAt(const E2eResult& r, int reg) {
  std::string s;
  for (int i = reg; i < reg + 4; ++i)
    for (int b = 0; b < 4; ++b) {
      const char c = static_cast<char>(static_cast<uint32_t>(r.Reg(i)) >> (8 * b));
      if (c == 0) return s;
      s += c;
    }
  return s;
}

TEST(DemoCalendar, ShowsTodayAndMovesByDays) {
  // The engine makes the game folder current; the folder goes with the game.
  const std::filesystem::path start = std::filesystem::current_path();
  E2eGame game;
  const std::filesystem::path demo = std::filesystem::path(SOURCE_ROOT) / "demo";
  game.AddDemoScripts();
  std::filesystem::create_directories(game.Dir() / "Dat");
  std::filesystem::copy_file(demo / "Dat" / "AS_PlanS.CPD", game.Dir() / "Dat" / "AS_PlanS.CPD");
  // Right five times (to the spring equinox, a Sunday, and its substitute
  // Monday), then left once.
  std::string input;
  for (int i = 0; i < 6; ++i)
    input += std::to_string(100 + 10 * i) + " key DOWN Right\n" + std::to_string(102 + 10 * i) + " key UP Right\n";
  input += "200 key DOWN Left\n202 key UP Left\n";
  InputTimeline timeline;
  int line = 0;
  std::string why;
  ASSERT_TRUE(ParseInputTimeline(input, &timeline, &line, &why)) << why;
  UseInputTimeline(&timeline);
  struct Case {
    int steps, month, day;
    bool holiday;
    const char* weekday;
  };
  const Case cases[] = {
      {90, 3, 15, false, "\x89\xCE"},   // the opening day, a Tuesday
      {135, 3, 19, false, "\x93\x79"},  // Saturday
      {145, 3, 20, true, "\x93\xFA"},   // the equinox, a Sunday
      {155, 3, 21, true, "\x8C\x8E"},   // its substitute
      {210, 3, 20, true, "\x93\xFA"},
  };
  for (const Case& c : cases) {
    const E2eResult r = game.Run(c.steps);
    ASSERT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.Reg(140), 2005) << c.steps;
    EXPECT_EQ(r.Reg(141), c.month) << c.steps;
    EXPECT_EQ(r.Reg(142), c.day) << c.steps;
    EXPECT_EQ((r.Reg(143) & 0x800000) != 0, c.holiday) << c.steps;
    EXPECT_EQ(PackedAt(r, 144), c.weekday) << c.steps;
    EXPECT_EQ(PackedAt(r, 145), RokuyoName(RokuyoOfDate(MakeDate(2005, c.month, c.day)))) << c.steps;
  }
  UseInputTimeline(nullptr);
  std::filesystem::current_path(start);
}

}  // namespace
