// Chr records: layout, creation defaults, show stack, script attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "script/chr_scripts.h"
#include "script/flow.h"
#include "script/vm.h"

namespace {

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
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  EXPECT_EQ(GetChr(-1), nullptr);
  EXPECT_EQ(GetChr(1501), nullptr);
  EXPECT_EQ(CreateChr(1501), nullptr);
  FreeChr(-5);
  size_t logged = lines.size();
  EXPECT_EQ(GetChr(3), nullptr);  // an empty id is not an error
  FreeChr(3);
  EXPECT_EQ(lines.size(), logged);
  ChrRecord* c = CreateChr(1500);
  SetChrWord(*c, 6, 123);
  EXPECT_EQ(c->x, 123);
  SetChrWord(*c, 62, 1);
  EXPECT_EQ(GetChrWord(*c, -1), 0);
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), logged + 2);
}

TEST_F(ChrTest, ShowStackIsThreeDeep) {
  ChrRecord* c = CreateChr(1);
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
  PushChrShown(*c);
  PopChrShown(*c);
  EXPECT_EQ(c->shown, 8);
}

TEST_F(ChrTest, StoredCodeOffsetKeepsOffsetZeroApartFromNone) {
  ChrRecord* c = CreateChr(2);
  EXPECT_EQ(ChrStoredCodeOffset(*c), -1);  // none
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
  for (int id : {10, 11, 12}) {
    CreateChr(id);
    ASSERT_EQ(AttachChrScript(id, "anim.gks", CodePosFromOffset(8)), 1);
  }
  ASSERT_EQ(AnimContextList.count, 3);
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
  EXPECT_EQ(CallStackDepth[1], 4u);
  EXPECT_STREQ(CallStack[1][0].fileName, "of12");

  FreeChr(10);
  ASSERT_EQ(AnimContextList.count, 1);
  EXPECT_EQ(AnimContextList.ids[0], 12);
  EXPECT_EQ(GetChr(10), nullptr);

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

}  // namespace
