// The settings and system dialog commands: MsgBox's styles, answers and
// texts, GameEnd, CfgCtrl's pages and system settings, the volume curve,
// the user settings, and the cursor drop CurCtrl 257 shares with MouseReset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/frame_clock.h"
#include "graphics/graphics_state.h"
#include "platform/cursor.h"
#include "platform/dialogs.h"
#include "progress/page_state.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "script/operands.h"
#include "script/registers.h"
#include "shell/cursor.h"
#include "shell/key_commands.h"
#include "shell/main_loop.h"
#include "shell/main_window.h"
#include "shell/settings.h"
#include "shell/settings_commands.h"
#include "shell/shell_fixture.h"
#include "shell/shell_state.h"
#include "sound/sound_state.h"
#include "sound/voice_chr.h"
#include "support/operands.h"
#include "text/fonts.h"
#include "text/message_state.h"

namespace {

// Packs bytes into the registers from `first` (no terminator added).
void PackBytes(int first, const std::string& bytes) {
  // Clears 2048 bytes or up to the end of the file, whichever is less, so the rest of an earlier
  // text cannot follow a shorter one. The copy below has no bound of its own: the bytes must fit
  // before the end of RegisterFile.
  std::memset(RegisterFile + first, 0, (kRegisterCount - first) * 4 < 2048 ? (kRegisterCount - first) * 4 : 2048);
  std::memcpy(reinterpret_cast<char*>(RegisterFile + first), bytes.data(), bytes.size());
}

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    // With scripted boxes the commands take queued answers instead of waiting for a user. Taking
    // the shown boxes empties the record, so OnlyBox counts from zero.
    PlatformScriptMessageBoxes(true);
    PlatformTakeShownMessageBoxes();
  }
  void TearDown() override { PlatformTakeShownMessageBoxes(); }

  // Takes the record, so the next call sees only boxes shown since. EXPECT_EQ is used because
  // ASSERT_EQ cannot stand in a function that returns a value; with no box shown, an empty one
  // comes back.
  static ShownMessageBox OnlyBox() {
    std::vector<ShownMessageBox> shown = PlatformTakeShownMessageBoxes();
    EXPECT_EQ(shown.size(), 1u);
    return shown.empty() ? ShownMessageBox{} : shown[0];
  }
};

TEST_F(SettingsTest, MsgBoxStylesAnswersAndDefaults) {
  struct Style {
    int32_t style;
    uint32_t box;
    int32_t unanswered;  // the result when no answer is queued: the default button's
  };
  // The style has three fields: in the first row 3 is the icon, 0x300 the buttons and 0x10000 the
  // default. That makes a Yes/No box with a warning whose default is the second button, No, hence
  // 0x4000000. The last row has values outside the known ones in each field and falls back to a
  // plain OK box.
  const Style styles[] = {
      {3 | 0x300 | 0x10000, kBoxYesNo | kBoxIconWarning | kBoxDefaultSecond, 0x4000000},
      {1, kBoxOk | kBoxIconInfo, 0x1000000},
      {2 | 0x200, kBoxOkCancel | kBoxIconInfo, 0x1000000},
      {0x400 | 0x20000, kBoxYesNoCancel | kBoxDefaultThird, 0x2000000},
      {0x300 | 0x20000, kBoxYesNo | kBoxDefaultThird, 0x3000000},  // no third button: the first
      {5 | 0x900 | 0x30000, kBoxOk, 0x1000000},
  };
  PackBytes(100, std::string("hi\0", 3));
  for (const Style& s : styles) {
    Operands().Ints({s.style, 100, 200}).Run(RunMsgBox);
    const ShownMessageBox box = OnlyBox();
    EXPECT_EQ(box.style, s.box) << std::hex << s.style;
    EXPECT_EQ(box.text, "hi");
    EXPECT_EQ(GetRegister(200), s.unanswered) << std::hex << s.style;
  }
  // The result follows the answer, not the buttons shown: 0x400 is a Yes/No/Cancel box, yet OK
  // still gives 0x1000000. Retry has no code of its own and gives 0.
  const struct {
    int answer;
    int32_t result;
  } answers[] = {{kAnswerOk, 0x1000000}, {kAnswerCancel, 0x2000000}, {kAnswerYes, 0x3000000},
                 {kAnswerNo, 0x4000000}, {kAnswerRetry, 0}};
  for (const auto& a : answers) {
    PlatformQueueMessageBoxAnswer(a.answer);
    Operands().Ints({0x400, 100, 200}).Run(RunMsgBox);
    EXPECT_EQ(GetRegister(200), a.result) << a.answer;
  }
  PlatformTakeShownMessageBoxes();
}

