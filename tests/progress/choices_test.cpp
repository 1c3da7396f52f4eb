// Choices: the records of choices taken and their second marks, the text
// palette of a choice on a visit and in a replay, the choice point's stop
// of skip and auto mode, and the limits (a full record table, an empty
// history, a read position outside it).
#include "graphics/chr.h"
#include "progress/choices.h"
#include "progress/page_history.h"
#include "progress/page_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "progress_fixture.h"
#include "resources/data_file.h"
#include "script/vm.h"
#include "text/text_draw.h"

namespace {

int g_writes = 0;
void CountWrite(const char* host, uint32_t, void*) {
  if (std::string(host).find("QX7D_gbl") != std::string::npos) ++g_writes;
}

class Choices : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    Progress.GlobalWriteEnabled = 1;
    SetDataWriteObserver(CountWrite, nullptr);
    g_writes = 0;
    TextDraw.ActiveTextPalette = kPaletteNormal;
  }
  void TearDown() override {
    SkipFlags = kSkipFlagsInitial;
    ResetReplayWords();
    VmState.contextChr = nullptr;
    SaveFolderTest::TearDown();
  }
  // A history of these pages (the newest last), read position at its end,
  // the newest the current page.
  static void History(std::initializer_list<int32_t> pages) {
    PageHistory.count = 0;
    for (int32_t p : pages) {
      PageHistory.entries[PageHistory.count] = p;
      PageHistory.choices[PageHistory.count++] = kHistoryNoChoice;
    }
    PageHistory.readPosition = PageHistory.count;
    PageWord = PageHistory.count ? PageHistory.entries[PageHistory.count - 1] : kPageWordNone;
  }
  static ChoiceRecord Record(int32_t page) {
    const int r = FindChoiceRecord(page);
    return r >= 0 ? Progress.GlobalSaveData.ChoiceRecords[r] : ChoiceRecord{-1, 0};
  }
  static int32_t PaletteAfterSelStart(int32_t choice, int32_t before) {
    TextDraw.ActiveTextPalette = before;
    Operands().Ints({choice, 0}).Run(RunISelStart);
    return TextDraw.ActiveTextPalette;
  }
  static void GblSelSet(int32_t page, int32_t op, int32_t value) { Operands().Ints({page, op, value}).Run(RunIGblSelSet); }
};

TEST_F(Choices, TakenChoicesAndSecondMarksAcrossVisits) {
  History({120});
  Operands().Int(2).Run(RunISelSet);
  EXPECT_EQ(Record(120).choiceBits, 0x4u);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(PageHistory.choices[0], 2);
  // A later visit takes the same choice: nothing new to write.
  History({120, 130, 120});
  g_writes = 0;
  Operands().Int(2).Run(RunISelSet);
  EXPECT_EQ(g_writes, 0);
  EXPECT_EQ(PageHistory.choices[2], 2);
  EXPECT_EQ(PageHistory.choices[0], kHistoryNoChoice);

  GblSelSet(120, 1, 0x40000);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(PaletteAfterSelStart(2, kPaletteNormal), kPaletteChoiceMarked);
  EXPECT_EQ(PaletteAfterSelStart(1, kPaletteNormal), kPaletteNormal);  // never taken
  g_writes = 0;
  Operands().Int(0).Run(RunISelSet);  // clears every second mark
  EXPECT_EQ(Record(120).choiceBits, 0x5u);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(PaletteAfterSelStart(2, kPaletteNormal), kPaletteChoiceTaken);
  EXPECT_EQ(PaletteAfterSelStart(16, kPaletteNormal), kPaletteNormal);  // choices 0 to 15 only
  Operands().Run(RunISelEnd);
  EXPECT_EQ(TextDraw.ActiveTextPalette, kPaletteNormal);

  // Only an existing record is freed.
  g_writes = 0;
  Operands().Int(121).Run(RunIGblSelDel);
  EXPECT_EQ(g_writes, 0);
  Operands().Int(120).Run(RunIGblSelDel);
  EXPECT_EQ(g_writes, 1);
  EXPECT_EQ(FindChoiceRecord(120), -1);
  EXPECT_EQ(PaletteAfterSelStart(2, kPaletteReplay), kPaletteReplay);  // no record: unchanged
}

TEST_F(Choices, ThePaletteOfAReplayedChoice) {
  // A replay runs in this context of the visit on which choice 1 was taken.
  History({120, 130});
  PageHistory.choices[0] = 1;
  ChrRecord context = NewChrRecord();
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = &context;
  VmState.contextChr = &context;
  PageHistory.readPosition = 0;
  struct Case {
    int32_t marker, choice, before, want;
  } cases[] = {
      {-1, 0, kPaletteReplay, kPaletteReplayOtherChoice},
      {-1, 1, kPaletteReplay, kPaletteReplay},
      {0, 0, kPaletteMarkedReplay, kPaletteMarkedReplayOtherChoice},
      {0, 1, kPaletteMarkedReplay, kPaletteMarkedReplay},
  };
  for (const Case& c : cases) {
    ReplayMarker = c.marker;
    EXPECT_EQ(PaletteAfterSelStart(c.choice, c.before), c.want) << c.marker << " " << c.choice;
    Operands().Run(RunISelEnd);
    EXPECT_EQ(TextDraw.ActiveTextPalette, c.marker < 0 ? kPaletteReplay : kPaletteMarkedReplay);
  }
  ReplayMarker = -1;
  PageHistory.readPosition = 1;  // a visit without a choice (255 reads as -1)
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteReplay), kPaletteReplayOtherChoice);
  PageHistory.readPosition = 2;  // outside the history: no entry is read
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteReplay), kPaletteReplay);
  // The record commands do nothing in a replay.
  Operands().Int(3).Run(RunISelSet);
  GblSelSet(130, 0, 7);
  EXPECT_EQ(PageHistory.choices[1], kHistoryNoChoice);
  EXPECT_EQ(FindChoiceRecord(130), -1);
  EXPECT_EQ(g_writes, 0);
}

