// The backlog's controls: layout, showing and hiding, and the interaction
// step over test-made Chrs and cells, with the status word and registers
// it leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "game_folder.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/audio.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "script/chr_scripts.h"
#include "script/registers.h"
#include "sound/sound.h"
#include "sound/sound_commands.h"
#include "sound/voice_chr.h"
#include "support/operands.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"
#include "text/text_view.h"

namespace {

constexpr int32_t kStatus = 200;  // the status word's register
constexpr int32_t kSheet = 50;    // the controls' pictures and the tracks
constexpr uint32_t kDecide = 0x10, kCancel = 0x20, kUp = 0x4, kPageDown = 0x80000000u;
// Cells of the sheet: the thumb's track, the range bar's track, then five
// states for each button from its base cell.
constexpr CellRect kThumbTrack{50, 100, 16, 200, 0, 0};
constexpr CellRect kRangeTrack{70, 100, 8, 200, 0, 0};
constexpr int32_t kCloseBase = 2, kVoiceBase = 7, kUpBase = 12, kDownBase = 17;
constexpr int32_t kUse = kHistoryInUse | kHistoryTested;

struct Control {
  int32_t index, flags, chr, x, y, baseCell, testSurface, testCell;
};
// The Chrs stand 20 x 20 at their place; the bars on their tracks.
const Control kControls[] = {
    {kHistoryThumb, kUse | kHistoryTestPicture | kHistoryHitSource, 100, 0, 0, -1, kSheet, 0},
    {kHistoryRangeBar, kHistoryInUse, 101, 0, 0, -1, kSheet, -1},  // track cell 1 by default
    {kHistoryClose, kUse | kHistoryMarksOver | kHistoryLayoutPicture | kHistoryShowHide, 102, 300, 20, kCloseBase,
     -1, -1},
    {kHistoryVoice, kUse | kHistoryLayoutPicture, 103, 300, 50, kVoiceBase, -1, -1},
    {kHistoryUp, kUse | kHistoryMarksOver | kHistoryLayoutPicture | kHistoryShowHide, 104, 300, 80, kUpBase, -1, -1},
    {kHistoryDown, kUse | kHistoryLayoutPicture, 105, 300, 110, kDownBase, -1, -1},
};

class HistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_ += line; });
    Build();
  }
  // The sheet, the six controls' Chrs and records, the registers of a
  // backlog of ten positions at 3, and the layout.
  void Build() {
    ResetGraphicsState();
    ResetTextView();
    ResetTextDrawState();
    ResetProgressState();
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    std::memset(LogicalButtons, 0, sizeof LogicalButtons);
    std::memset(VoiceChrRecord, 0, sizeof VoiceChrRecord);
    ASSERT_EQ(DXGLcreateSurf(kSheet, 400, 300, kSurfDib), 1);
    ASSERT_EQ(DXGLcreateSurf(kSheet + 1, 400, 300, kSurfDib), 1);
    std::vector<CellRect> cells = {kThumbTrack, kRangeTrack};
    for (int i = 2; i < 24; ++i) cells.push_back(CellRect{(i % 10) * 20, 250 - (i / 10) * 20, 20, 20, 0, 0});
    cells.push_back(CellRect{0, 0, 0, 0, 0, 0});
    ASSERT_EQ(DXGLsetCellTable(kSheet, cells.data(), static_cast<int32_t>(cells.size()), 1), 1);
    Ctrl({0});
    for (const Control& c : kControls) {
      ChrRecord* chr = CreateChr(c.chr);
      chr->sourceSurface = kSheet + 1;  // the layout gives each its own picture
      chr->x = c.x;
      chr->y = c.y;
      chr->sourceWidth = chr->sourceHeight = 20;
      Ctrl({1, c.index, c.flags, c.chr, kSheet, c.baseCell, c.testSurface, c.testCell});
    }
    RegisterFile[kHistoryCountRegister] = 10;
    RegisterFile[kHistoryPositionRegister] = 3;
    RegisterFile[kHistoryFirstRegister] = 2;
    RegisterFile[kHistoryLastRegister] = 5;
    RegisterFile[kHistoryVoiceTrackRegister] = -1;
    Ctrl({15});
  }
  void TearDown() override {
    SetDebugLogSink(old_);
    ResetGraphicsState();
    ResetTextView();
    ResetProgressState();
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    std::memset(LogicalButtons, 0, sizeof LogicalButtons);
  }
  // HistoryCtrl with the status in register 200: the status it leaves.
  static uint32_t Ctrl(std::vector<int32_t> values) {
    values.insert(values.begin() + 1, kStatus);
    Operands ops;
    for (int32_t v : values) ops.Int(v);
    ops.Run(RunHistoryCtrl);
    return static_cast<uint32_t>(RegisterFile[kStatus]);
  }
  // One interaction step with the mouse at (x, y) and the step's masks.
  static uint32_t Interact(int32_t x, int32_t y, uint32_t pressed = 0, uint32_t held = 0, uint32_t repeat = 0) {
    InputLayer.CursorPosition = {x, y};
    LogicalButtons[kButtonsPressed] = pressed;
    LogicalButtons[kButtonsHeld] = held;
    LogicalButtons[kButtonsRepeat] = repeat;
    return Ctrl({64}) & 0xFFFF0000u;
  }
  static int32_t Position() { return RegisterFile[kHistoryPositionRegister]; }
  // Which of the sheet's cells the Chr shows (by its source position).
  static int32_t CellShown(int32_t chr) {
    const SurfRecord* s = GetSurf(kSheet);
    const ChrRecord* c = GetChr(chr);
    for (int32_t i = 2; i < s->cellCount; ++i)
      if (s->cellTable[i].x == c->sourceX && s->cellTable[i].y == c->sourceY) return i;
    return -1;
  }
  std::string log_;
  DebugLogSink old_;
};

