// The page history's commands over pages the page start pushes, and the
// backlog's replay of them: what IHistGet reports, IHistRewind's cuts, the
// replay run on over a continued page and back behind IMsgDisp, and the
// replay that cannot start.
#include <cstring>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "progress/progress_commands.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "text/message_keys.h"
#include "text/text_draw.h"

namespace {

using History = PageGame;

// Three pages: 100 of kind 3, 101 continuing it, 102 with a voice. Window
// 7 shows them, window 8 is the backlog's.
const char kPages[] =
    ":pages\n"
    "{7 \\PageKind(3)}\n"
    "IPageStart 100\n"
    "{7 \\eOne}\n"
    "IPageEnd 7, 0\n"
    "{7 \\PageKind(0)}\n"
    "IPageStart 101, 1\n"
    "{7 Two}\n"
    "IHistChk 20\n"
    "IPageEnd 7, 0\n"
    "IPageStart 102\n"
    "{7 \\e\\Voice(0,1,2,90)Three}\n"
    "IPageEnd 7, 0\n"
    "Return\n"
    ":rewind\n"
    "IHistRewind @50\n"
    "Return\n";

// Every test appends its own lines to this start. The ExtCall runs the three pages and returns, so
// those lines begin with pages 100, 101 and 102 already in the history.
const char kSystemStart[] =
    "IFileSet 1, \"_system.gks\"\n"
    "IFileSet 2, \"pages.gks\"\n"
    "IPageInit\n"
    "TSet 7, 0, 0, 0, 0, 0, 0, 0\n"
    "TSet 8, 0, 0, 0, 0, 0, 0, 0\n"
    "ExtCall \"pages\", \"pages\"\n";
// The loop keeps the script alive after the lines under test, giving control back at each Wait.
const char kIdle[] = ":idle\nWait 1\nJump \"idle\"\n";

// IHistGet takes an entry, counted from the oldest, then the registers for its page and its flags.
// The -7 put in register 16 beforehand shows whether a refused entry writes anything.
TEST_F(History, CountAndEntriesOfThePagesPassed) {
  Script("pages.gks", kPages);
  Start(std::string(kSystemStart) +
        "IHistCntGet 11\n"
        "IHistGet 0, 12, 13\n"
        "IHistGet 1, 14, 15\n"
        "@16 = -7\n"
        "IHistGet 6000, 16, 16\n"
        "IHistGet -1, 16, 16\n" +
        kIdle);
  Step();
  EXPECT_EQ(RegisterFile[11], 3);
  EXPECT_EQ(RegisterFile[12], 100);
  EXPECT_EQ(RegisterFile[13], 0x3000) << "its flags with its kind in bits 12 to 15";
  EXPECT_EQ(RegisterFile[14], 101);
  EXPECT_EQ(RegisterFile[15], 1) << "a continued page";
  EXPECT_EQ(RegisterFile[16], -7) << "entries outside 0 to 5999 give nothing";
  // Entry 1 was the last one read; the refused 6000 and -1 do not move the position.
  EXPECT_EQ(PageHistory.readPosition, 1);
  EXPECT_EQ(ReplaySlot, 0);
  EXPECT_EQ(RegisterFile[20], 0) << "no replay ran";
  EXPECT_TRUE(Logged("IHistGet: entry 6000"));
}

TEST_F(History, TheReplayRunsOnAndComesBackBehindIMsgDisp) {
  Script("pages.gks", kPages);
  Start(std::string(kSystemStart) +
        "IHistGet 0, 12, 13\n"
        "IMsgDisp @12, 8, 1, @13\n"
        "@14 = 1\n"
        "MsgVoice 0x100001, 99, 30, 31, 32, 33\n"
        "IHistGet 2, 12, 13\n"
        "IMsgDisp @12, 8\n"
        "@15 = 1\n"
        "MsgVoice 0x100000, 99, 40, 41, 42, 43\n"
        "CallPop 0, 44\n" +
        kIdle);
  // A replay narrows the enabled message keys while it runs, so the mask is noted here to check
  // that it is put back.
  const uint32_t before = MessageKeyEnable;
  Step();
  EXPECT_EQ(RegisterFile[14], 1) << "the script goes on behind IMsgDisp";
  EXPECT_EQ(RegisterFile[15], 1);
  // The pages' first run stored 0 here. The first replay passes through page 101 and stores 1; the
  // second replays only page 102, which has no IHistChk, so the 1 stays.
  EXPECT_EQ(RegisterFile[20], 1) << "IHistChk inside the replay";
  EXPECT_EQ(RegisterFile[44], 0) << "the stack as it was";
  EXPECT_EQ(ReplaySlot, 0);
  // The first replay ran on into page 101, whose slot 1 had no voice; the
  // second recorded page 102's voice in slot 0.
  EXPECT_EQ(RegisterFile[30], -1);
  EXPECT_EQ(RegisterFile[40], 0);
  EXPECT_EQ(RegisterFile[41], 1);
  EXPECT_EQ(RegisterFile[42], 2);
  EXPECT_EQ(RegisterFile[43], 90);
  // The first IMsgDisp passed flags 0x3000, kind 3; the second passed none, so the 3 must not
  // linger.
  EXPECT_EQ(Progress.ReplayPageKind, 0) << "the last replay took its page's own flags";
  EXPECT_EQ(Progress.ReplayWindowId, 8);
  EXPECT_EQ(SkipFlags & kSkipFlagReplay, 0);
  EXPECT_EQ(ReplayContext, nullptr);
  EXPECT_EQ(TextDraw.ActiveTextPalette, kPaletteNormal);
  EXPECT_EQ(static_cast<uint32_t>(MessageKeyEnable), before);
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{100, 101, 102})) << "a replay pushes nothing";
}

