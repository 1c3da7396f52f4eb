// Chr records: layout, creation defaults, show stack, script attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "script/chr_scripts.h"
#include "script/e2e_harness.h"
#include "script/flow.h"
#include "script/vm.h"

namespace {

// Exercises Chr records at two levels. The ChrTest cases call the record, show stack and script
// attachment functions directly and read back the globals they share: the Chr table,
// AnimContextList and the call stacks, where a list entry owns the stack at its own index. The
// ChrCommands cases hand script text to an E2eGame, run it for a few steps, then check registers
// in the result and the records left in the Chr table. Their main scripts end in kIdle, so control
// does not run on into the labels behind it.
class ChrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetVm();
    ResetFlowState();
    ResetChrTable();
  }
  void TearDown() override { ResetChrTable(); }
};

int32_t FloatWord(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

TEST_F(ChrTest, CreationDefaultsByWordPosition) {
  ChrRecord* c = CreateChr(7);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(GetChr(7), c);
  // Every word of a new record, as the stored layout has them.
  std::vector<int32_t> want(kChrRecordWords, 0);
  want[0] = 1001;
  want[1] = -1;
  want[2] = -1;
  want[4] = 0x10003;
  want[10] = want[17] = want[18] = want[19] = FloatWord(1.0f);
  want[28] = 255;
  want[29] = 255;
  want[32] = 0xFFFFFF;
  for (int w = 0; w < kChrRecordWords; ++w) EXPECT_EQ(GetChrWord(*c, w), want[w]) << "word " << w;

  // A second create on the same id starts over.
  c->x = 5;
  c->shown = 1;
  ChrRecord* again = CreateChr(7);
  EXPECT_EQ(again->x, 0);
  EXPECT_EQ(again->shown, 0);
}

TEST_F(ChrTest, WordAccessAndIdsAreChecked) {
  std::vector<std::string> lines;
  // The sink holds a reference to the local vector, so it has to be put back before the test
  // returns. An ASSERT between here and the restore would return early and leave it installed.
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(GetChr(-1), nullptr);
  EXPECT_EQ(GetChr(1501), nullptr);
  EXPECT_EQ(CreateChr(1501), nullptr);
  FreeChr(-5);
  // Ids run from 0 to 1500. The count is taken after the out-of-range calls, so the empty id 3
  // below must add nothing to it.
  size_t logged = lines.size();
  EXPECT_EQ(GetChr(3), nullptr);  // an empty id is not an error
  FreeChr(3);
  EXPECT_EQ(lines.size(), logged);
  ChrRecord* c = CreateChr(1500);
  SetChrWord(*c, 6, 123);
  EXPECT_EQ(c->x, 123);
  // Words 62 and -1 both lie outside the record. The read gives 0, and the two calls account for
  // the two log lines counted at the end.
  SetChrWord(*c, 62, 1);
  EXPECT_EQ(GetChrWord(*c, -1), 0);
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), logged + 2);
}

TEST_F(ChrTest, ShowStackIsThreeDeep) {
  ChrRecord* c = CreateChr(1);
  // The stack fills with 1, 2 and 3 and is then full, so the pops below bring back 3, 2 and 1 in
  // turn.
  for (int v : {1, 2, 3, 4}) {
    c->shown = v;
    PushChrShown(*c);
  }
  EXPECT_EQ(c->showDepth, 3);
  c->shown = 9;
  PopChrShown(*c);
  EXPECT_EQ(c->shown, 3);  // the fourth push was lost
  PopChrShown(*c);
  PopChrShown(*c);
  EXPECT_EQ(c->shown, 1);
  c->shown = 8;
  PopChrShown(*c);  // empty: unchanged
  EXPECT_EQ(c->shown, 8);
  EXPECT_EQ(c->showDepth, 0);
  c->showDepth = 9;  // a hostile restored value
  // A depth of 9 used as it is would index past the three slots. The pair must end with 8 again,
  // not with a 1, 2 or 3 from the earlier pushes.
  PushChrShown(*c);
  PopChrShown(*c);
  EXPECT_EQ(c->shown, 8);
}

