// The escapes of layout, pages and waits, one logic step per handler call.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "message_test_fixture.h"
#include "progress/page_state.h"
#include "script/chr_scripts.h"
#include "sound/voice_chr.h"
#include "text/fonts.h"

namespace {

using message_test::Call;
using message_test::kKey;
using message_test::kTextSurface;
using message_test::kWindowId;
using message_test::MessageTest;
using message_test::Ops;
using message_test::Waits;

constexpr uint32_t kAdvance = 0x10;  // the decide button, in the default advance mask

// Runs \p once per step with the slow-repeat mask of each step: the step at
// which the wait ended (0: still waiting after the last), and the status of
// that step.
struct WaitEnd {
  int step;
  uint32_t status;
};
WaitEnd RunPageWait(const std::vector<uint32_t>& slowRepeat, const std::function<void(int)>& beforeStep = nullptr) {
  for (size_t i = 0; i < slowRepeat.size(); ++i) {
    LogicalButtons[kButtonsSlowRepeat] = slowRepeat[i];
    if (beforeStep) beforeStep(static_cast<int>(i) + 1);
    const uint32_t st = Call(RunEscP);
    if (!Waits(st)) return WaitEnd{static_cast<int>(i) + 1, st};
  }
  return WaitEnd{0, 0};
}

TEST_F(MessageTest, PageWaitTable) {
  const uint32_t A = kAdvance;
  struct Case {
    const char* what;
    std::function<void()> set;
    std::vector<uint32_t> presses;
    int endsAt;
  };
  const Case cases[] = {
      {"a new press", [] {}, {0, 0, A, 0}, 3},
      {"a press in progress as the wait begins is let go first", [] {}, {A, 0, A, 0}, 3},
      {"a press that stays in the mask never ends it", [] {}, {A, A, A, A}, 0},
      {"a press left by a timed pause", [this] { W().advanceSeen = 1; }, {A, 0, A, 0, A}, 5},
      {"advance buttons off", [] { Call(RunMsgKeySts, {kKeyEnableAdvance, 2}); }, {0, A, 0, A}, 0},
      {"another advance mask", [] { MessageKeyConfig[kKeyAdvance] = 0x20; }, {0, A, 0x20}, 3},
      {"skipping", [] { SkipFlags |= kSkipFlagActive; }, {0}, 1},
      {"a restored skip word", [] { SkipWord = 1; }, {0}, 1},
      {"a replay in this context", [this] {
         SkipFlags |= kSkipFlagReplay;
         ReplayContext = context_;
       }, {0}, 1},
      {"hidden windows take no clicks", [] { MessageHideState = 1; }, {0, A, 0, A}, 0},
      {"byte 2 of the cursor-hide word holds the wait", [] { CursorHideWord = 0x10000; }, {0, A, 0, A}, 0},
      {"but not for a window shown while hidden", [this] {
         CursorHideWord = 0x10000;
         W().windowFlags = kWindowFlagShownWhenHidden;
       }, {0, A}, 2},
      {"hidden with a pending show", [] {
         Call(RunMsgCSet, {30});
         MessageHideState = 1;
         ShowRequest = 1;
       }, {A, A, 0, A}, 4},
  };
  for (const Case& c : cases) {
    ResetTextView();
    ResetProgressState();
    ResetMessageKeys();
    ReplayContext = nullptr;
    Call(RunTSet, {kWindowId, 18, 0, 0, 0, 1, 0, 0});
    Call(RunBlockOpen, {kWindowId});
    CreateChr(30)->shown = 0;
    c.set();
    const WaitEnd end = RunPageWait(c.presses);
    EXPECT_EQ(end.step, c.endsAt) << c.what;
    if (end.step) {
      EXPECT_EQ(W().waiting, 0) << c.what;
      EXPECT_EQ(W().advanceSeen, 0) << c.what;
    }
  }
}

TEST_F(MessageTest, PageWaitEndsWithYieldAndShowsTheIcon) {
  Graphics.RedrawAllFlag = 0;
  int32_t kind = -1, x = 0, y = 0;
  EXPECT_EQ(FindWaitingWindowCursor(&kind, &x, &y), 0);
  EXPECT_TRUE(Waits(Call(RunEscP)));
  EXPECT_EQ(FindWaitingWindowCursor(&kind, &x, &y), 1);
  LogicalButtons[kButtonsSlowRepeat] = kAdvance;
  EXPECT_EQ(Call(RunEscP), kVmYield);  // the script goes on at the next step
  EXPECT_EQ(FindWaitingWindowCursor(&kind, &x, &y), 0);
  // The pending show carried out by the wait asks for no full redraw.
  Call(RunMsgCSet, {30});
  ChrRecord* c = CreateChr(30);
  c->shown = 0;
  PushChrShown(*c);
  c->shown = 1;
  PushChrShown(*c);
  c->shown = 0;
  MessageHideState = 1;
  ShowRequest = 1;
  TextDraw.SmoothTextOff = 0;
  SmoothTextOffSaved = 1;
  LogicalButtons[kButtonsSlowRepeat] = 0;
  EXPECT_TRUE(Waits(Call(RunEscP)));
  EXPECT_EQ(c->shown, 1);
  EXPECT_EQ(MessageHideState, 0);
  EXPECT_EQ(ShowRequest, 0);
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  EXPECT_EQ(Graphics.RedrawAllFlag, 0);
  // A pending hide is carried out too; the hidden page keeps waiting.
  HideRequest = 1;
  EXPECT_TRUE(Waits(Call(RunEscP)));
  EXPECT_EQ(c->shown, 0);
  EXPECT_EQ(MessageHideState, 1);
  EXPECT_EQ(W().advanceSeen, 1);
}

TEST_F(MessageTest, WaitCursorPlacementBothSenses) {
  W().penX = 100;
  W().penY = 40;
  W().waitPosX = 7;
  W().waitPosY = 3;
  chr_->x = 300;
  chr_->y = 500;
  PageWord = 5;
  Progress.PageTable.flags[5] = 0x300;
  // x: offset unless bit 0, pen with bit 1, window with bit 2 (\p); the
  // page end takes each bit the other way.
  const int32_t wantX[8] = {7, 0, 107, 100, 307, 300, 407, 400};
  const int32_t wantY[8] = {3, 0, 43, 40, 503, 500, 543, 540};
  for (int32_t f = 0; f < 8; ++f) {
    W().waitPosFlags = f | (f << 8);
    PlaceWaitCursor(W(), false);
    EXPECT_EQ(W().cursorX, wantX[f]) << f;
    EXPECT_EQ(W().cursorY, wantY[f]) << f;
    EXPECT_EQ(W().cursorKind, 3);
    PlaceWaitCursor(W(), true);
    EXPECT_EQ(W().cursorX, wantX[7 - f]) << "page end " << f;
    EXPECT_EQ(W().cursorY, wantY[7 - f]) << "page end " << f;
  }
  // At scale 2 the pen is halved; without a page the kind is 0.
  chr_->extDrawMode = 17 + 1;
  PageWord = kPageWordNone;
  W().waitPosFlags = 0x0202;
  W().waitPosX = 0;
  PlaceWaitCursor(W(), false);
  EXPECT_EQ(W().cursorX, 50);
  EXPECT_EQ(W().cursorKind, 0);
  // \WaitPos( keeps left-out offsets; \p places the cursor as it begins.
  Call(RunEscWaitPos, {0x0404});
  EXPECT_EQ(W().waitPosFlags, 0x0404);
  EXPECT_EQ(W().waitPosY, 3);
  Call(RunEscWaitPos, {0, 11, 12});
  EXPECT_TRUE(Waits(Call(RunEscP)));
  EXPECT_EQ(W().cursorX, 11);
  EXPECT_EQ(W().cursorY, 12);
}

// How many calls a pause takes until it ends.
int PauseCalls(RunHandler h, int32_t frames, uint32_t held) {
  LogicalButtons[kButtonsHeld] = held;
  for (int call = 1; call <= 100; ++call)
    if (!Waits(Call(h, {frames}))) return call;
  return 0;
}

TEST_F(MessageTest, TimedPauses) {
  EXPECT_EQ(PauseCalls(RunEscT, 10, 0), 11);  // ends at the 10th step after the first
  EXPECT_EQ(context_->waitCounter, 0);
  EXPECT_EQ(W().advanceSeen, 1);  // left by the pause
  EXPECT_EQ(PauseCalls(RunEscT, 0, 0), 1);
  EXPECT_EQ(PauseCalls(RunEscT, -3, 0), 1);
  EXPECT_EQ(PauseCalls(RunEscTk, 10, 0), 11);
  EXPECT_EQ(PauseCalls(RunEscTk, 10, 0x20), 1);  // cancel held: no wait
  EXPECT_EQ(PauseCalls(RunEscTk, 10, 0x10), 3);  // decide held: four times as fast
  EXPECT_EQ(PauseCalls(RunEscTk, 10, 0x30), 1);  // cancel wins
  EXPECT_EQ(PauseCalls(RunEscT, 10, 0x20), 11);  // \t ignores the buttons
}

class PageClearTest : public MessageTest {
 protected:
  static constexpr uint32_t kSentinel = 0x12345678;
  void SetUp() override {
    MessageTest::SetUp();
    DXGLfillRect(kTextSurface, nullptr, kSentinel);
    chr_->sourceX = 0;
    chr_->sourceY = 0;
    chr_->sourceWidth = 200;
    chr_->sourceHeight = 100;
    W().faceLayout.faceX[0] = 10;
    W().faceLayout.faceY[0] = 10;
    W().faceLayout.faceWidth[0] = 30;
    W().faceLayout.faceHeight[0] = 20;
    W().faceLayout.faceX[1] = 50;  // the layout with a face
    W().faceLayout.faceWidth[1] = 10;
    W().faceLayout.faceHeight[1] = 10;
  }
  // Every pixel of the surface: key inside `area` but outside `face`, the
  // sentinel elsewhere.
  std::string Check(GfxRect area, GfxRect face) {
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 400; ++x) {
        const bool inArea = x >= area.left && x < area.right && y >= area.top && y < area.bottom;
        const bool inFace = x >= face.left && x < face.right && y >= face.top && y < face.bottom;
        const uint32_t want = inArea && !inFace ? kKey : kSentinel;
        if (Pixel(x, y) != want) {
          std::string at = "(";
          at.append(std::to_string(x)).append(", ").append(std::to_string(y)).append(")");
          return at;
        }
      }
    return "";
  }
};

