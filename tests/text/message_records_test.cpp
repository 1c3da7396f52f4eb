// Message keys, the record commands and the hiding commands.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "message_test_fixture.h"
#include "progress/global_save.h"
#include "progress/page_state.h"
#include "script/chr_scripts.h"
#include "text/fonts.h"

namespace {

using message_test::Call;
using message_test::MessageTest;

TEST_F(MessageTest, MessageKeyCommands) {
  Call(RunMsgKeySts, {5, 3});
  EXPECT_EQ(RegisterFile[5], 0xCF);
  Call(RunMsgKeySts, {0x02, 2});
  EXPECT_EQ(MessageKeyEnable, 0xCD);
  Call(RunMsgKeySts, {0x30, 1});
  EXPECT_EQ(MessageKeyEnable, 0xFD);
  Call(RunMsgKeySts, {7, 0});
  EXPECT_EQ(MessageKeyEnable, 7);
  Call(RunMsgKeySts, {6000, 3});  // a register outside the file: nothing written
  Call(RunMsgKeySet, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  for (int i = 0; i < kMessageKeyCount; ++i) EXPECT_EQ(MessageKeyConfig[i], i + 1);
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = context_;
  Call(RunMsgKeySts, {0, 0});
  EXPECT_EQ(MessageKeyEnable, 7);
}

TEST_F(MessageTest, MsgRectTargetsAndOperations) {
  TextDraw.TextExtents = TextExtentsRecord{1, 2, 3, 4, 5, 6, 7, 8};
  Call(RunMsgRect, {0, 99, 10, 11, 12, 13});
  EXPECT_EQ(RegisterFile[10], 1);
  EXPECT_EQ(RegisterFile[13], 4);
  Call(RunMsgRect, {0x10000, 16, 0, 5, 0, 5});  // rectangle 1: both lines down by 5
  EXPECT_EQ(TextDraw.TextExtents.firstLineY, 11);
  EXPECT_EQ(TextDraw.TextExtents.lastLineBottom, 13);
  EXPECT_EQ(TextDraw.TextExtents.firstLineX, 5);
  Call(RunMsgRect, {0x100003, 0, 21, 22, 23, 24});
  EXPECT_EQ(WindowRects[3][0][0], 21);
  EXPECT_EQ(WindowRects[3][0][3], 24);
  Call(RunMsgRect, {0x110003, 0, 31, 32});  // left-out values are -1
  EXPECT_EQ(WindowRects[3][1][1], 32);
  EXPECT_EQ(WindowRects[3][1][2], -1);
  Call(RunMsgRect, {0x100003, 99, 40, -1, 42, 43});
  EXPECT_EQ(RegisterFile[40], 21);
  EXPECT_EQ(RegisterFile[42], 23);
  // Out of range: a rectangle past 1, a replay slot past 127, a register
  // past the file: nothing happens (logged).
  const TextExtentsRecord before = TextDraw.TextExtents;
  Call(RunMsgRect, {0x20000, 0, 0, 0, 0, 0});
  Call(RunMsgRect, {0x1000C8, 0, 0, 0, 0, 0});
  Call(RunMsgRect, {0, 99, 6000, -1, -1, -1});
  EXPECT_EQ(std::memcmp(&before, &TextDraw.TextExtents, sizeof before), 0);
  EXPECT_NE(log_.find("rectangle 2 outside 0 to 1"), std::string::npos);
  EXPECT_NE(log_.find("replay slot 200 outside 0 to 127"), std::string::npos);
  // Division by 0 and INT_MIN / -1 give the shared operation's results.
  TextDraw.TextExtents = TextExtentsRecord{INT_MIN, 7, -7, 9, 0, 0, 0, 0};
  Call(RunMsgRect, {0, 19, -1, 0, 2, -2});
  EXPECT_EQ(TextDraw.TextExtents.left, INT_MIN);
  EXPECT_EQ(TextDraw.TextExtents.top, 0);
  EXPECT_EQ(TextDraw.TextExtents.right, -3);
  EXPECT_EQ(TextDraw.TextExtents.bottom, -4);
  Call(RunMsgRect, {0, 20, 0, 0, 0, 0});
  EXPECT_EQ(TextDraw.TextExtents.left, 0);
  Call(RunMsgRect, {0, 35, 2, 1, 1, 1});  // unsigned
  EXPECT_EQ(TextDraw.TextExtents.left, 0);
  TextDraw.TextExtents.right = -4;
  Call(RunMsgRect, {0, 35, 1, 1, 2, 1});
  EXPECT_EQ(TextDraw.TextExtents.right, 0x7FFFFFFE);
}

TEST_F(MessageTest, MsgVoiceAndMsgFace) {
  ReplayVoices[7][0] = -1;
  ReplayVoices[7][1] = 3;
  ReplayVoices[7][2] = 45;
  ReplayVoices[7][3] = 100;
  Call(RunMsgVoice, {0x100007, 99, 20, 21, 22, 23});
  EXPECT_EQ(RegisterFile[20], -1);
  EXPECT_EQ(RegisterFile[23], 100);
  Call(RunMsgVoice, {0, 0, 1, 2, 3, 4});
  EXPECT_EQ(PageVoice[0], 1);
  EXPECT_EQ(PageVoice[3], 4);
  Call(RunMsgVoice, {0, 16, 1, 1, 1, 1});
  EXPECT_EQ(PageVoice[3], 5);
  Call(RunMsgVoice, {0x10FFFF, 0, 9, 9, 9, 9});  // slot 65535: nothing
  EXPECT_EQ(PageVoice[0], 2);
  Call(RunMsgFace, {0, 0, 5, 0});
  EXPECT_EQ(FaceSelection[0], 5);
  EXPECT_EQ(FaceSelection[1], 0);
  Call(RunMsgFace, {0, 1, 2});  // a left-out value is -1
  EXPECT_EQ(FaceSelection[0], 7);
  EXPECT_EQ(FaceSelection[1], -1);
  Call(RunMsgFace, {123, 99, 30, 31});
  EXPECT_EQ(RegisterFile[30], 7);
}

class HideTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    a_ = CreateChr(30);
    b_ = CreateChr(31);
    c_ = CreateChr(32);
    a_->shown = 1;
    b_->shown = 1;
    c_->shown = 0;
    Call(RunMsgCSet, {30});
    Call(RunMsgCSet, {31, 0});
    Call(RunMsgCSet, {32, 1});
  }
  ChrRecord *a_, *b_, *c_;
};