TEST_F(SettingsTest, MsgBoxTextsAreConvertedAndBounded) {
  const std::string a1100(1100, 'a');
  // The leading single byte makes 1 + 511 x 2 = 1023 bytes end exactly on a character; without it
  // the limit would split one.
  std::string hiragana = "a";
  for (int i = 0; i < 600; ++i) hiragana += "\x82\xA0";
  struct Case {
    const char* what;
    std::string packed;
    std::string shown;
  };
  const Case cases[] = {
      {"two backslashes are one, one before x goes", std::string("A\\\\B\\xC\0", 8), "A\\BxC"},
      {"backslash n and N are line breaks", std::string("a\\nb\\Nc\0", 8), "a\nb\nc"},
      {"a trail byte 0x5C is no backslash", std::string("\x95\x5C" "n\0", 4), "\x95\x5Cn"},
      {"a backslash keeps the whole character after it", std::string("\\\x82\xA0\0", 4), "\x82\xA0"},
      {"a final backslash is dropped", std::string("ab\\\0", 4), "ab"},
      {"a lead byte before the NUL is dropped", std::string("ab\x95\0", 4), "ab"},
      {"1100 bytes are cut to 1023", a1100 + std::string(1, '\0'), std::string(1023, 'a')},
      {"the cut falls on a character", hiragana + std::string(1, '\0'), hiragana.substr(0, 1023)},
  };
  for (const Case& c : cases) {
    PackBytes(100, c.packed);
    // The long texts run over register 200, 400 bytes after register 100, where the result goes.
    // They still show in full, so the text is read out before the result is written.
    Operands().Ints({0, 100, 200}).Run(RunMsgBox);
    EXPECT_EQ(OnlyBox().text, c.shown) << c.what;
  }
  // A text at the end of the register file without a NUL stops there.
  PackBytes(4999, "wxyz");
  Operands().Ints({0, 4999, 200}).Run(RunMsgBox);
  EXPECT_EQ(OnlyBox().text, "wxyz");
  Operands().Ints({0, 5000, 200}).Run(RunMsgBox);
  EXPECT_EQ(OnlyBox().text, "");
}

TEST_F(SettingsTest, GameEndAsksAndQuitsOrGoesOn) {
  PlatformUseManualClock(true);
  PlatformSetClock(50000);
  // Puts the last frame 49 seconds behind the clock. If RunGameEnd left it there, the turn at
  // 50016 would find 49016 ms due and run as many steps as the cap allows.
  LastFrameTime = 1000;
  PlatformQueueMessageBoxAnswer(kAnswerCancel);
  VmStatus = 0;
  Operands().Int(1).Run(RunGameEnd);
  const ShownMessageBox box = OnlyBox();
  EXPECT_EQ(box.style, kBoxOkCancel | kBoxIconWarning);
  EXPECT_EQ(box.text, "\x83\x51\x81\x5b\x83\x80\x82\xf0\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\n"
                      "\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48\n");
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 0);
  EXPECT_EQ(VmStatus, 0u) << "the script goes on";
  // The time the box stood open is not made up: the next turn runs one step.
  EXPECT_EQ(LastFrameTime, 50000);
  EXPECT_EQ(PaceTurn(50016).steps, 1);

  PlatformQueueMessageBoxAnswer(kAnswerOk);
  Operands().Int(1).Run(RunGameEnd);
  EXPECT_EQ(OnlyBox().answer, kAnswerOk);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
  // Repeat and yield together hold the script at this command, so it does not go past GameEnd
  // while the quit is pending.
  EXPECT_EQ(VmStatus, kVmRepeat | kVmYield);
  // Asked again while quitting: no box, it waits.
  VmStatus = 0;
  Operands().Int(1).Run(RunGameEnd);
  EXPECT_TRUE(PlatformTakeShownMessageBoxes().empty());
  EXPECT_EQ(VmStatus, kVmRepeat | kVmYield);
  // 0 quits without a box.
  SetRegister(kQuitRequestRegister, 0);
  // The request register was cleared first, so the 1 below comes from this call and not from the
  // OK answered earlier.
  Operands().Int(0).Run(RunGameEnd);
  EXPECT_TRUE(PlatformTakeShownMessageBoxes().empty());
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
  PlatformUseManualClock(false);
}