TEST_F(PageClearTest, ClearsAroundTheFaceAtBothScales) {
  Call(RunEscE);
  EXPECT_EQ(Check({0, 0, 100, 50}, {10, 10, 40, 30}), "") << "scale 1: the top-left quarter";
  EXPECT_EQ(chr_->changed, 1);
  DXGLfillRect(kTextSurface, nullptr, kSentinel);
  chr_->extDrawMode = 17 + 1;
  Call(RunEscE);
  EXPECT_EQ(Check({0, 0, 200, 100}, {20, 20, 80, 60}), "") << "scale 2: the whole text area";
  // With a face selected, the face layout's rectangle is kept.
  DXGLfillRect(kTextSurface, nullptr, kSentinel);
  FaceSelection[0] = 3;
  Call(RunEscE);  // \eh shares the handler
  EXPECT_EQ(Check({0, 0, 200, 100}, {100, 0, 120, 20}), "");
}

TEST_F(PageClearTest, ReplayAndEaClearTheWholeSurface) {
  Call(RunEscEa);
  EXPECT_EQ(Check({0, 0, 400, 200}, {0, 0, 0, 0}), "");
  DXGLfillRect(kTextSurface, nullptr, kSentinel);
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = context_;
  Call(RunEscE);
  EXPECT_EQ(Check({0, 0, 400, 200}, {0, 0, 0, 0}), "");
}