TEST_F(ChrTest, StoredCodeOffsetKeepsOffsetZeroApartFromNone) {
  ChrRecord* c = CreateChr(2);
  EXPECT_EQ(ChrStoredCodeOffset(*c), -1);  // none
  // Offset 0 is a real place in a script, while a stored -1 means none. The position therefore has
  // a separate value for none, which CodePosFromOffset(0) must not produce.
  c->codePosition = CodePosFromOffset(0);
  EXPECT_NE(c->codePosition, kNoCodePos);
  EXPECT_EQ(ChrStoredCodeOffset(*c), 0);
  ChrSetCodeFromStored(*c, 64);
  EXPECT_EQ(ChrStoredCodeOffset(*c), 64);
  ChrSetCodeFromStored(*c, -1);
  EXPECT_EQ(c->codePosition, kNoCodePos);
  ChrSetCodeFromStored(*c, 0);
  EXPECT_EQ(ChrStoredCodeOffset(*c), 0);
}

TEST_F(ChrTest, AttachDetachKeepListAndCallStacksTogether) {
  // Attached in this order, Chrs 10, 11 and 12 take entries 0, 1 and 2 of the list.
  for (int id : {10, 11, 12}) {
    CreateChr(id);
    ASSERT_EQ(AttachChrScript(id, "anim.gks", CodePosFromOffset(8)), 1);
  }
  ASSERT_EQ(AnimContextList.count, 3);
  // The depths and the file name are planted by hand as marks, to show later which stack moved
  // with which entry.
  CallStackDepth[2] = 4;  // Chr 12's stack
  std::strcpy(CallStack[2][0].fileName, "of12");
  CallStackDepth[1] = 1;

  // Re-attaching keeps the position and empties its stack.
  AttachChrScript(11, "other.gks", CodePosFromOffset(16));
  EXPECT_EQ(AnimContextList.ids[1], 11);
  EXPECT_EQ(CallStackDepth[1], 0u);
  EXPECT_STREQ(GetChr(11)->scriptName, "other.gks");

  // Creating a Chr over a running one stops its script; the later context
  // moves down with its stack.
  CreateChr(11);
  ASSERT_EQ(AnimContextList.count, 2);
  EXPECT_EQ(AnimContextList.ids[0], 10);
  EXPECT_EQ(AnimContextList.ids[1], 12);
  // Entry 1 had depth 0 after the re-attachment, so the 4 here can only be Chr 12's, moved down
  // from entry 2.
  EXPECT_EQ(CallStackDepth[1], 4u);
  EXPECT_STREQ(CallStack[1][0].fileName, "of12");

  FreeChr(10);
  ASSERT_EQ(AnimContextList.count, 1);
  EXPECT_EQ(AnimContextList.ids[0], 12);
  EXPECT_EQ(GetChr(10), nullptr);

  // Chr 12 is the one entry left. Id -1 ends its script and clears its name and position, but the
  // record itself stays.
  DetachChrScript(-1);
  EXPECT_EQ(AnimContextList.count, 0);
  EXPECT_STREQ(GetChr(12)->scriptName, "");
  EXPECT_EQ(GetChr(12)->codePosition, kNoCodePos);
}

TEST_F(ChrTest, ListHoldsAtMostFifty) {
  for (int id = 0; id < kMaxAnimContexts; ++id) {
    CreateChr(id);
    ASSERT_EQ(AttachChrScript(id, "a", CodePosFromOffset(0)), 1);
  }
  CreateChr(60);
  EXPECT_EQ(AttachChrScript(60, "a", CodePosFromOffset(0)), 0);
  EXPECT_EQ(AnimContextList.count, kMaxAnimContexts);
  EXPECT_EQ(AttachChrScript(61, "a", CodePosFromOffset(0)), 0);  // no Chr
  EXPECT_EQ(AttachChrScript(49, "b", CodePosFromOffset(8)), 1);   // already listed
}