TEST_F(HideTest, HideAndShowByMode) {
  Call(RunMsgHideSet, {1});
  Graphics.RedrawAllFlag = 0;
  TextDraw.SmoothTextOff = 1;
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown + b_->shown + c_->shown, 0);
  EXPECT_EQ(a_->showDepth, 1);
  EXPECT_EQ(MessageHideState, 1);
  EXPECT_EQ(HideRequest, 0);
  EXPECT_EQ(SmoothTextOffSaved, 1);
  EXPECT_EQ(Graphics.RedrawAllFlag, 1);
  Call(RunMsgHideGet, {50});
  EXPECT_EQ(RegisterFile[50], 1);
  // While hidden a new hide request is left pending.
  Call(RunMsgHideSet, {129});
  Call(RunMsgHideUpd);
  EXPECT_EQ(HideRequest, 2);
  TextDraw.SmoothTextOff = 0;
  Call(RunMsgHideSet, {0});
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 1);  // its pushed state
  EXPECT_EQ(b_->shown, 0);  // mode 0 stays hidden
  EXPECT_EQ(c_->shown, 1);  // mode 1 is shown, though it was hidden before
  EXPECT_EQ(a_->changed + b_->changed + c_->changed, 3);
  EXPECT_EQ(MessageHideState, 0);
  EXPECT_EQ(ShowRequest, 0);
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  // Now shown: the pending hide without pushing goes, and a pop then finds
  // only what an earlier push left (nothing: the state stays hidden).
  Call(RunMsgHideUpd);
  EXPECT_EQ(MessageHideState, 2);
  EXPECT_EQ(a_->showDepth, 0);
  Call(RunMsgHideSet, {0});
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 0);
  // A show without popping leaves the restorable Chrs as they are.
  Call(RunMsgHideSet, {1});
  Call(RunMsgHideUpd);
  a_->shown = 1;
  Call(RunMsgHideSet, {128});
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 1);
  EXPECT_EQ(a_->showDepth, 1);
}

