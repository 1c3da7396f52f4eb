// The page start over small games: the history it keeps, the parts of the
// state image it takes, the saved Chrs and surfaces in it, the memory-save
// guard, the skip stops and the page hook.
#include <cstring>
#include <string>
#include <vector>

#include <algorithm>

#include "effects/saved_chip.h"
#include "effects/saved_effects.h"
#include "graphics/chr_commands.h"
#include "graphics/surface.h"
#include "graphics/surface_commands.h"
#include "page_fixture.h"
#include "progress/global_save.h"
#include "progress/progress_commands.h"
#include "progress/progress_numbers.h"
#include "progress/state_image_writer.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "script/chr_scripts.h"
#include "text/message_state.h"
#include "text/text_draw.h"

namespace {

using PageStart = PageGame;
namespace im = image;

// The system script's lines that every game here begins with.
const std::string kRegister = "IFileSet 1, \"_system.gks\"\nIPageInit\n";

// Each case runs its pages up to the idle loop in one step and then reads the history. A second
// visit removes entries from the earlier visit onward and then enters the page anew: 1, 2, 3 loses
// 2 and 3 and gains 2. When 3 carries the stop mark in 1, 2, 3, 4, only 2 and 3 go, so 4 stays in
// front of the new 2.
TEST_F(PageStart, TheHistoryFollowsVisitsStopMarksAndFlags) {
  struct Case {
    const char* what;
    const char* pages;
    std::vector<int32_t> history;
  } cases[] = {
      {"a page visited again goes with the pages after it", "IPageStart 1\nIPageStart 2\nIPageStart 3\nIPageStart 2\n",
       {1, 2}},
      {"the removal ends at a stop mark, which goes too",
       "IPageStart 1\nIPageStart 2\nIPageStart 3, 2\nIPageStart 4\nIPageStart 2\n", {1, 4, 2}},
      {"a page without history is not entered", "IPageStart 1\nIPageStart 2, 0x20000\nIPageStart 3\n", {1, 3}},
      {"a page of a script outside the catalogue is not entered",
       "IPageStart 1\nExtCall \"other\", \"pages\"\nIPageStart 3\n", {1, 3}},
      {"the page mode word can take the history off", "IPageStart 1\nIGblPageMode 0x20000\nIPageStart 2\n", {1}},
  };
  // No IFileSet line names this script, so its page 7 runs but must not appear in the history.
  Script("other.gks", ":pages\nIPageStart 7\nReturn\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    // Keeps the history and the page mode word of one case from reaching the next.
    ResetProgressState();
    Start(kRegister + c.pages + ":idle\nWait 1\nJump \"idle\"\n");
    Step();
    EXPECT_EQ(HistoryPages(), c.history);
    // After each page start the read position stands behind the newest entry.
    EXPECT_EQ(PageHistory.readPosition, PageHistory.count);
    for (int i = 0; i < PageHistory.count; ++i) EXPECT_EQ(PageHistory.choices[i], kHistoryNoChoice);
  }
}

TEST_F(PageStart, AFullHistoryDropsItsOldestEntryWithTheContinuationsBehindIt) {
  // Entries 1 to 3 behind the oldest are continuation pages: the oldest four go.
  for (int i = 0; i < kPageHistorySize; ++i) PageHistory.entries[i] = 100 + i % 50;
  PageHistory.entries[0] = 10;
  for (int i = 1; i <= 4; ++i) PageHistory.entries[i] = 10 + i;
  for (int32_t page : {11, 12, 13}) Progress.PageTable.flags[page] = kPageFlagContinued;
  PageHistory.count = kPageHistorySize;
  ReplaySlot = 9;
  // IPageInit, which builds the page table, is left out here, so the page start works with the
  // flags set by hand above.
  Start("IFileSet 1, \"_system.gks\"\nIPageStart 1\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  // Pages 10 to 13 go and page 1 comes in: the size less 4 plus 1. Page 14 has no continuation
  // flag, so it becomes the oldest entry.
  ASSERT_EQ(PageHistory.count, kPageHistorySize - 3);
  EXPECT_EQ(PageHistory.entries[0], 14);
  EXPECT_EQ(PageHistory.entries[PageHistory.count - 1], 1);
  EXPECT_EQ(PageHistory.readPosition, kPageHistorySize - 3);
  EXPECT_EQ(ReplaySlot, 0);  // the run-on index starts again with every push
}

TEST_F(PageStart, TheImagePartsFollowThePageFlags) {
  // Page 1 takes everything; page 2 (continuation) only the history part;
  // page 3 under the page mode's bit 16 nothing at all.
  PageKind = 3;
  // Register 7 changes before each page, so its value in the image tells which page start stored
  // the registers: 11, 22 or 33.
  Start(kRegister + "@7 = 11\nIPageStart 1\nWait 1\n@7 = 22\nIPageStart 2, 1\nWait 1\n"
                    "@7 = 33\nIGblPageMode 0x10000\nIPageStart 3\n:idle\nWait 1\nJump \"idle\"\n");
  // Starting the script does not run it yet; the first page start happens in the step below.
  EXPECT_EQ(StateImageTaken, 0);
  Step();
  ASSERT_EQ(StateImageTaken, 1);
  // The page id fills the low 28 bits of the word and the page kind the four bits above them.
  const int32_t page1Word = 1 | 3 << 28;
  EXPECT_EQ(ImageWord(im::kPageWord), page1Word);
  EXPECT_EQ(ImageWord(im::kPageKind), 3);
  EXPECT_EQ(ImageWord(im::kRegisters + 4 * 7), 11);
  EXPECT_EQ(ImageWord(im::kHistoryCount), 1);
  EXPECT_EQ(ImageWord(im::kPageStartOffset), Progress.PageStartOffset);

  Step();
  EXPECT_EQ(ImageWord(im::kPageWord), page1Word) << "a continuation page keeps the last full image";
  EXPECT_EQ(ImageWord(im::kRegisters + 4 * 7), 11);
  EXPECT_EQ(ImageWord(im::kHistoryCount), 2) << "... with the current history";
  EXPECT_EQ(ImageWord(im::kHistoryEntries + 4), 2 | 3 << 28);

  // The image is one buffer that is written in place, so a comparison needs a copy from before the
  // step.
  std::vector<uint8_t> before(StateImage, StateImage + kStateImageSize);
  Step();
  // The live history still takes page 3, while the image keeps the count of 2 that page 2 stored.
  EXPECT_EQ(PageHistory.count, 3);
  EXPECT_TRUE(std::memcmp(before.data(), StateImage, kStateImageSize) == 0) << "bit 16 leaves the image alone";
}

TEST_F(PageStart, APageOutsideTheTableHasNoKeyAndNoFlags) {
  // Entry 0 of the table and the operand 0x10000 both ask for no image. An image that is taken all
  // the same shows that a page out of range uses neither of them.
  Progress.PageTable.flags[0] = kPageFlagNoImage;
  Start(kRegister + "IPageStart 20000, 0x10000\nIPageStart -5\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  // The stored id keeps 28 bits, so -5, which is 0xFFFFFFFB, is read back as 0x0FFFFFFB.
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{20000, 0x0FFFFFFB}));
  EXPECT_EQ(StateImageTaken, 1) << "its flags are 0, not its operand's";
  EXPECT_TRUE(Logged("page 20000 outside 0 to 19999"));
  EXPECT_TRUE(Logged("page -5 outside"));
}

TEST_F(PageStart, TheImageHoldsTheExtraMainFrameTheLiveStackDoesNot) {
  Start(kRegister + "Call \"page\"\n:idle\nWait 1\nJump \"idle\"\n:page\nIPageStart 1\nWait 1000\n");
  Step();
  ASSERT_EQ(StateImageTaken, 1);
  ASSERT_EQ(CallStackDepth[kMainCallStack], 1u);
  EXPECT_EQ(GetLe32(StateImage + im::kCallDepths + 4 * kMainCallStack), 2u);
  // The stacks lie one after the other with kCallStackFrames frames each. Frame 0 of the main
  // stack belongs to the live Call, so frame 1 is the one added for the image.
  const uint8_t* frame = StateImage + im::kCallStacks + (kMainCallStack * kCallStackFrames + 1) * sizeof(CallFrame);
  EXPECT_STREQ(reinterpret_cast<const char*>(frame), "_system.gks");
  // Behind the 32 bytes of the file name comes the return offset, here the start of the page, so a
  // return through this frame leads into page 1 again.
  EXPECT_EQ(GetLeInt(frame + 32), Progress.PageStartOffset);
  // The offset is that of the page's first operand word in its script.
  const ScriptSlot* slot = GetScriptSlot(VmState.slotNumber);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(LocatePageCode(VmState.slotNumber, 1, nullptr), CodePosFromOffset(Progress.PageStartOffset));
}

TEST_F(PageStart, AFullMainStackTakesNoImage) {
  Start(kRegister + "IPageStart 1\n:idle\nWait 1\nJump \"idle\"\n");
  // The image needs room for one more main frame than the live stack has. With the stack full
  // there is none, so the full image is left out.
  CallStackDepth[kMainCallStack] = kCallStackFrames;
  Step();
  EXPECT_EQ(StateImageTaken, 0);
  EXPECT_EQ(ImageWord(im::kHistoryCount), 1) << "the history part is still taken";
  EXPECT_TRUE(Logged("main call stack is full"));
}

TEST_F(PageStart, SavedChrsAreStoredWithTheirCodeOffsetsAndDrawSlots) {
  // The places in the image follow the order of the IChrSet lines, not the ids: Chrs 5, 7, 9 and 8
  // take places 0 to 3. The Wait 1 before the page start leaves a step in which the test can
  // change Chr 7 by hand.
  Start(kRegister +
        "CMake 5\nCAnime 5, \"anim\"\nCMake 7\nCMake 8\nCExtDraw 8, 3\nCExtPrm 8, 0, 1234, 0\n"
        "IChrSet 5\nIChrSet 7\nIChrSet 9\nIChrSet 8\nWait 1\nIPageStart 1\n:idle\nWait 1\nJump \"idle\"\n"
        ":anim\nWait 1000\n");
  Step();
  // Chr 7 names a script that is not loaded: its offset is stored as -1.
  ChrRecord* seven = GetChr(7);
  ASSERT_NE(seven, nullptr);
  std::strcpy(seven->scriptName, "gone.gks");
  seven->codePosition = CodePosFromOffset(16);
  Step();
  ASSERT_EQ(StateImageTaken, 1);

  auto entry = [](int place) { return StateImage + im::kSavedChrs + place * im::kSavedChrSize; };
  uint8_t live[kChrRecordSize];
  // Brings the live record into its stored form, so the bytes can be compared directly with those
  // in the image.
  WriteChrRecordState(*GetChr(5), live);
  const uint8_t* five = entry(0);
  EXPECT_EQ(std::memcmp(five, live, offsetof(ChrRecord, codePosition)), 0);
  const int32_t anim = CodeOffsetFromPos(FindLabel(VmState.slotNumber, "anim", 0));
  EXPECT_EQ(GetLeInt(five + offsetof(ChrRecord, codePosition)), anim);
  // Word 49 of the stored copy carries its context's list position + 1; the
  // live record keeps 0 there. (Its wait counter has moved on since: it ran
  // after the page start.)
  EXPECT_EQ(GetLeInt(five + offsetof(ChrRecord, reserved49)), 1);
  EXPECT_EQ(GetChr(5)->reserved49, 0);
  // The comparison skips the words that may differ. Word 49 takes bytes 196 to 199, so it goes on
  // at 200, stops at the wait counter and picks up again at 212.
  EXPECT_EQ(std::memcmp(five + 200, live + 200, offsetof(ChrRecord, waitCounter) - 200), 0);
  EXPECT_EQ(std::memcmp(five + 212, live + 212, kChrRecordSize - 212), 0);
  EXPECT_EQ(GetLeInt(entry(1) + offsetof(ChrRecord, codePosition)), -1);
  EXPECT_EQ(GetLeInt(entry(1) + offsetof(ChrRecord, reserved49)), 0) << "Chr 7 runs no script";

  // Chr 9 does not exist, and place 4 is free: both are empty markers.
  for (int place : {2, 4, 79}) {
    SCOPED_TRACE(place);
    // An empty place is all zeros except for word 3, bytes 12 to 15, which holds -1.
    for (size_t i = 0; i < im::kSavedChrSize; ++i)
      ASSERT_EQ(entry(place)[i], i == 12 || i == 13 || i == 14 || i == 15 ? 0xFF : 0) << i;
  }
  // Chr 8's slot record follows its Chr record.
  const uint8_t* eight = entry(3);
  uint8_t slot[kExtDrawSlotRecordBytes];
  // The record is read through Chr 8's own slot index, since the slot number is not fixed by the
  // Chr's id.
  ASSERT_EQ(ReadExtDrawSlotRecord(GetChr(8)->extDrawSlot, slot), 1);
  EXPECT_EQ(std::memcmp(eight + im::kSavedChrSlot, slot, sizeof slot), 0);
  EXPECT_EQ(GetLeInt(eight + im::kSavedChrSlot), 8);      // the owner
  EXPECT_EQ(GetLeInt(eight + im::kSavedChrSlot + 4), 1234);  // P0
  for (size_t i = im::kSavedChrSlot; i < im::kSavedChrSize; ++i) ASSERT_EQ(entry(0)[i], 0) << "no slot: zeros";
}

// The first emitter's record goes into the image; no emitter, zeros.
TEST_F(PageStart, TheImageHoldsTheFirstChipEmitter) {
  // Page 1 starts before the emitter exists and page 2 after it, both in the same step, so the
  // image checked below is the one from page 2.
  Start(kRegister + "IPageStart 1\nChipAlloc 200, 2, 700, 1, 1500\nIPageStart 2\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  ASSERT_EQ(StateImageTaken, 1);
  uint8_t live[im::kChipSize];
  WriteSavedChipRecord(live);
  // Without this check, two records of zeros would match and the comparison below would prove
  // nothing.
  EXPECT_NE(std::count(live, live + sizeof live, 0), static_cast<long>(sizeof live)) << "an emitter lives";
  EXPECT_EQ(std::memcmp(StateImage + im::kChip, live, sizeof live), 0);
  EXPECT_EQ(GetLeInt(StateImage + im::kChip), RegisterFile[200]);  // word 0, its id
}

TEST_F(PageStart, BuildStepsWithoutAKeyTakeACataloguePictureOfTheSameName) {
  // The pictures are catalogued under 5, 6 and 7 with the extensions BMP, png and fbx, so the
  // steps below can show which kinds give a key. Surfaces 40 and 41 take places 0 and 1 of the
  // build log.
  Start(kRegister + "IFileSet 5, \"bg01.BMP\"\nIFileSet 6, \"bg02.png\"\nIFileSet 7, \"bg03.fbx\"\n"
                    "ISurfSet 40\nISurfSet 41\nWait 1\nIPageStart 1\n"
                    ":idle\nWait 1\nJump \"idle\"\n");
  // This step only registers the files and surfaces. The log is filled by hand afterwards, and the
  // page start in the next step completes it.
  Step();
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  // A key that is filled in is the catalogue key plus one: bg01.BMP under 5 gives 6 and bg03.fbx
  // under 7 gives 8. A key of 0 means none was found.
  struct Case {
    int place, step;
    const char* name;
    int32_t key, w0, keyAfter;
  } cases[] = {
      {0, 0, "BG01.png", 0, 0, 6},    // a BMP of the same name, any case, any extension
      {0, 1, "", -1, 0, -1},          // a colour filter keeps its key
      {0, 2, "bg01", 9, 0, 6},        // keyed, but recorded without a size
      {0, 3, "bg01.png", 9, 5, 9},    // keyed with a size: kept
      {1, 0, "bg02.png", 0, 0, 0},    // only BMP and FBX pictures give a key
      {1, 1, "BG03", 0, 0, 8},
      {1, 2, "bg0", 0, 0, 0},         // the whole name must match
  };
  for (const Case& c : cases) {
    log.count[c.place] = 4;
    log.key[c.place][c.step] = c.key;
    log.step[c.place][c.step] = SurfBuildStep{{c.w0, c.w0, 0, kBuildStepNoColourKey, 0, 0}};
    std::strcpy(GetSurfNameEntry(40 + c.place)->field[c.step], c.name);
  }
  Step();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.place) + "/" + std::to_string(c.step));
    EXPECT_EQ(log.key[c.place][c.step], c.keyAfter);
    // The image holds four keys for each place, so step 1 of place 1 is word 4 * 1 + 1 = 5.
    EXPECT_EQ(ImageWord(im::kBuildKeys + 4 * (4 * c.place + c.step)), c.keyAfter);
  }
  EXPECT_EQ(ImageWord(im::kBuildCounts), 4);
}