// The Chr commands from scripts. Scripts use registers from 200 on.
const char kIdle[] = ":idle\nWait 1000\nJump \"idle\"\n";

TEST(ChrCommands, CMakeZMakesAChrWithoutPriority) {
  E2eGame game;
  // CMakeZ takes id, surface, source x, y, width and height, then x, y and z; CMake takes a
  // priority after those. Chr 6 first gets priority 9 and is then made again with CMakeZ.
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CMakeZ 5, 3, 10, 20, 30, 40, 100, 200, 7\n"
                                            "CMake 6, 1, 0, 0, 8, 8, 1, 2, 3, 9\n"
                                            "CMakeZ 6, 2, 0, 0, 4, 4, 5, 6, 7\n") +
                                    kIdle);
  game.Run(2);
  const ChrRecord* c = GetChr(5);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->sourceSurface, 3);
  EXPECT_EQ(c->sourceX, 10);
  EXPECT_EQ(c->sourceY, 20);
  EXPECT_EQ(c->sourceWidth, 30);
  EXPECT_EQ(c->sourceHeight, 40);
  EXPECT_EQ(c->x, 100);
  EXPECT_EQ(c->y, 200);
  EXPECT_EQ(c->z, 7);
  EXPECT_EQ(c->priority, 0);
  // CreateChr leaves 255 in the alpha word; CMakeZ goes on to store 256.
  EXPECT_EQ(c->alpha, 256);
  EXPECT_EQ(c->blendMode, 0);
  EXPECT_EQ(c->tone, 255);
  EXPECT_EQ(c->toneColour, 0u);
  EXPECT_EQ(c->colourKey, 0xFFFFFFu);
  EXPECT_EQ(c->positionFactor, 1.0f);
  EXPECT_EQ(c->scaleX, 1.0f);
  EXPECT_EQ(c->anchorX, 0);
  EXPECT_EQ(c->shown, 0);    // hidden
  EXPECT_EQ(c->changed, 0);  // and not changed
  // Made again over a Chr with a priority: the new one has none.
  ASSERT_NE(GetChr(6), nullptr);
  EXPECT_EQ(GetChr(6)->priority, 0);
  EXPECT_EQ(GetChr(6)->sourceSurface, 2);
  EXPECT_EQ(GetChr(6)->z, 7);
}

TEST(ChrCommands, CChkReportsTheChrOrTheRunningContext) {
  E2eGame game;
  // An existing id is answered with itself, an empty or too large one with -1, while a negative id
  // asks for the running context. Register -1 is no register: that line leaves @205 at 77 and the
  // script goes on to CAnime.
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CMake 5\n"
                                            "CChk 201, 5\n"
                                            "CChk 202, 6\n"
                                            "CChk 203, 1501\n"
                                            "CChk 204, -1\n"
                                            "@205 = 77\n"
                                            "CChk -1, 5\n"
                                            "CAnime 5, \"anim\"\n") +
                                    kIdle + ":anim\nCChk 206, -3\n" + kIdle);
  E2eResult r = game.Run(2);
  EXPECT_EQ(r.Reg(201), 5);
  EXPECT_EQ(r.Reg(202), -1);
  EXPECT_EQ(r.Reg(203), -1);
  EXPECT_EQ(r.Reg(204), 1500);  // the main context
  EXPECT_EQ(r.Reg(205), 77);
  EXPECT_EQ(r.Reg(206), 5);     // Chr 5's own script
}

