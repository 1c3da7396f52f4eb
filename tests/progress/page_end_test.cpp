// The page end as timelines of logic steps: what each run of IPageEnd does
// with the step's buttons in normal, auto and skip mode, with hidden
// windows, and at the end of a replayed page.
#include <cstring>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "platform/audio.h"
#include "progress/progress_commands.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "sound/sound_state.h"
#include "sound/voice_chr.h"
#include "text/message_state.h"
#include "text/text_draw.h"

namespace {

// Runs the page-end command once per simulated logic step and checks the status it leaves together
// with the window, page and skip words it changes. A hold status keeps the command waiting for the
// next step, a finish status ends the page. What the wait remembers between steps lives in the
// window and in global words, so the runs of a timeline must come in order, and a new timeline
// must first put those words back. The replay tests add a page history, a loaded script and a call
// frame, and check whether the page end runs on into the next page or returns.
constexpr uint32_t kHold = kVmRepeat | kVmYield;
constexpr uint32_t kFinish = kVmYield;
constexpr int32_t kWindow = 7;   // the window's id (its Chr has the same id)
constexpr uint32_t kAdvance = 0x2000;  // a page-advance button that is not decide
constexpr uint32_t kDecide = 0x10;
constexpr uint32_t kCancel = 0x20;     // an auto-stop button

class PageEnd : public PageGame {
 protected:
  void SetUp() override {
    PageGame::SetUp();
    main_ = CreateChr(kMainContextId);
    VmState.contextId = kMainContextId;
    VmState.contextChr = main_;
    // The window sits at table index 2 but has the id 7, so code that mixes up index and id fails
    // here.
    MessageWindow& w = MessageWindowTable[2];
    w.windowId = kWindow;
    // The pen and the Chr's place are chosen so that a sum shows its parts: a wait cursor at 140,
    // 260 is 100 + 40 and 200 + 60.
    w.penX = 40;
    w.penY = 60;
    ChrRecord* chr = CreateChr(kWindow);
    chr->x = 100;
    chr->y = 200;
    Progress.PageWord = 5;
  }
  void TearDown() override {
    ResetSound();
    PageGame::TearDown();
  }
  MessageWindow& Window() { return MessageWindowTable[2]; }
  // One logic step's run of IPageEnd with the step's slow-repeat and held
  // masks; the VmStatus it leaves.
  uint32_t Run(uint32_t slowRepeat = 0, uint32_t held = 0, int32_t wait = 1) {
    for (uint32_t& m : LogicalButtons) m = 0;
    LogicalButtons[kButtonsSlowRepeat] = slowRepeat;
    LogicalButtons[kButtonsHeld] = held;
    // Starting from 0, the returned bits come from this run alone, and a result of 0 means neither
    // repeat nor yield.
    VmStatus = 0;
    Operands().Int(kWindow).Int(wait).Run(RunIPageEnd);
    return VmStatus;
  }
  ChrRecord* main_ = nullptr;
};

struct TimelineStep {
  uint32_t slowRepeat, held, status;
};

TEST_F(PageEnd, TheWaitFollowsTheButtonsOfEachStep) {
  struct Case {
    const char* what;
    int32_t skipFlags;
    // At 1, a step whose mask contains decide does not end the page, even when an advance button
    // is pressed with it; advance alone still does.
    int32_t register94;
    // One entry per logic step. In the first case the press of step 0 is still there in step 1 and
    // does not count; only after step 2 without it does the press of step 3 end the page.
    std::vector<TimelineStep> steps;
  } cases[] = {
      {"a press that ended the typing does not end the page",
       kSkipFlagsInitial, 0, {{kAdvance, 0, kHold}, {kAdvance, 0, kHold}, {0, 0, kHold}, {kAdvance, 0, kFinish}}},
      {"a fresh press ends it", kSkipFlagsInitial, 0, {{0, 0, kHold}, {0, 0, kHold}, {kAdvance, 0, kFinish}}},
      {"decide over a hovered hit-map button is the button's", kSkipFlagsInitial, 1,
       {{0, 0, kHold}, {kDecide, 0, kHold}, {kAdvance | kDecide, 0, kHold}, {kAdvance, 0, kFinish}}},
      {"skip ends the page at once", kSkipFlagsInitial | kSkipFlagRequest | kSkipFlagActive, 0, {{0, 0, kFinish}}},
      {"auto waits its time (48 ms)", kSkipFlagsInitial | kSkipFlagAutoRequest | kSkipFlagAutoActive, 0,
       {{0, 0, kHold}, {0, 0, kHold}, {kAdvance, 0, kFinish}}},
      {"an auto-stop button drops to the normal wait",
       kSkipFlagsInitial | kSkipFlagAutoRequest | kSkipFlagAutoActive, 0,
       {{0, kCancel, kHold}, {0, 0, kHold}, {0, 0, kHold}, {0, 0, kHold}, {kAdvance, 0, kFinish}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SkipFlags = c.skipFlags;
    RegisterFile[94] = c.register94;
    Progress.AutoWaitTime[0] = 48;
    Progress.AutoTimer = 0;
    Window().advanceSeen = Window().waiting = 0;
    // The cases share one fixture and a finished page leaves kPageWordNone here, so the page has
    // to be set again for each.
    Progress.PageWord = 5;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const TimelineStep& s = c.steps[i];
      EXPECT_EQ(Run(s.slowRepeat, s.held), s.status) << "step " << i;
    }
    EXPECT_EQ(Progress.PageWord, kPageWordNone);
    EXPECT_EQ(Window().waiting, 0);
    EXPECT_EQ(Window().advanceSeen, 0);
  }
  // This reads the flags that the last case left, so the auto-stop case must stay last in the
  // table.
  EXPECT_EQ(SkipFlags & (kSkipFlagAutoRequest | kSkipFlagAutoActive), 0) << "the auto-stop press ended auto mode";
}

TEST_F(PageEnd, WaitZeroMarksThePageReadAndGoesOnAtOnce) {
  Progress.GlobalWriteEnabled = 1;
  // Without a yield the script goes on to its next command within the same step.
  EXPECT_EQ(Run(0, 0, 0), 0u);
  EXPECT_EQ(Progress.PageWord, kPageWordNone);
  EXPECT_EQ(IsPageRead(5), 1);
  EXPECT_TRUE(fs::exists(game_ / "QX7D_gbl.dat"));
  EXPECT_EQ(main_->windowIndex, 2) << "the window becomes the context's";
}

TEST_F(PageEnd, HiddenWindowsHoldTheWaitEvenWhileSkipping) {
  // With skip on, a page that is not held ends at once, so a kHold below can only come from the
  // hiding.
  UpdateSkipFlags(kSkipFlagRequest, 1);
  struct Case {
    const char* what;
    int32_t hidden, cursorHide, windowFlags;
    uint32_t status;
  } cases[] = {
      {"hidden", 1, 0, 0, kHold},
      {"the waits held by the cursor-hide word", 0, 0x10000, 0, kHold},
      {"a window that stays shown is not held", 1, 0x10000, kWindowFlagShownWhenHidden, kFinish},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageHideState = c.hidden;
    CursorHideWord = c.cursorHide;
    Window().windowFlags = c.windowFlags;
    Window().advanceSeen = 0;
    EXPECT_EQ(Run(), c.status);
    EXPECT_EQ(Window().advanceSeen, c.status == kHold ? 1 : 0);
  }
}

TEST_F(PageEnd, PendingHideAndShowRequestsRunFirst) {
  ChrRecord* shown = CreateChr(30);
  shown->shown = 1;
  HideList[0] = HideEntry{30, -1};
  HideCount = 1;
  // The page end carries out the request itself: in the same run Chr 30 loses its shown flag, the
  // hide state becomes 1 and the press no longer ends the page.
  HideRequest = 1;
  EXPECT_EQ(Run(kAdvance), kHold);
  EXPECT_EQ(shown->shown, 0);
  EXPECT_EQ(MessageHideState, 1);
  EXPECT_EQ(Window().advanceSeen, 1);
  EXPECT_EQ(Run(kAdvance), kHold) << "hidden: held";
  ShowRequest = 1;
  // The step that shows the windows again still holds, and the press in it is not taken. It needs
  // one step without the button before the next press finishes the page.
  EXPECT_EQ(Run(kAdvance), kHold);
  EXPECT_EQ(shown->shown, 1) << "the shown flag comes back from its stack";
  EXPECT_EQ(MessageHideState, 0);
  EXPECT_EQ(Window().advanceSeen, 0);
  EXPECT_EQ(Run(), kHold);
  EXPECT_EQ(Run(kAdvance), kFinish);
}

TEST_F(PageEnd, AutoWaitsForABusyVoice) {
  PlatformAudioUseHeadless(true);
  ResetSound();
  ASSERT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 1);
  SoundLayerReady = 1;
  // One second of a quiet mono tone on channel 10, the voice track's.
  WriteBytes(game_ / "Sound" / "01_00001.WAV", MonoWave(44100, 44100, 1));
  ASSERT_NE(PlaySoundFile("01_00001", 10, -1, -1, 100, 100), 0);
  // Ties voice track 0 to channel 10, so that the page end sees the tone as a voice.
  VoiceTrackTable[0] = 10;
  VoiceWaitOptions = kVoiceWaitUnread;
  UpdateSkipFlags(kSkipFlagAutoRequest, 1);
  Progress.AutoWaitTime[0] = 16;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Run(), kHold) << "the voice still plays, step " << i;
  // Five steps of 16 ms make 80, well past the wait time of 16, so it was the voice and not the
  // timer that held the page.
  EXPECT_GE(Progress.AutoTimer, 80);
  VoiceWaitOptions = 0;  // the page no longer waits for voices
  EXPECT_EQ(Run(), kFinish);
}