TEST_F(MessageTest, PageStartResetsPenStylesAndExtents) {
  MessageWindow& w = W();
  w.originX = 10;
  w.originY = 20;
  w.defaultStyle.colour = 4;
  w.style.colour = 9;
  w.defaultRubyStyle.colour = 6;
  w.defaultRubyFont = FontSpec{-1, 0, 0, 0, 0};
  w.rubyFont.width = 77;
  w.waiting = 1;
  TextSizeSetting = 18;
  SmoothTextSetting = 1;
  chr_->extDrawMode = 17 + 1;  // scale 2 now; smooth text off for what follows
  TextDraw.TextExtents = TextExtentsRecord{1, 2, 3, 4, 5, 6, 7, 8};
  Call(RunEscE);
  EXPECT_EQ(w.penX, 20);
  EXPECT_EQ(w.penY, 40);
  EXPECT_EQ(w.indentX, 20);
  EXPECT_EQ(w.line, 0);
  EXPECT_EQ(w.style.colour, 4);
  EXPECT_EQ(w.rubyStyle.colour, 6);
  EXPECT_EQ(w.rubyFont.fontNumber, 18);  // -1 is the base, 18
  EXPECT_EQ(w.rubyFont.width, 77);       // the ruby width and height stay
  EXPECT_EQ(w.rubyFont.advance, FontDefaults[18].pitch);
  EXPECT_EQ(w.waiting, 0);
  EXPECT_EQ(Fonts.DefaultFontBase, 18);
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  const TextExtentsRecord pen{10, 20, 10, 20, 10, 20, 10, 20};
  EXPECT_EQ(std::memcmp(&TextDraw.TextExtents, &pen, sizeof pen), 0);
  EXPECT_EQ(std::memcmp(&TextDraw.PageTextExtents, &pen, sizeof pen), 0);
}