TEST_F(HistoryTest, LayoutPlacesTheBarsAndTheButtonPictures) {
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[kStatus]), kHistoryLayoutChanged | kHistoryLaidOut);
  // N = 10, position 3 on a track 200 high at (50, 100): y 160, height 20.
  const ChrRecord* thumb = GetChr(100);
  EXPECT_EQ(thumb->x, 50);
  EXPECT_EQ(thumb->y, 160);
  EXPECT_EQ(thumb->sourceWidth, 16);
  EXPECT_EQ(thumb->sourceHeight, 20);
  EXPECT_EQ(thumb->anchorX, 0);
  // The range bar covers positions 2 to 5.
  const ChrRecord* range = GetChr(101);
  EXPECT_EQ(range->x, 70);
  EXPECT_EQ(range->y, 140);
  EXPECT_EQ(range->sourceHeight, 80);
  EXPECT_EQ(range->sourceWidth, 8);
  // The buttons get the sheet and their base cells.
  EXPECT_EQ(GetChr(102)->sourceSurface, kSheet);
  EXPECT_EQ(CellShown(102), kCloseBase);
  EXPECT_EQ(CellShown(105), kDownBase);
  EXPECT_EQ(GetChr(101)->sourceSurface, kSheet + 1) << "the range bar has no layout picture";

  // Shown and hidden: only the controls with bit 4.
  EXPECT_EQ(Ctrl({16}), kHistoryLayoutChanged | kHistoryShown | kHistoryLaidOut);
  EXPECT_EQ(GetChr(102)->shown, 1);
  EXPECT_EQ(GetChr(104)->shown, 1);
  EXPECT_EQ(GetChr(103)->shown, 0);
  EXPECT_EQ(Ctrl({32}), kHistoryLayoutChanged | kHistoryLaidOut);
  EXPECT_EQ(GetChr(102)->shown, 0);
  EXPECT_EQ(Ctrl({48}), kHistoryLayoutChanged);
  EXPECT_EQ(Ctrl({7}), 0u) << "another number only clears the high half";
  // 128: the replayed text's offset.
  Ctrl({128, 12, -4, 9});
  EXPECT_EQ(TextDraw.ReplayTextOffset.x, 12);
  EXPECT_EQ(TextDraw.ReplayTextOffset.y, -4);
  // 1 takes the fields given and keeps the rest; another index does nothing.
  Ctrl({1, kHistoryClose, kUse});
  EXPECT_EQ(MessageLayer.HistoryControlTable[kHistoryClose].chr, 102);
  EXPECT_EQ(MessageLayer.HistoryControlTable[kHistoryClose].flags, kUse);
  Ctrl({1, 16, 0, 0});
  EXPECT_NE(log_.find("control 16"), std::string::npos);
  // 0 clears every record and the status.
  RegisterFile[kStatus] = 3;
  EXPECT_EQ(Ctrl({0}), 0u);
  EXPECT_EQ(MessageLayer.HistoryControlTable[kHistoryThumb].chr, 0);
}