TEST_F(PageEnd, SkipBreaksComeEveryIntervalPages) {
  UpdateSkipFlags(kSkipFlagRequest, 1);
  PageBreakInterval = 3;
  std::vector<int> breaks;
  for (int page = 1; page <= 7; ++page) {
    BreakFlag = 0;
    EXPECT_EQ(Run(), kFinish);
    if (BreakFlag) breaks.push_back(page);
  }
  // The first page end breaks, then each third one after it: 1, 1 + 3 and 4 + 3.
  EXPECT_EQ(breaks, (std::vector<int>{1, 4, 7}));
  PageBreakInterval = 0;
  Progress.SkipBreakCountdown = 0;
  for (int page = 1; page <= 2; ++page) {
    BreakFlag = 0;
    Run();
    EXPECT_EQ(BreakFlag, 1) << "every page end without an interval";
  }
}

TEST_F(PageEnd, TheWaitCursorStandsWhereTheFlagsOfEachAxisSay) {
  // Bit 0 adds the offset, bit 1 leaves out the pen, bit 2 the window's place.
  MessageWindow& w = Window();
  w.waitPosX = 5;
  w.waitPosY = 7;
  // The cursor kind is read from the second byte of the page's flags: 0x300 gives 3.
  Progress.PageTable.flags[5] = 0x300;  // the page's wait-cursor kind 3
  // The index is the axis's flag value. For x, 0 gives 100 + 40, 1 adds the offset 5, 2 leaves 100
  // alone, 4 leaves the pen's 40, and 6 leaves nothing, so 0.
  const int32_t expectX[8] = {140, 145, 100, 105, 40, 45, 0, 5};
  const int32_t expectY[8] = {260, 267, 200, 207, 60, 67, 0, 7};
  for (int32_t f = 0; f < 8; ++f) {
    SCOPED_TRACE(f);
    w.waiting = w.advanceSeen = 0;
    // The low byte holds the flags for x and the next byte those for y, so f = 5 becomes 0x505.
    w.waitPosFlags = f | f << 8;
    EXPECT_EQ(Run(), kHold);
    EXPECT_EQ(w.cursorX, expectX[f]);
    EXPECT_EQ(w.cursorY, expectY[f]);
    EXPECT_EQ(w.cursorKind, 3);
  }
}