TEST_F(MessageTest, PenEscapes) {
  MessageWindow& w = W();
  w.font.lineHeight = 20;
  chr_->extDrawMode = 17 + 1;  // scale 2
  w.indentX = 6;
  w.indentColumn = 1;
  w.penX = 90;
  w.penY = 10;
  Call(RunEscN);
  EXPECT_EQ(w.penX, 6);
  EXPECT_EQ(w.penY, 50);
  EXPECT_EQ(w.column, 1);
  EXPECT_EQ(w.line, 1);
  // Nothing drawn since the page started: the extents follow the pen.
  EXPECT_EQ(TextDraw.TextExtents.left, 3);
  EXPECT_EQ(TextDraw.TextExtents.bottom, 25);
  chr_->extDrawMode = 0;
  w.font.advance = 24;
  w.column = 4;
  w.penX = 100;
  Call(RunEscX);
  EXPECT_EQ(w.penX, 112);
  EXPECT_EQ(w.column, 5);
  EXPECT_EQ(w.indentX, 112);
  EXPECT_EQ(w.indentColumn, 5);
  w.originX = 10;
  w.originY = 20;
  TextDraw.NamePlateOffset = TextOffset{0, 0};
  Call(RunEscV, {5, 6});
  EXPECT_EQ(w.penX, 15);
  EXPECT_EQ(w.penY, 26);
  w.faceLayout.textOriginX[0] = 4;
  w.faceLayout.textOriginY[0] = 2;
  Call(RunEscVa, {5, 6});
  EXPECT_EQ(w.penX, 11);
  EXPECT_EQ(w.penY, 24);
  Call(RunEscXi, {3, 8});
  EXPECT_EQ(w.indentColumn, 3);
  EXPECT_EQ(w.indentX, 8);
  Call(RunEscXp, {30, 40});
  EXPECT_EQ(w.originX, 30);
  EXPECT_EQ(w.originY, 40);
  // Once something is drawn the extents stay.
  DrawTextRun("a");
  const TextExtentsRecord drawn = TextDraw.TextExtents;
  Call(RunEscV, {100, 100});
  EXPECT_EQ(std::memcmp(&TextDraw.TextExtents, &drawn, sizeof drawn), 0);
}

TEST_F(MessageTest, MoveWithWindow) {
  ChrRecord* face = CreateChr(40);
  face->x = 10;
  face->y = 20;
  face->priority = 5;
  chr_->x = 100;
  chr_->y = 200;
  chr_->priority = 50;
  chr_->changed = 0;
  Call(RunEscVw, {40, 15, 10, 7});
  EXPECT_EQ(face->x, 15);
  EXPECT_EQ(face->y, 10);
  EXPECT_EQ(chr_->x, 105);
  EXPECT_EQ(chr_->y, 190);
  EXPECT_EQ(chr_->priority, 52);
  EXPECT_EQ(chr_->changed, 0);
  Call(RunEscVw, {41, 0, 0, 0});  // no such Chr
  EXPECT_EQ(chr_->x, 105);
}

TEST_F(MessageTest, DollarDrawsLines) {
  MessageWindow& w = W();
  w.indentX = 4;
  w.penX = 4;
  chr_->changed = 0;
  Ops().Str("ab\ncd").Run(RunEscDollar);
  EXPECT_EQ(w.line, 1);
  EXPECT_EQ(w.penY, 28);
  EXPECT_EQ(w.penX, 4 + 24);
  EXPECT_EQ(chr_->changed, 1);
  // A trailing newline draws no empty piece; an empty string still marks.
  Ops().Str("x\n").Run(RunEscDollar);
  EXPECT_EQ(w.line, 2);
  EXPECT_EQ(w.penX, 4);
  chr_->changed = 0;
  Ops().Str("").Run(RunEscDollar);
  EXPECT_EQ(chr_->changed, 1);
  // A newline after a lead byte is its second byte, not a new line.
  Ops().Str("\x82\n").Run(RunEscDollar);
  EXPECT_EQ(w.line, 2);
  // Longer than 1023 bytes: cut at a whole character.
  std::string long_text(1022, 'a');
  long_text += "\x82\xa0zz";
  Ops().Str(long_text).Run(RunEscDollar);
  EXPECT_EQ(w.column, 2 + 1022);
}