TEST_F(HistoryTest, InteractionActionsInTheirOrder) {
  VoiceChrRecord[1].voiceFlag = 40;
  SetGlobalFlag(40);
  struct Case {
    const char* what;
    std::function<void()> set;
    int32_t x, y;
    uint32_t pressed, held, repeat;
    uint32_t status;
    int32_t position;
  };
  const Case cases[] = {
      {"cancel anywhere closes", [] {}, 5, 5, kCancel, 0, 0, kHistoryCloseRequested, 3},
      {"decide on the close button closes", [] {}, 310, 30, kDecide, kDecide, kDecide, kHistoryCloseRequested, 3},
      {"the decide repeat on the up button steps up", [] {}, 310, 90, 0, kDecide, kDecide, kHistoryPositionChanged, 2},
      {"the up key steps up anywhere", [] {}, 5, 5, 0, 0, kUp, kHistoryPositionChanged, 2},
      {"page down steps down", [] {}, 5, 5, 0, 0, kPageDown, kHistoryPositionChanged, 4},
      {"at the end the down button is off", [] { RegisterFile[kHistoryPositionRegister] = 9; }, 5, 5, 0, 0,
       kPageDown, 0, 9},
      {"the close comes before a step", [] {}, 5, 5, kCancel, 0, kUp, kHistoryCloseRequested, 3},
      {"the thumb is dragged by its track", [] {}, 55, 100 + 7 * 20 + 5, kDecide, kDecide, 0,
       kHistoryPositionChanged, 7},
      {"dragging to the slot of the position reports nothing", [] {}, 55, 165, kDecide, kDecide, 0, 0, 3},
      {"the last slot at the track's foot", [] {}, 55, 299, 0, kDecide, 0, kHistoryPositionChanged, 9},
      {"no positions: no bar and no drag", [] { RegisterFile[kHistoryCountRegister] = 0; }, 55, 165, 0, kDecide, 0,
       0, 3},
      {"a click on the empty backlog replays the voice", [] {
         RegisterFile[kHistoryVoiceTrackRegister] = 0;
         RegisterFile[kHistoryVoiceChrRegister] = 1;
       }, 5, 5, kDecide, kDecide, 0, kHistoryVoiceRequested, 3},
      {"not over a control that marks the mouse", [] {
         RegisterFile[kHistoryVoiceTrackRegister] = 0;
         RegisterFile[kHistoryVoiceChrRegister] = 1;
         RegisterFile[kHistoryPositionRegister] = 0;  // the up button is off, but still under the mouse
       }, 310, 90, kDecide, kDecide, 0, 0, 0},
      {"a track outside 0 to 3 has no voice", [] {
         RegisterFile[kHistoryVoiceTrackRegister] = 4;
         RegisterFile[kHistoryVoiceChrRegister] = 1;
       }, 5, 5, kDecide, kDecide, 0, 0, 3},
      {"nor a character outside 0 to 127", [] {
         RegisterFile[kHistoryVoiceTrackRegister] = 0;
         RegisterFile[kHistoryVoiceChrRegister] = 128;
       }, 5, 5, kDecide, kDecide, 0, 0, 3},
      {"nor a character whose voice is off", [] {
         RegisterFile[kHistoryVoiceTrackRegister] = 0;
         RegisterFile[kHistoryVoiceChrRegister] = 2;
       }, 5, 5, kDecide, kDecide, 0, 0, 3},
      {"without its Chr the close button does nothing", [] { FreeChr(102); }, 5, 5, kCancel, 0, 0, 0, 3},
      {"nor a close button not in use", [] { MessageLayer.HistoryControlTable[kHistoryClose].flags = 0; }, 5, 5,
       kCancel, 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build();
    VoiceChrRecord[1].voiceFlag = 40;
    SetGlobalFlag(40);
    c.set();
    Interact(0, 0);  // the buttons' states settle
    EXPECT_EQ(Interact(c.x, c.y, c.pressed, c.held, c.repeat), c.status);
    EXPECT_EQ(Position(), c.position);
    EXPECT_EQ(RegisterFile[kStatus] & 0xFFFF, static_cast<int32_t>(kHistoryLaidOut)) << "the low half lasts";
  }
}

TEST_F(HistoryTest, ButtonPicturesFollowTheirStates) {
  // At position 0 the up button is off and shows its base cell.
  RegisterFile[kHistoryPositionRegister] = 0;
  Interact(310, 90);
  EXPECT_EQ(CellShown(104), kUpBase);
  RegisterFile[kHistoryPositionRegister] = 5;
  Interact(5, 5);
  EXPECT_EQ(CellShown(104), kUpBase + 1) << "normal";
  Interact(310, 90);
  EXPECT_EQ(CellShown(104), kUpBase + 2) << "under the mouse";
  // Holding decide on it repeats the step at the repeat mask's pulses.
  int32_t position = 5;
  for (uint32_t pulse : {kDecide, 0u, 0u, kDecide}) {
    Interact(310, 90, 0, kDecide, pulse);
    if (pulse) --position;
    EXPECT_EQ(Position(), position);
  }
  // The thumb follows the position it finds.
  Interact(5, 5);
  EXPECT_EQ(GetChr(100)->y, 100 + 3 * 20);
  RegisterFile[kHistoryPositionRegister] = 8;
  Interact(5, 5);
  EXPECT_EQ(GetChr(100)->y, 100 + 8 * 20);
  EXPECT_EQ(GetChr(100)->sourceHeight, 20) << "the test picture was shown for the test only";
  RegisterFile[kHistoryLastRegister] = 9;
  Interact(5, 5);
  EXPECT_EQ(GetChr(101)->sourceHeight, 160) << "the range bar follows its registers";
}

TEST_F(HistoryTest, APixelTestedButtonWithAHitMap) {
  // A hit map: black but a white square at (5, 5)-(15, 15) of a 20 x 20
  // picture; the button's own picture is opaque everywhere.
  ASSERT_EQ(DXGLcreateSurf(60, 20, 20, kSurfDib), 1);
  const CellRect map[2] = {{0, 0, 20, 20, 0, 0}, {0, 0, 0, 0, 0, 0}};
  ASSERT_EQ(DXGLsetCellTable(60, map, 2, 1), 1);
  DXGLfillRect(60, nullptr, 0xFF000000);
  const GfxRect square{5, 5, 15, 15};
  DXGLfillRect(60, &square, 0xFFFFFFFF);
  ChrRecord* close = GetChr(102);
  close->shown = 1;
  const uint32_t key = close->colourKey;
  Ctrl({1, kHistoryClose, kUse | kHistoryHitPixel | kHistoryTestPicture, 102, kSheet, kCloseBase, 60, 0});
  EXPECT_EQ(Interact(302, 22, kDecide), 0u) << "black in the map: not the button";
  EXPECT_EQ(Interact(310, 30, kDecide), kHistoryCloseRequested);
  EXPECT_EQ(close->sourceSurface, kSheet) << "the record comes back after the test";
  EXPECT_EQ(close->colourKey, key);
}

TEST_F(HistoryTest, TheVoiceButtonShowsAPlayingVoice) {
  text_test::GameFolder folder;
  folder.Write("Sound/01_00003.WAV", text_test::VoiceWav(4410));  // 0.1 s
  ASSERT_TRUE(text_test::StartVoices());
  RegisterFile[kHistoryVoiceTrackRegister] = 0;
  RegisterFile[kHistoryVoiceChrRegister] = 1;
  Interact(5, 5);
  EXPECT_EQ(CellShown(103), kVoiceBase + 1) << "a voice to play";
  ASSERT_NE(PlaySoundFile("01_00003", 8, -1, -1, 100, 100), 0);
  Interact(5, 5);
  EXPECT_EQ(CellShown(103), kVoiceBase + 3) << "on while it plays";
  AdvanceSoundOutput(400);
  Interact(5, 5);
  EXPECT_EQ(CellShown(103), kVoiceBase + 1) << "back when it has stopped";
  RegisterFile[kHistoryVoiceTrackRegister] = -1;
  Interact(5, 5);
  EXPECT_EQ(CellShown(103), kVoiceBase) << "off without a voice";
  ResetSound();
}

}  // namespace