TEST_F(SettingsTest, TheVolumeCurveFromItsFormula) {
  // The entries are 1000 x log2(n / 100) to the nearest integer: 50 gives -1000 and 25 gives
  // -2000. Level 0 has no logarithm and is set to the floor of -10000.
  const int32_t kCurve[kVolumeLevels] = {
      -10000, -6644, -5644, -5059, -4644, -4322, -4059, -3837, -3644, -3474, -3322, -3184, -3059, -2943, -2837,
      -2737,  -2644, -2556, -2474, -2396, -2322, -2252, -2184, -2120, -2059, -2000, -1943, -1889, -1837, -1786,
      -1737,  -1690, -1644, -1599, -1556, -1515, -1474, -1434, -1396, -1358, -1322, -1286, -1252, -1218, -1184,
      -1152,  -1120, -1089, -1059, -1029, -1000, -971,  -943,  -916,  -889,  -862,  -837,  -811,  -786,  -761,
      -737,   -713,  -690,  -667,  -644,  -621,  -599,  -578,  -556,  -535,  -515,  -494,  -474,  -454,  -434,
      -415,   -396,  -377,  -358,  -340,  -322,  -304,  -286,  -269,  -252,  -234,  -218,  -201,  -184,  -168,
      -152,   -136,  -120,  -105,  -89,   -74,   -59,   -44,   -29,   -14,   0,
  };
  for (int n = 0; n < kVolumeLevels; ++n) EXPECT_EQ(VolumeCurve(n), kCurve[n]) << n;
}