TEST_F(MessageTest, StyleEscapes) {
  MessageWindow& w = W();
  Fonts.DefaultFontBase = 9;
  // \m: colour (when >= 0) and font; advance and line height from the font.
  Call(RunEscM, {5, -4});
  EXPECT_EQ(w.style.colour, 5);
  EXPECT_EQ(w.font.fontNumber, 12);
  EXPECT_EQ(w.font.advance, FontDefaults[12].pitch);
  EXPECT_EQ(w.font.lineHeight, FontDefaults[12].size);
  EXPECT_EQ(w.font.width, 12);  // unchanged
  Call(RunEscM, {-1});          // a left-out font keeps the number
  EXPECT_EQ(w.style.colour, 5);
  EXPECT_EQ(w.font.fontNumber, 12);
  Call(RunEscMr, {7, 3});
  EXPECT_EQ(w.rubyStyle.colour, 7);
  EXPECT_EQ(w.rubyFont.fontNumber, 3);
  // \ms: sizes of 1 or more taken, others from the font's defaults.
  Call(RunEscMs, {-1, 18, 0, 30, -2, 33});
  EXPECT_EQ(w.font.width, FontDefaults[18].pitch);
  EXPECT_EQ(w.font.height, 30);
  EXPECT_EQ(w.font.advance, FontDefaults[18].pitch);
  EXPECT_EQ(w.font.lineHeight, 33);
  Call(RunEscMsr, {2, 21, 5, 6, 7, 8});
  EXPECT_EQ(w.rubyStyle.colour, 2);
  EXPECT_EQ(w.rubyFont.fontNumber, 21);
  EXPECT_EQ(w.rubyFont.lineHeight, 8);
  // \md without operands: the current font and colour become the defaults.
  w.defaultFont = FontSpec{0, 0, 0, 0, 0};
  w.defaultStyle.colour = 0;
  Call(RunEscMd);
  EXPECT_EQ(std::memcmp(&w.defaultFont, &w.font, sizeof w.font), 0);
  EXPECT_EQ(w.defaultStyle.colour, 5);
  // A negative colour takes the speaker's (face 0: the second value).
  VoiceChrRecord[4].style[0] = 9;
  VoiceChrRecord[4].style[1] = 11;
  FaceSelection[0] = 0;
  FaceSelection[1] = 4;
  Call(RunEscMd, {-1});
  EXPECT_EQ(w.defaultStyle.colour, 9);
  EXPECT_EQ(w.style.colour, 9);
  EXPECT_EQ(w.style.shadowColour, 11);
  EXPECT_EQ(w.defaultStyle.shadowColour, 11);
  // \mdr: given values become the ruby defaults, then resolved.
  Call(RunEscMdr, {3, -1, 0, 0, 0, 0});
  EXPECT_EQ(w.defaultRubyFont.fontNumber, -1);
  EXPECT_EQ(w.rubyFont.fontNumber, 9);
  EXPECT_EQ(w.rubyFont.height, FontDefaults[9].size);
  EXPECT_EQ(w.rubyStyle.colour, 3);
  // A resolved number past 63 is kept and drawn as a missing font (logged).
  Fonts.DefaultFontBase = 70;
  Call(RunEscM, {-1, -1});
  EXPECT_EQ(w.font.fontNumber, 70);
  EXPECT_NE(log_.find("drawn as a missing font"), std::string::npos);
  DrawTextRun("a");  // no font: nothing drawn, no crash
  std::memset(VoiceChrRecord, 0, sizeof VoiceChrRecord);
}

TEST_F(MessageTest, SpeedKindAndInstantSwitches) {
  TextSpeedTable[0] = 10;
  TextSpeedTable[1] = 40;
  Progress.CurrentPageRead = 1;
  chr_->waitCounter = 99;
  Call(RunEscTextWait, {25});
  EXPECT_EQ(W().textSpeed, 25);
  EXPECT_EQ(chr_->waitCounter, 0);
  Call(RunEscTextWait, {-1});
  EXPECT_EQ(W().textSpeed, 40);
  Call(RunEscPageKind, {15});
  EXPECT_EQ(PageKind, 15);
  Call(RunEscPageKind, {16});
  Call(RunEscPageKind, {-1});
  EXPECT_EQ(PageKind, 15);
  EXPECT_NE(log_.find("kind 16 outside 0 to 15"), std::string::npos);
}

}  // namespace
