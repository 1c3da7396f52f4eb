// GetAppInfo and SetAppInfo as scripts reach them through the command table.
#include <gtest/gtest.h>

#include <cstring>

#include "script/e2e_harness.h"
#include "shell/app_info.h"

TEST(AppInfoCommands, ScriptsReadAndReplaceEntries) {
  E2eGame game;
  // 0x100 is "%s Ver.%d.%02d": two cells take its first 7 bytes and a terminator.
  // 0x102 is the integer 1. 0x501 is replaced from a string packed at 300.
  game.AddScript("_system.gks",
                 ":start\n"
                 "GetAppInfo 200, 2, 0x100\n"
                 "GetAppInfo 210, 1, 0x102\n"
                 "RegSetStr 300, 4, \"maker\"\n"
                 "SetAppInfo 0x501, 300\n"
                 "GetAppInfo 220, 4, 0x501\n"
                 "GetAppInfo 230, 4, 0x7777\n"
                 "@240 = 1\n"
                 ":idle\nWait 1\nJump \"idle\"\n");
  E2eResult r = game.Run(3);
  ASSERT_EQ(r.Reg(240), 1) << "the script did not reach its end";

  char got[16] = {};
  std::memcpy(got, &r.registers[200], 8);
  EXPECT_STREQ(got, "%s Ver.");
  EXPECT_EQ(r.Reg(210), 1);
  std::memset(got, 0, sizeof got);
  std::memcpy(got, &r.registers[220], 16);
  EXPECT_STREQ(got, "maker");
  EXPECT_EQ(r.Reg(230), 0);  // unknown key: untouched
  SetAppInfoDefaults();
}