TEST_F(SettingsTest, CfgCtrlPagesAndSystemSettings) {
  // The pages: out of range does nothing.
  const ConfigPage before = ConfigPages[0];
  Operands().Ints({1, 4, 9, 9}).Run(RunCfgCtrl);
  Operands().Ints({1, -1, 9, 9}).Run(RunCfgCtrl);
  EXPECT_EQ(std::memcmp(&before, &ConfigPages[0], sizeof before), 0);
  Operands().Ints({1, 2, 10, 20, 30}).Run(RunCfgCtrl);
  EXPECT_EQ(ConfigPages[2].firstIntegers[2], 30);
  EXPECT_EQ(ConfigPages[2].firstIntegers[3], 0);
  Operands().Ints({3, 3, 7}).Run(RunCfgCtrl);
  EXPECT_EQ(ConfigPages[3].secondIntegers[0], 7);
  SetRegister(300, -5);
  struct Read {
    int32_t sub, reg, page, index, want;
  };
  // The rows share register 300 and build on each other: the first two write 30 and 7, and the
  // last three are refused (page 4, index 16, target register 5000), so the 7 stays. The -5 set
  // above shows that the first read really writes.
  const Read reads[] = {
      {17, 300, 2, 2, 30}, {19, 300, 3, 0, 7}, {17, 300, 4, 0, 7}, {17, 300, 2, 16, 7}, {17, 5000, 2, 2, 7},
  };
  for (const Read& r : reads) {
    Operands().Ints({r.sub, r.reg, r.page, r.index}).Run(RunCfgCtrl);
    EXPECT_EQ(GetRegister(300), r.want) << r.sub << " " << r.page << " " << r.index;
  }
  // Strings are cut to 255 bytes on a character; 18 packs within the file.
  std::string long300 = "a";
  for (int i = 0; i < 150; ++i) long300 += "\x82\xA0";
  Operands().Int(2).Int(1).Str("first").Str(long300).Run(RunCfgCtrl);
  EXPECT_STREQ(ConfigPages[1].strings[0], "first");
  EXPECT_EQ(std::string(ConfigPages[1].strings[1]), long300.substr(0, 255));
  EXPECT_STREQ(ConfigPages[1].strings[2], "");
  // Registers 4990 to 4999 hold 40 bytes, one of them for the NUL, so 39 remain: 1 + 19 x 2, which
  // again ends on a whole character.
  Operands().Ints({18, 4990, 1, 1}).Run(RunCfgCtrl);
  char back[64];
  ReadPackedString(4990, back, sizeof back);
  EXPECT_EQ(std::string(back), long300.substr(0, 39));
  EXPECT_EQ(reinterpret_cast<const char*>(RegisterFile)[sizeof RegisterFile - 1], 0);

  // 0xFE00: the set that gives each of sets 0 to 2 their first face.
  for (auto& set : Fonts.ChosenFaceTable)
    for (int32_t& face : set) face = -1;
  for (auto& set : Fonts.FallbackChoiceTable)
    for (int32_t& k : set) k = -1;
  Fonts.ChosenFaceTable[0][4] = 2;                     // its own face
  Fonts.ChosenFaceTable[1][3] = 5;                     // through its fallback list, position 1
  Fonts.FallbackChoiceTable[1][3] = 1;
  Fonts.FontSet[1].fallbacks[1] = 7;
  Fonts.DefaultFontBase = 3;
  Operands().Ints({0xFE00, 300, 16}).Run(RunCfgCtrl);
  // One byte for each set, from the lowest: set 0 uses its own face and gives 0, set 1 goes
  // through fallbacks[1] and gives 7, set 2 has none and gives 0xFF. The top byte is
  // DefaultFontBase.
  EXPECT_EQ(GetRegister(300), 0x03FF0700);
  SetRegister(301, 0);
  Operands().Ints({0xFE00, 301, 15}).Run(RunCfgCtrl);
  EXPECT_EQ(GetRegister(301), 0);

  // 0xFF00.
  const struct {
    // 0 to 3 give caps of 1, 4, 8 and 16 steps, the limit PaceTurn puts on one turn; -1 and 255
    // act like 0.
    int32_t n, frames;
  } catchUp[] = {{1, 4}, {3, 16}, {0, 1}, {-1, 1}, {255, 1}, {2, 8}, {7, 8}};
  for (const auto& c : catchUp) {
    Operands().Ints({0xFF00, 1, c.n}).Run(RunCfgCtrl);
    EXPECT_EQ(MaxCatchUpFrames, c.frames) << c.n;
  }
  const struct {
    // The register keeps the level as given, even -1 or 101, while the master volume is held
    // between 0 and 100. The expected masters fit (10000 + VolumeCurve(level)) / 100 rounded down:
    // level 10 gives 6678 / 100 = 66.
    int32_t item, level, reg, master;
  } levels[] = {{32, 100, 1, 100}, {32, 50, 1, 90}, {33, 10, 2, 66}, {34, 1, 3, 33},
                {34, -1, 3, 0},    {33, 101, 2, 100}, {32, 0, 1, 0}};
  for (const auto& l : levels) {
    Operands().Ints({0xFF00, l.item, l.level}).Run(RunCfgCtrl);
    EXPECT_EQ(GetRegister(l.reg), l.level);
    const int side = l.item == 32 ? 4 : l.item == 33 ? 2 : 0;  // left of BGM, SE, voice
    EXPECT_EQ(MasterVolume[side], l.master) << l.item << " " << l.level;
    EXPECT_EQ(MasterVolume[side + 1], l.master);
  }
  Operands().Ints({0xFF00, 16, 4}).Run(RunCfgCtrl);
  EXPECT_EQ(TextSizeSetting, 4);
  Operands().Ints({0xFF00, 17, 0}).Run(RunCfgCtrl);
  EXPECT_EQ(SmoothTextSetting, 1) << "0 turns smooth text off";
  Operands().Ints({0xFF00, 17, 1}).Run(RunCfgCtrl);
  EXPECT_EQ(SmoothTextSetting, 0);
  // One item sets both the register and the live setting, and 0x10000 would become 0 if either
  // were cut to 16 bits.
  Operands().Ints({0xFF00, 48, 0x10000}).Run(RunCfgCtrl);
  EXPECT_EQ(GetRegister(kMemorySaveRegister), 0x10000);
  EXPECT_EQ(PageHookSetting, 0x10000);
  Operands().Ints({0xFF00, 64, 5}).Run(RunCfgCtrl);
  EXPECT_EQ(PageBreakInterval, 5);
  // Item 18: registers 15 to 22, then the user settings from them.
  SkipFlags = 0;
  // Two groups of four values: each starts with a text speed and an automatic wait, and the other
  // two of each feed VoiceWaitOptions and SkipFlags.
  Operands().Ints({0xFF00, 18, 30, 2000, 1, 1, 10, 1500, 0, 1}).Run(RunCfgCtrl);
  const int32_t given[8] = {30, 2000, 1, 1, 10, 1500, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(GetRegister(15 + i), given[i]);
  EXPECT_EQ(TextSpeedTable[0], 30);
  EXPECT_EQ(TextSpeedTable[1], 10);
  EXPECT_EQ(AutoWaitTime[0], 2000);
  EXPECT_EQ(AutoWaitTime[1], 1500);
  EXPECT_EQ(VoiceWaitOptions, 1);
  EXPECT_EQ(SkipFlags, kSkipFlagStopAtUnread | kSkipFlagStopAtChoices);
  // A register left out (negative) leaves its setting.
  SetRegister(40, 77);
  SetRegister(41, 0);
  // These are register numbers, not values. The fourth and seventh, holding 0 and 77, together
  // clear the stop at unread text and raise VoiceWaitOptions from 1 to 3.
  const int32_t some[8] = {40, -1, -1, 41, -1, -1, 40, -1};
  EXPECT_EQ(ExchangeUserSettings(some), 0);
  EXPECT_EQ(TextSpeedTable[0], 77);
  EXPECT_EQ(TextSpeedTable[1], 10);
  EXPECT_EQ(AutoWaitTime[0], 2000);
  EXPECT_EQ(SkipFlags, kSkipFlagStopAtChoices);
  EXPECT_EQ(VoiceWaitOptions, 3);
}

// The display mode goes to full screen and back; another mode switches
// nothing and a window never passes for full screen.
class SettingsDisplayTest : public EngineUpTest {};

TEST_F(SettingsDisplayTest, CfgCtrlDisplayModes) {
  // Mode 2 is tried from a window and later from full screen, so keeping the current mode can be
  // told from falling back to a fixed one.
  Operands().Ints({0xFF00, 0, 2}).Run(RunCfgCtrl);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_FALSE(PlatformIsFullScreen());
  Operands().Ints({0xFF00, 0, 1}).Run(RunCfgCtrl);
  EXPECT_EQ(FullScreen, 1);
  Operands().Ints({0xFF00, 0, 2}).Run(RunCfgCtrl);
  EXPECT_EQ(FullScreen, 1);
  PlatformEvent e;
  while (PlatformTakeWindowEvent(&e)) MainWindowProc(e);
  Operands().Ints({0xFF00, 0, 0}).Run(RunCfgCtrl);
  EXPECT_EQ(FullScreen, 0);
  EXPECT_FALSE(PlatformIsFullScreen());
}

TEST_F(SettingsDisplayTest, CurCtrl257DropsTheSystemCursorAsMouseResetDoes) {
  struct Seen {
    int32_t handle, mode, force, shapeSet, shapeVisible;
    std::string name;
    int32_t shown;
  };
  // Runs one handler from a freshly built state: a loaded cursor, then two mouse commands. The
  // first handler drops the cursor, so without the rebuild the second would have nothing to drop.
  // The result is a snapshot, because both runs change the same globals.
  auto after = [](RunHandler handler, bool picture) {
    LoadCursorFile("_arrow_");
    Operands().Int(1).Run(RunMouse);
    Operands().Int(kMouseForceOn).Run(RunMouse);
    if (picture) {
      Operands().Int(0).Int(257).Str("none.png").Run(handler);
    } else {
      Operands().Run(handler);
    }
    return Seen{CursorHandle,         CursorMode,         CursorForceOn, Shell.cursor.shapeSet,
                Shell.cursor.shapeVisible, CursorFileName, PlatformCursorShown().handle};
  };
  const Seen reset = after(RunMouseReset, false);
  const Seen cur = after(RunCurCtrl, true);
  EXPECT_EQ(reset.handle, 0);
  EXPECT_EQ(reset.mode, 0);
  EXPECT_EQ(reset.force, 0);
  EXPECT_EQ(reset.name, "");
  EXPECT_EQ(reset.shown, 0);
  // MouseReset was held to fixed values above; CurCtrl only has to match it. The matching empty
  // name also means that none.png, passed to CurCtrl, is not kept as the cursor's file name.
  EXPECT_EQ(cur.handle, reset.handle);
  EXPECT_EQ(cur.mode, reset.mode);
  EXPECT_EQ(cur.force, reset.force);
  EXPECT_EQ(cur.shapeSet, reset.shapeSet);
  EXPECT_EQ(cur.shapeVisible, reset.shapeVisible);
  EXPECT_EQ(cur.name, reset.name);
  EXPECT_EQ(cur.shown, reset.shown);
}

}  // namespace