class ReplayEnd : public PageEnd {
 protected:
  void SetUp() override {
    PageEnd::SetUp();
    // The history: pages 10 to 13; the replay started at entry 1 (page 11),
    // page 12 continues it, page 13 does not.
    for (int i = 0; i < 4; ++i) PageHistory.entries[i] = 10 + i;
    PageHistory.count = 4;
    PageHistory.readPosition = 1;
    Progress.PageTable.flags[12] = kPageFlagContinued;
    Script("_system.gks", ":start\n@1 = 1\n@2 = 2\n");
    // The return finds its script by the name in the call frame, so that script must be loaded
    // before a replay can end well.
    ASSERT_NE(LoadScript(-1, "_system.gks"), 0);
    CallFrame frame{};
    std::strcpy(frame.fileName, "_system.gks");
    frame.returnOffset = 16;
    CallStack[kMainCallStack][0] = frame;
    CallStackDepth[kMainCallStack] = 1;
    SkipFlags |= kSkipFlagReplay;
    ReplayContext = main_;
    ReplayWindowId = kWindow;
    ReplayMarker = -1;
    // The key mask is narrowed and the replay palette set so that the end of the replay has
    // something to put back.
    MessageKeyEnable &= 0x33;
    TextDraw.ActiveTextPalette = kPaletteReplay;
  }
  static void SetExtents(int32_t base) {
    // Eight values in a row, so a swapped or shifted edge shows: from base 100 the first word must
    // arrive as 100 and the last as 107.
    TextDraw.PageTextExtents = TextExtentsRecord{base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7};
  }
};