TEST_F(HideTest, ListRules) {
  Call(RunMsgCSet, {31, 1});  // already listed: keeps mode 0
  EXPECT_EQ(HideCount, 3);
  EXPECT_EQ(HideList[1].mode, 0);
  for (int32_t i = 0; i < 40; ++i) Call(RunMsgCSet, {100 + i});
  EXPECT_EQ(HideCount, kHideListSize);
  EXPECT_EQ(HideList[31].chrId, 128);  // the 33rd Chr is not listed
  Call(RunMsgCReset, {31});
  EXPECT_EQ(HideCount, kHideListSize - 1);
  EXPECT_EQ(HideList[1].chrId, 32);
  Call(RunMsgCReset, {-1});
  EXPECT_EQ(HideCount, 0);
  // An empty list keeps a request pending until a Chr is listed.
  Call(RunMsgHideSet, {1});
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 1);
  EXPECT_EQ(HideRequest, 1);
  Call(RunMsgCSet, {30});
  Call(RunMsgCSet, {31});
  FreeChr(31);  // an erased Chr keeps its entry; the steps pass it by
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 0);
  EXPECT_EQ(HideCount, 2);
  Call(RunMsgHideSet, {0});
  Call(RunMsgHideUpd);
  EXPECT_EQ(a_->shown, 1);
  // The reset returns to shown with nothing listed, not touching the Chrs.
  Call(RunMsgHideSet, {1});
  Call(RunMsgHideUpd);
  CursorHideWord = 0x101;
  Graphics.CursorDrawnFlag = 1;
  SkipFlags |= kSkipFlagReplay;  // not under the replay guard
  ReplayContext = context_;
  Call(RunMsgHideReset);
  EXPECT_EQ(HideCount + HideRequest + ShowRequest + MessageHideState + CursorHideWord, 0);
  EXPECT_EQ(Graphics.CursorDrawnFlag, 0);
  EXPECT_EQ(a_->shown, 0);
}

TEST_F(MessageTest, CursorHideWordAndSmoothText) {
  Call(RunCurHideSet, {256});
  Call(RunCurHideGet, {60});
  EXPECT_EQ(RegisterFile[60], 256);
  int32_t kind, x, y;
  W().waiting = 1;
  EXPECT_EQ(FindWaitingWindowCursor(&kind, &x, &y), 1);  // the composition tests byte 1 itself
  Call(RunMsgSmooth, {1});
  EXPECT_EQ(RegisterFile[kSmoothTextRegister], 1);
  EXPECT_EQ(GetGlobalValue(32), 1);
  EXPECT_EQ(SmoothTextSetting, 0);
  Call(RunMsgSmooth, {0});
  EXPECT_EQ(RegisterFile[kSmoothTextRegister], 0);
  EXPECT_EQ(GetGlobalValue(32), 0);
  EXPECT_EQ(SmoothTextSetting, 1);
  EXPECT_EQ(TextDraw.SmoothTextOff, 0);  // nothing changes until a page starts
  Call(RunEscE);
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  Call(RunMsgSmooth, {128});
  TextDraw.SmoothTextOff = 0;
  Call(RunMsgSmooth, {129});
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  Call(RunMsgSmooth, {7});
  EXPECT_EQ(SmoothTextSetting, 1);
}

}  // namespace