TEST_F(PageStart, TheMemorySaveGuardIsArmedByFullAndNoImagePagesOnly) {
  // Page 1 takes a full image, page 2 is a continuation and page 3 asks for no image, each in a
  // step of its own so that the guard can be read in between.
  Start(kRegister + "IPageStart 1\nWait 1\nIPageStart 2, 1\nWait 1\nIPageStart 3, 0x10000\n"
                    ":idle\nWait 1\nJump \"idle\"\n");
  MemorySaveRing.guard = -1;  // just loaded from the ring: that page is not pushed again
  Step();
  EXPECT_EQ(MemorySaveRing.guard, 1);
  MemorySaveRing.guard = 1;
  Step();
  EXPECT_EQ(MemorySaveRing.guard, 1) << "a continuation page does not re-arm";
  Step();
  EXPECT_EQ(MemorySaveRing.guard, 0) << "a page without image does";
}

TEST_F(PageStart, UnreadPagesStopTheSkipAsTheOptionsSay) {
  struct Case {
    const char* what;
    int32_t options;
    bool previousRead, read, stops;
  } cases[] = {
      {"stop at unread, unread", kSkipFlagStopAtUnread, false, false, true},
      {"stop at unread, read", kSkipFlagStopAtUnread, false, true, false},
      {"stop after a read page, after a read one", kSkipFlagStopAfterRead, true, false, true},
      {"stop after a read page, after an unread one", kSkipFlagStopAfterRead, false, false, false},
      {"no option", 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    ResetProgressState();
    // The read flags are one bit per page, so page 2 is bit 2 of the first word.
    if (c.read) Progress.GlobalSaveData.ReadFlags[0] |= 1u << 2;
    // The page start moves this value to PreviousPageRead before it looks up the new page, and the
    // stop after a read page is decided by that older value.
    Progress.CurrentPageRead = c.previousRead;
    Start("IPageStart 2\n:idle\nWait 1\nJump \"idle\"\n");
    UpdateSkipFlags(kSkipFlagRequest | c.options, 1);
    Progress.AutoTimer = 500;
    Step();
    // A stop clears both the request and the active bit; a skip that goes on keeps at least one of
    // them.
    EXPECT_EQ((SkipFlags & (kSkipFlagRequest | kSkipFlagActive)) == 0, c.stops);
    EXPECT_EQ(Progress.CurrentPageRead, c.read ? 1 : 0);
    EXPECT_EQ(Progress.PreviousPageRead, c.previousRead ? 1 : 0);
    // The auto timer starts again at every page here, whether the skip was stopped or not.
    EXPECT_EQ(Progress.AutoTimer, 0);
  }
}

TEST_F(PageStart, DuringAReplayOnlyTheNamePlateAndTheVoiceFlagChange) {
  Start(kRegister + "IPageStart 1\n");
  // The replay is switched on after the start but before the first step, so page 1 already begins
  // inside it, in the main context that ReplayContext names.
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = GetChr(kMainContextId);
  Progress.NamePlateFlags = 0xE5;
  Progress.PageVoiceSet = 1;
  Step();
  EXPECT_EQ(PageHistory.count, 0);
  EXPECT_EQ(StateImageTaken, 0);
  EXPECT_EQ(Progress.PageWord, kPageWordNone);
  EXPECT_EQ(Progress.NamePlateFlags, 1);
  EXPECT_EQ(Progress.PageVoiceSet, 0);
}

TEST_F(PageStart, ContinuationPagesCarryTheNamePlateOn) {
  Start(kRegister + "IPageStart 1\nWait 1\nIPageStart 2, 1\n:idle\nWait 1\nJump \"idle\"\n");
  // The same offset is set before both pages. Page 1 is no continuation and puts it back to 0,
  // page 2 is one and keeps it.
  TextDraw.NamePlateOffset = TextOffset{4, 5};
  Step();
  EXPECT_EQ(Progress.NamePlateFlags, 1);
  EXPECT_EQ(TextDraw.NamePlateOffset.x, 0);
  Progress.NamePlateFlags = 0xE1;
  TextDraw.NamePlateOffset = TextOffset{4, 5};
  Step();
  // From 0xE1 the bits 5 to 7 are cleared, bit 0 stays and bit 4 is set.
  EXPECT_EQ(Progress.NamePlateFlags, 0x11);
  EXPECT_EQ(TextDraw.NamePlateOffset.x, 4);
}

TEST_F(PageStart, TheHookRunsBeforeThePageUnlessItsClassIsExcluded) {
  Script("hooks.gks", ":onpage\n@100 = @100 + 1\nReturn\n");
  // The class of a page is in its flags from bit 24 up: 0x1000000 is class 1 and 0x2000000 class
  // 2. Register 23 selects class 1 for the hook. The hook counts in register 100, and registers
  // 101 to 104 keep the count as it stood after each page.
  Start(kRegister + "IQSaveCtrl 128, \"hooks\", \"onpage\"\n@23 = 1\nIPageStart 1, 0x1000000\n@101 = @100\n"
                    "@24 = 1\nIPageStart 2, 0x1000000\n@102 = @100\n@24 = 0\nIPageStart 3, 0x2000000\n@103 = @100\n"
                    "IQSaveCtrl 128, \"hooks\", \"nothere\"\nIPageStart 4, 0x1000000\n@104 = @100\n"
                    ":idle\nWait 1\nJump \"idle\"\n");
  Step();
  // The command names the file without extension, and the stored name has one.
  EXPECT_STREQ(Progress.PageHookFile, "hooks.gks");
  EXPECT_EQ(RegisterFile[101], 1);
  EXPECT_EQ(RegisterFile[102], 1) << "register 24 excludes the class";
  EXPECT_EQ(RegisterFile[103], 1) << "register 23 does not name the class";
  // Page 4 has the right class and register 24 is back at 0, but the label does not exist, so the
  // count stays at 1.
  EXPECT_EQ(RegisterFile[104], 1);
  // The label not found leaves no frame behind.
  EXPECT_EQ(CallStackDepth[kMainCallStack], 0u);
  EXPECT_TRUE(Logged("page hook [hooks.gks] [nothere] is not found"));
}

TEST_F(PageStart, AHookOnAFullStackEndsTheContext) {
  Script("hooks.gks", ":onpage\nReturn\n");
  Start(kRegister + "IQSaveCtrl 128, \"hooks\", \"onpage\"\n@23 = 1\nIPageStart 1, 0x1000000\n@101 = 1\n");
  CallStackDepth[kMainCallStack] = kCallStackFrames;
  // Takes away the boxes shown so far, so the list compared below holds only those of the next
  // step.
  Boxes();
  Step();
  // The line behind the page start must not have run, because the context ends at the failed call.
  EXPECT_EQ(RegisterFile[101], 0);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Call stack over.\n"});
}

TEST_F(PageStart, IChgSaveRegChangesOnlyTheKeptRegistersOfTheImage) {
  // The image is taken with 5 and 6, then the live registers change. The range from 1999 with 5
  // registers is cut to 1999 alone, and the one from -3 with 14 registers ends at -3 + 14 - 1 =
  // 10, so it just reaches register 10.
  Start(kRegister + "@10 = 5\n@1999 = 6\nIPageStart 1\n@10 = 50\n@1999 = 60\n@2000 = 70\nIChgSaveReg 1999, 5\n"
                    "IChgSaveReg -3, 14\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  EXPECT_EQ(ImageWord(im::kRegisters + 4 * 10), 50);
  EXPECT_EQ(ImageWord(im::kRegisters + 4 * 1999), 60);
  EXPECT_EQ(ImageWord(im::kAutoDB), 0) << "register 2000 is not in the image";
  EXPECT_TRUE(Logged("IChgSaveReg"));
}

}  // namespace

namespace {

// The save thumbnail composed from the screen: surfaces and Chrs of the
// graphics layer without a device.
class SaveThumbnail : public PageGame {
 protected:
  void SetUp() override {
    PageGame::SetUp();
    ResetGraphicsState();
    // The picture is put together on this work page, which has the same size as surface 309.
    ASSERT_EQ(DXGLcreateSurf(kWorkPage0, 800, 600, 0), 1);
    ASSERT_EQ(DXGLcreateSurf(309, 800, 600, 0), 1);
    DXGLfillRect(309, nullptr, 0xFF102030u);
    ASSERT_EQ(DXGLcreateSurf(50, 8, 8, 0), 1);
    DXGLfillRect(50, nullptr, 0xFF00FF00u);
    // Without a state image the capture does nothing and returns 0, so the tests pretend that a
    // page has started.
    StateImageTaken = 1;
    RegisterFile[kSaveThumbnailRegister] = 1;
    RegisterFile[kThumbnailGroupsRegister] = 1;
  }
  void TearDown() override {
    ResetGraphicsState();
    PageGame::TearDown();
  }
  // Makes a Chr that draws the 8 by 8 green square of surface 50 with its left edge at x. The
  // pixel at x + 1, 1 then tells whether the Chr was in the picture.
  static ChrRecord* ChrOn(int32_t id, uint32_t groups, int32_t shown, int32_t x) {
    ChrRecord* c = CreateChr(id);
    c->sourceSurface = 50;
    c->sourceWidth = c->sourceHeight = 8;
    c->x = x;
    c->redrawGroups = groups;
    c->shown = shown;
    c->changed = 1;
    return c;
  }
  static uint32_t WorkPixel(int32_t x, int32_t y) { return SurfPixelAt(Graphics.SurfTable[kWorkPage0], x, y); }
  static const uint8_t* Thumbnail() { return StateImage + image::kThumbnail; }
};

TEST_F(SaveThumbnail, NothingBeforeThePageAndNoPictureWhenRegister160IsOff) {
  StateImageTaken = 0;
  EXPECT_EQ(CaptureSaveThumbnail(), 0);
  StateImageTaken = 1;
  RegisterFile[kSaveThumbnailRegister] = 0;
  // Switching the picture off is not a failure: the call still returns 1 and the thumbnail holds
  // zeros.
  EXPECT_EQ(CaptureSaveThumbnail(), 1);
  EXPECT_EQ(Thumbnail()[0], 0);
  RegisterFile[kSaveThumbnailRegister] = 1;
  EXPECT_EQ(CaptureSaveThumbnail(), 1);
  // Blue, green, red of surface 309.
  EXPECT_EQ(Thumbnail()[0], 0x30);
  EXPECT_EQ(Thumbnail()[1], 0x20);
  // With three bytes a pixel, the last byte of the buffer is the red part of the last pixel.
  EXPECT_EQ(Thumbnail()[kThumbnailBytes - 1], 0x10);
  EXPECT_EQ(std::memcmp(Thumbnail(), ThumbnailBufferA, kThumbnailBytes), 0);
  EXPECT_EQ(Graphics.RedrawAllFlag, 1) << "nothing of the pass was presented";
}

TEST_F(SaveThumbnail, GroupsShownForThePictureGetTheirFlagsBack) {
  RegisterFile[kThumbnailGroupsRegister] = 0;
  ChrRecord* shown = ChrOn(1, 0x1, 1, 0);
  // Chrs 2 and 3 are both hidden and differ only in their group bit. The capture shows bit 0x2 for
  // the picture but not 0x4.
  ChrRecord* hidden = ChrOn(2, 0x2, 0, 100);
  ChrRecord* other = ChrOn(3, 0x4, 0, 200);
  // Set to values that the pass could disturb: the overlay flag has to come back as 1, while the
  // thumbnail source must end as the work page instead of 5.
  Graphics.OverlayOffFlag = 1;
  ThumbnailSource = 5;
  EXPECT_EQ(CaptureSaveThumbnail(), 1);
  EXPECT_EQ(WorkPixel(101, 1), 0xFF00FF00u) << "the hidden Chr of group 1 was in the picture";
  EXPECT_NE(WorkPixel(201, 1), 0xFF00FF00u);
  EXPECT_EQ(shown->shown, 1);
  EXPECT_EQ(hidden->shown, 0);
  EXPECT_EQ(other->shown, 0);
  EXPECT_EQ(Graphics.OverlayOffFlag, 1);
  EXPECT_EQ(ThumbnailSource, kWorkPage0);
  EXPECT_EQ(Graphics.RedrawAllFlag, 1);
}

}  // namespace