TEST_F(Choices, APageWithoutHistoryNeverColours) {
  History({140});
  GblSelSet(140, 0, 0x10001);
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteNormal), kPaletteChoiceMarked);
  Progress.PageTable.flags[140] = 0x20000;
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteNormal), kPaletteNormal);
  PageWord = kPageWordNone;
  Progress.PageTable.flags[140] = 0;
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteNormal), kPaletteNormal);
}

TEST_F(Choices, IGblSelSetOperations) {
  struct Case {
    int32_t op, value;
    uint32_t want;
    int writes;
  } cases[] = {
      {0, 3, 3, 1},           {1, 0x30, 0x3F, 1},       {2, 0x3, 0xC, 1},   {3, 0x5, 0x5, 1},
      {4, 0x1, 0xE, 1},       {16, 1, 0x10, 1},         {17, 0x10, 0xFFFFFFFFu, 1},
      {18, 2, 0x1E, 1},       {34, 3, 0x2D, 1},         {19, 2, 7, 1},      {20, 4, 3, 1},
      {19, 0, 0xF, 0},        {20, 0, 0xF, 0},          {35, 0, 0xF, 0},  // by 0: the record stays
  };
  for (const Case& c : cases) {
    GblSelSet(50, 0, 0xF);
    g_writes = 0;
    GblSelSet(50, c.op, c.value);
    EXPECT_EQ(Record(50).choiceBits, c.want) << c.op;
    EXPECT_EQ(g_writes, c.writes) << c.op;
  }
  // 35 divides unsigned.
  GblSelSet(50, 0, -16);
  GblSelSet(50, 35, 16);
  EXPECT_EQ(Record(50).choiceBits, 0x0FFFFFFFu);

  // Any other op reads into the register named by the value.
  RegisterFile[300] = 7;
  GblSelSet(50, 99, 300);
  EXPECT_EQ(RegisterFile[300], 0x0FFFFFFF);
  GblSelSet(51, 99, 300);
  EXPECT_EQ(RegisterFile[300], 0);  // no record
  g_writes = 0;
  GblSelSet(51, 99, 5000);  // outside the register file: nothing
  GblSelSet(51, 99, -1);
  EXPECT_EQ(g_writes, 0);
  EXPECT_EQ(FindChoiceRecord(51), -1);
}

TEST_F(Choices, AllRecordsInUseAndAnEmptyHistory) {
  for (int i = 0; i < kChoiceRecordCount; ++i) Progress.GlobalSaveData.ChoiceRecords[i] = {1000 + i, 0x1};
  History({7});
  SkipFlags |= kSkipFlagStopPending | kSkipFlagAutoStopPending | kSkipFlagActive;
  Operands().Int(3).Run(RunISelSet);
  EXPECT_EQ(PageHistory.choices[0], 3);  // the history still keeps the choice
  EXPECT_EQ(FindChoiceRecord(7), -1);
  EXPECT_EQ(SkipFlags & (kSkipFlagStopPending | kSkipFlagAutoStopPending), 0);
  EXPECT_NE(SkipFlags & kSkipFlagActive, 0);  // not the cancel step's other effects
  GblSelSet(7, 0, 1);
  EXPECT_EQ(FindChoiceRecord(7), -1);
  EXPECT_EQ(g_writes, 0);
  // A page with a record still gets its choices.
  History({1199});
  Operands().Int(4).Run(RunISelSet);
  EXPECT_EQ(Record(1199).choiceBits, 0x11u);
  EXPECT_EQ(g_writes, 1);

  // With no history there is no entry to read or write.
  g_writes = 0;
  History({});
  SkipFlags |= kSkipFlagStopPending;
  Operands().Int(3).Run(RunISelSet);
  EXPECT_EQ(SkipFlags & kSkipFlagStopPending, 0);
  EXPECT_EQ(g_writes, 0);
  PageWord = 1000;
  EXPECT_EQ(PaletteAfterSelStart(0, kPaletteNormal), kPaletteNormal);
  // The choice number is taken mod 32 for its bit.
  History({1000});
  Operands().Int(33).Run(RunISelSet);
  EXPECT_EQ(Record(1000).choiceBits, 0x3u);
}

TEST_F(Choices, TheChoicePointEndsPendingStopsAndSkippingWhereAsked) {
  struct Case {
    int32_t before, after;
  } cases[] = {
      {kSkipFlagActive | kSkipFlagAutoActive, kSkipFlagActive | kSkipFlagAutoActive},
      {kSkipFlagStopAtChoices | kSkipFlagRequest | kSkipFlagActive | kSkipFlagAutoRequest | kSkipFlagAutoActive,
       kSkipFlagStopAtChoices},
      {kSkipFlagStopPending | kSkipFlagActive | kSkipFlagRequest, 0},
  };
  for (const Case& c : cases) {
    SkipFlags = c.before;
    Operands().Ints({1, 2}).Run(RunISelect);
    EXPECT_EQ(SkipFlags, c.after) << std::hex << c.before;
  }
}

}  // namespace