// The command is called directly and the VM is not stepped afterwards, so the state it leaves for
// the replay can be seen before any page text runs.
TEST_F(History, IMsgDispSetsTheReplayUp) {
  Script("pages.gks", kPages);
  Start(std::string(kSystemStart) + kIdle);
  Step();
  ChrRecord* main = GetChr(kMainContextId);
  // The command takes the running context from VmState, which the VM would otherwise fill in; this
  // context becomes the replaying one.
  VmState.contextId = kMainContextId;
  VmState.contextChr = main;
  const uint32_t depth = CallStackDepth[kMainCallStack];
  struct Case {
    const char* what;
    int32_t marker;
    int32_t palette;
  } cases[] = {
      {"the replay's palette", -1, kPaletteReplay},
      {"the marked page's palette when its number is the first", 0, kPaletteMarkedReplay},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Nothing runs the frame that the command pushes, so no replay ends here. The flag, context,
    // key mask and stack depth of the case before must be undone by hand.
    SkipFlags &= ~kSkipFlagReplay;
    ReplayContext = nullptr;
    MessageKeyEnable = kMessageKeyEnableInitial;
    CallStackDepth[kMainCallStack] = depth;
    VmStatus = 0;
    // The operands are page, window, marker and flags; 0x5000 carries kind 5 in bits 12 to 15.
    Operands().Int(100).Int(8).Int(c.marker).Int(0x5000).Run(RunIMsgDisp);
    EXPECT_EQ(VmStatus & kVmJump, kVmJump);
    EXPECT_EQ(CallStackDepth[kMainCallStack], depth + 1);
    EXPECT_EQ(SkipFlags & kSkipFlagReplay, kSkipFlagReplay);
    EXPECT_EQ(ReplayContext, main);
    EXPECT_EQ(Progress.ReplayWindowId, 8);
    EXPECT_EQ(Progress.ReplayPageKind, 5);
    EXPECT_EQ(ReplayMarker, c.marker);
    EXPECT_EQ(TextDraw.ActiveTextPalette, c.palette);
    // Of the initial keys only those in bits 0, 1, 4 and 5 may stay enabled.
    EXPECT_EQ(MessageKeyEnable, kMessageKeyEnableInitial & 0x33);
  }
  SkipFlags &= ~kSkipFlagReplay;
  ReplayContext = nullptr;
}