TEST(ChrCommands, CInitDeletesEverySpriteAndStopsTheirScripts) {
  E2eGame game;
  // Chr 4's script adds 1 to @210 on each pass and gets one pass before CInit. Had it outlived
  // CInit, the count copied one wait later would be above 1. 1499 is the last id CMake accepts, as
  // 1500 is the main context.
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CMake 3\n"
                                            "CMake 1499\n"
                                            "CMake 4\n"
                                            "CAnime 4, \"anim\"\n"
                                            "Wait 1\n"
                                            "CInit\n"
                                            "CAChk 201, 4\n"
                                            "CChk 202, 3\n"
                                            "@203 = 1\n"
                                            "Wait 1\n"
                                            "@204 = @210\n") +
                                    kIdle + ":anim\n@210 = @210 + 1\nWait 1\nJump \"anim\"\n");
  E2eResult r = game.Run(4);
  EXPECT_EQ(r.Reg(201), 0);
  EXPECT_EQ(r.Reg(202), -1);
  EXPECT_EQ(r.Reg(203), 1);  // the main context goes on
  EXPECT_EQ(r.Reg(204), 1);  // Chr 4's script ran once, before CInit
  EXPECT_EQ(GetChr(3), nullptr);
  EXPECT_EQ(GetChr(4), nullptr);
  EXPECT_EQ(GetChr(1499), nullptr);
  EXPECT_EQ(AnimContextList.count, 0);
}

TEST(ChrCommands, CExtAnimeStartsAScriptOfAnotherFile) {
  E2eGame game;
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CMake 7\n"
                                            "CMake 8\n"
                                            "CMake 9\n"
                                            "CExtAnime 7, \"lib/anim.gks\", \"go\"\n"
                                            "CExtAnime 8, \"lib/missing\", \"go\"\n"
                                            "CExtAnime 9, \"lib/anim\", \"nowhere\"\n"
                                            "CAChk 201, 7\n"
                                            "CAChk 202, 8\n"
                                            "CAChk 203, 9\n") +
                                    kIdle);
  game.AddScript("lib/anim.gks", std::string(":first\n@210 = 99\n:go\n@210 = 1\nCChk 211, -1\n") + kIdle);
  E2eResult r = game.Run(2);
  EXPECT_EQ(r.Reg(201), 1);
  EXPECT_EQ(r.Reg(202), 0);  // no such file: nothing happens
  EXPECT_EQ(r.Reg(203), 0);  // no such label: nothing happens
  EXPECT_EQ(r.Reg(210), 1);
  EXPECT_EQ(r.Reg(211), 7);
  EXPECT_TRUE(r.boxes.empty());  // without messages
  ASSERT_NE(GetChr(7), nullptr);
  EXPECT_STREQ(GetChr(7)->scriptName, "lib\\anim.gks");
}

TEST(ChrCommands, CEraseDeletesAndEndsItsOwnScript) {
  E2eGame game;
  // During the main script's wait, Chr 5's script sets @210 and erases all sprites, itself
  // included, so @211 is not reached. When the main script resumes, Chr 7 is gone; its own CErase
  // -1 then removes Chr 8, and the lines after it still run.
  game.AddScript("_system.gks", std::string(":start\n"
                                            "CMake 5\n"
                                            "CMake 6\n"
                                            "CErase 6\n"
                                            "CChk 201, 6\n"
                                            "CMake 7\n"
                                            "CAnime 5, \"anim\"\n"
                                            "Wait 1\n"
                                            "CChk 202, 7\n"
                                            "CMake 8\n"
                                            "CErase -1\n"
                                            "CChk 203, 8\n"
                                            "@204 = 1\n") +
                                    kIdle + ":anim\n@210 = 1\nCErase -1\n@211 = 1\n" + kIdle);
  E2eResult r = game.Run(3);
  EXPECT_EQ(r.Reg(201), -1);
  EXPECT_EQ(r.Reg(210), 1);
  EXPECT_EQ(r.Reg(211), 0);   // its own script ended at once
  EXPECT_EQ(r.Reg(202), -1);  // and every sprite went with it
  EXPECT_EQ(r.Reg(203), -1);  // from the main context it only deletes
  EXPECT_EQ(r.Reg(204), 1);
  EXPECT_EQ(AnimContextList.count, 0);
}

}  // namespace