TEST_F(ReplayEnd, ARunOnPageContinuesAndTheLastReturnsBehindTheCall) {
  ReplayMarker = 1;
  SetExtents(100);
  Progress.PageVoiceSet = 1;
  for (int i = 0; i < kPageVoiceWords; ++i) Progress.PageVoice[i] = 50 + i;
  EXPECT_EQ(Run(), 0u) << "on into the next page's code, in this step";
  EXPECT_EQ(ReplaySlot, 1);
  EXPECT_EQ(TextDraw.ActiveTextPalette, kPaletteMarkedReplay);
  EXPECT_EQ(WindowRects[0][0][0], 100);
  EXPECT_EQ(WindowRects[0][1][3], 107);
  EXPECT_EQ(ReplayVoices[0][2], 52);
  // The extents start again at the pen of the replay's window.
  EXPECT_EQ(TextDraw.PageTextExtents.left, 40);
  EXPECT_EQ(TextDraw.PageTextExtents.lastLineBottom, 60);

  SetExtents(200);
  // With the flag at 0 the slot must record -1, not the values from 50 on that are still in
  // PageVoice.
  Progress.PageVoiceSet = 0;
  // Page 13 does not continue page 12, so this run takes the only frame off the stack and jumps to
  // its offset 16.
  EXPECT_EQ(Run(), kVmJump);
  EXPECT_EQ(WindowRects[1][0][1], 201);
  EXPECT_EQ(ReplayVoices[1][0], -1);
  EXPECT_EQ(SkipFlags & kSkipFlagReplay, 0);
  EXPECT_EQ(ReplayContext, nullptr);
  EXPECT_EQ(TextDraw.ActiveTextPalette, kPaletteNormal);
  EXPECT_EQ(MessageKeyEnable, kMessageKeyEnableInitial);
  EXPECT_EQ(CallStackDepth[kMainCallStack], 0u);
  EXPECT_EQ(VmState.instructionStart, CodePosFromOffset(16));
  EXPECT_EQ(Progress.PageWord, 5) << "a replay leaves the current page alone";
}

TEST_F(ReplayEnd, PagesPastTheTablesRunOnUnrecorded) {
  ReplaySlot = kReplaySlotCount;
  // The next entry is readPosition + ReplaySlot + 1; with 128 slots that is (1 - 128) + 128 + 1 =
  // 2.
  PageHistory.readPosition = 1 - kReplaySlotCount;  // the next entry is still page 12
  SetExtents(300);
  EXPECT_EQ(Run(), 0u);
  EXPECT_EQ(ReplaySlot, kReplaySlotCount + 1);
  for (const auto& rect : WindowRects) EXPECT_NE(rect[0][0], 300);
  EXPECT_TRUE(Logged("past the 128"));
}

TEST_F(ReplayEnd, AReturnThatCannotBeMadeEndsTheReplay) {
  PageHistory.readPosition = 2;  // page 13 comes next: the replay returns
  struct Case {
    const char* what;
    uint32_t depth;
    const char* script;
    const char* box;
  } cases[] = {
      {"the frame's script is missing", 1, "gone.gks", nullptr},
      {"the stack is empty", 0, "_system.gks", "Call stack under.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::strcpy(CallStack[kMainCallStack][0].fileName, c.script);
    CallStackDepth[kMainCallStack] = c.depth;
    // Each case ends the replay, so the flag and the context have to be set again for the next
    // one.
    SkipFlags |= kSkipFlagReplay;
    ReplayContext = main_;
    // The abort bit must be there and the jump bit must not; other status bits are left out of the
    // comparison.
    EXPECT_EQ(Run() & (kVmAbort | kVmJump), kVmAbort);
    EXPECT_EQ(SkipFlags & kSkipFlagReplay, 0);
    EXPECT_EQ(ReplayContext, nullptr);
    EXPECT_EQ(CallStackDepth[kMainCallStack], 0u);
    // Taking the texts also empties the list, so each case counts its own boxes only.
    std::vector<std::string> boxes = Boxes();
    EXPECT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box && !boxes.empty()) {
      EXPECT_EQ(boxes[0], c.box);
    }
  }
}

}  // namespace