TEST_F(History, AReplayThatCannotStartLeavesNoFrame) {
  Script("pages.gks", kPages);
  Start(std::string(kSystemStart) + "IFileSet 3, \"gone.gks\"\n" + kIdle);
  Step();
  ChrRecord* main = GetChr(kMainContextId);
  VmState.contextId = kMainContextId;
  VmState.contextChr = main;
  // The 4 leads to catalogue entry 3, gone.gks, as the logged message shows. No such script is
  // added.
  Progress.PageTable.key[600] = 4;  // a page of a catalogued script that is not there
  const uint32_t depth = CallStackDepth[kMainCallStack];
  // Page 555 was never started, 600 has no script file, and 20000 and -2 lie outside the table. In
  // each case the status stays 0, so the script would simply go on.
  for (int32_t page : {555, 600, 20000, -2}) {
    SCOPED_TRACE(page);
    VmStatus = 0;
    Operands().Int(page).Int(8).Run(RunIMsgDisp);
    EXPECT_EQ(VmStatus, 0u);
    EXPECT_EQ(CallStackDepth[kMainCallStack], depth);
    EXPECT_EQ(SkipFlags & kSkipFlagReplay, 0);
  }
  EXPECT_TRUE(Logged("IMsgDisp: page 600 has no script to replay [gone.gks]"));
  EXPECT_TRUE(Logged("IMsgDisp: page 20000 outside"));
  // A full stack: the box and Abort, before any script is looked for.
  CallStackDepth[kMainCallStack] = kCallStackFrames;
  VmStatus = 0;
  // Page 100 can be replayed, so only the full stack can stop it.
  Operands().Int(100).Int(8).Run(RunIMsgDisp);
  EXPECT_EQ(VmStatus & kVmAbort, kVmAbort);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Call stack over.\n"}));
  EXPECT_EQ(SkipFlags & kSkipFlagReplay, 0);
  CallStackDepth[kMainCallStack] = depth;
}

TEST_F(History, RewindCutsTheHistoryBackToAPageOfTheRunningScript) {
  struct Case {
    const char* what;
    int32_t page;
    // IHistRewind cuts only for a page of the script that runs it, so the same command is reached
    // in two ways: through the label in pages.gks or directly in the system script.
    bool fromPages;  // run from pages.gks, else from _system.gks
    std::vector<int32_t> history;
    // The shift binds tighter than the or, so 100 | 3 << 28 is page 100 with kind 3 from bit 28
    // up. In the last case, -1 is what IPageEnd left after page 102.
    int32_t pageWord;
  } cases[] = {
      {"the newest entry goes and its word is current", 102, true, {100, 101}, 102},
      {"an older entry goes with every newer one", 100, true, {}, 100 | 3 << 28},
      {"a page not in the history only becomes current", 555, true, {100, 101, 102}, 555},
      {"-1 ends the current page", -1, true, {100, 101, 102}, -1},
      {"another script's page is not cut", 102, false, {100, 101, 102}, 102},
      {"a page outside 0 to 19999 does nothing", 20000, true, {100, 101, 102}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case passes the three pages again, so history and page word must start empty or
    // entries of the case before would be counted.
    ResetAll();
    ResetProgressState();
    Script("pages.gks", kPages);
    Start(std::string(kSystemStart) + "@50 = " + std::to_string(c.page) + "\n" +
          (c.fromPages ? "ExtCall \"pages\", \"rewind\"\n" : "IHistRewind @50\n") + kIdle);
    Step();
    EXPECT_EQ(HistoryPages(), c.history);
    EXPECT_EQ(PageWord, c.pageWord);
  }
}

// The replay flag is on for both contexts, so the differing answers can come only from comparing
// the running context with ReplayContext.
TEST_F(History, IHistChkAnswersOnlyInTheReplayingContext) {
  ChrRecord* main = CreateChr(kMainContextId);
  ChrRecord* other = CreateChr(60);
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = other;
  for (ChrRecord* context : {main, other}) {
    VmState.contextChr = context;
    Operands().Int(20).Run(RunIHistChk);
    EXPECT_EQ(RegisterFile[20], context == other ? 1 : 0);
    // The guarded history commands do nothing in the replaying context.
    PageHistory.count = 4;
    // The count of 4 is set anew for each context: the reset empties it in the main one and must
    // leave it in the replaying one.
    Operands().Run(RunIHistReset);
    EXPECT_EQ(PageHistory.count, context == other ? 4 : 0);
  }
  // These globals were set by hand and no replay will end to clear them.
  SkipFlags &= ~kSkipFlagReplay;
  ReplayContext = nullptr;
  VmState.contextChr = nullptr;
}

}  // namespace
