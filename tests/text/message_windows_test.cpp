// Message windows: the stored blocks, message blocks and TSet, the
// prologue's end of key-held modes, and the typewriter on a manual clock
// (each call of a handler is one logic step, as the VM repeats it).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "message_test_fixture.h"
#include "script/chr_scripts.h"
#include "script/reg_commands.h"
#include "text/fonts.h"

namespace {

using message_test::kKey;
using message_test::kWindowId;
using message_test::MessageTest;
using message_test::Ops;
using message_test::Call;
using message_test::Step;
using message_test::Waits;

// ---- stored blocks ----

// A table whose every byte says where it is (ruby marks and cursor kinds
// kept valid), so a field read into a wrong place shows.
void FillPatternTable() {
  // The order in this loop matters: the byte fill covers the whole record, so the ruby mark and
  // the cursor kind have to be set after it. Left with pattern bytes, those two fields could hold
  // values that ReadMessageWindowState refuses, and the round trip would stop there.
  for (int i = 0; i < kMessageWindowCount; ++i) {
    MessageWindow& w = MessageWindowTable[i];
    uint8_t* bytes = reinterpret_cast<uint8_t*>(&w);
    // The value is i * 7 + b * 13 + 1 modulo 256, so window 0 starts 1, 14, 27 and window 1 starts
    // 8, 21, 34. As 13 is odd, a value comes back within a window after 256 bytes and no sooner.
    for (size_t b = 0; b < sizeof w; ++b) bytes[b] = static_cast<uint8_t>(i * 7 + b * 13 + 1);
    // The bytes behind the NUL are not zero, so a copy that stops at the end of the string would
    // lose them and fail the byte comparison.
    std::memcpy(w.rubyMark, "\x82\xa0\0\x55\x66\x77\x88\x99", kRubyMarkSize);
    w.cursorKind = i % 16;
  }
  // Entry 0 becomes {1000, -1}, which puts a negative number in the stored block as well as a
  // two-byte one.
  for (int i = 0; i < kHideListSize; ++i) HideList[i] = HideEntry{1000 + i, i - 1};
  HideCount = 17;
  HideRequest = 2;
  ShowRequest = 1;
  MessageHideState = 1;
  CursorHideWord = 0x808000;
  NamePlateStyle[0] = NamePlateStyleRecord{1, -2, 3, -4, 5, -6};
}

// The test needs both of its halves. Writing, reading and writing again finds a field that is lost
// on the way, but a writer and a reader that agree on a wrong place would pass that, so some
// fields are first checked at fixed offsets.
TEST_F(MessageTest, StoredBlocksRoundTripByteForByte) {
  FillPatternTable();
  std::vector<uint8_t> windows(kMessageWindowStateSize), hide(kHideStateSize), plates(kNamePlateStateSize);
  WriteMessageWindowState(windows.data());
  WriteHideState(hide.data());
  WriteNamePlateState(plates.data());
  // Little-endian fields at their stored places.
  EXPECT_EQ(std::memcmp(windows.data(), &MessageWindowTable[0], kMessageWindowSize), 0);
  // Record 5 instead of record 0 tests the step between records too: its cursor kind is 5 % 16 =
  // 5, a value that its neighbours do not have.
  const uint8_t* w5 = windows.data() + 5 * kMessageWindowSize;
  EXPECT_EQ(w5[0x244], 5);  // cursorKind
  EXPECT_EQ(std::memcmp(w5 + 0x110, "\x82\xa0\0", 3), 0);
  // The count lies behind the list, at 256 bytes or 32 entries of two 4-byte words. Its 17 is
  // stored with the low byte first.
  const uint8_t count[4] = {17, 0, 0, 0};
  EXPECT_EQ(std::memcmp(hide.data() + 256, count, 4), 0);
  // 0xE8 + 0x03 * 256 = 232 + 768 = 1000, then -1 as four bytes of 0xFF.
  const uint8_t firstEntry[8] = {0xE8, 0x03, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // {1000, -1}
  EXPECT_EQ(std::memcmp(hide.data(), firstEntry, 8), 0);
  const uint8_t plate1[24] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 28, 0, 0, 0, 40, 0, 0, 0};
  EXPECT_EQ(std::memcmp(plates.data() + 24, plate1, 24), 0);  // record 1 as it starts

  // The vectors serve twice, as the source of the read and then as the target of the second write,
  // so the first result has to be set aside here.
  const std::vector<uint8_t> w0 = windows, h0 = hide, p0 = plates;
  // Without this reset the tables would still hold the pattern, and a reader that takes nothing
  // would pass.
  ResetTextView();
  ASSERT_EQ(ReadMessageWindowState(windows.data(), windows.size()), 1);
  ASSERT_EQ(ReadHideState(hide.data(), hide.size()), 1);
  ASSERT_EQ(ReadNamePlateState(plates.data(), plates.size()), 1);
  WriteMessageWindowState(windows.data());
  WriteHideState(hide.data());
  WriteNamePlateState(plates.data());
  EXPECT_EQ(windows, w0);
  EXPECT_EQ(hide, h0);
  EXPECT_EQ(plates, p0);
  EXPECT_EQ(CursorHideWord, 0x808000);
}

// The reader has to check the whole block before it copies anything. Each case damages a single
// field well behind record 0, so a reader that copied record by record would already have filled
// entry 0 when it met the bad value.
TEST_F(MessageTest, BadBlocksAreRefusedWhole) {
  FillPatternTable();
  std::vector<uint8_t> good(kMessageWindowStateSize);
  WriteMessageWindowState(good.data());
  std::vector<uint8_t> hide(kHideStateSize);
  WriteHideState(hide.data());
  ResetTextView();
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"a ruby mark of window 31 without its NUL", 31 * kMessageWindowSize + 0x110, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"cursor kind 16", 3 * kMessageWindowSize + 0x244, {16, 0, 0, 0}},
      {"cursor kind -1", 3 * kMessageWindowSize + 0x244, {0xFF, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    // A new copy of the good block for each case keeps the damage of one case out of the next.
    std::vector<uint8_t> bad = good;
    std::memcpy(bad.data() + c.at, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(CheckMessageWindowState(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(ReadMessageWindowState(bad.data(), bad.size()), 0) << c.what;
    EXPECT_EQ(MessageWindowTable[0].windowId, 0) << c.what << ": nothing taken";
  }
  EXPECT_EQ(ReadMessageWindowState(good.data(), good.size() - 1), 0);
  std::vector<uint8_t> badHide = hide;
  // The other three bytes of the stored 17 are zero, so this one byte makes the count 33, one more
  // than the list holds.
  badHide[256] = 33;
  EXPECT_EQ(ReadHideState(badHide.data(), badHide.size()), 0);
  EXPECT_EQ(HideCount, 0);
  // Two plate records of 24 bytes make 48, so 47 is one byte short. The size alone has to refuse
  // it, which is why the bytes of another block will do here.
  EXPECT_EQ(ReadNamePlateState(hide.data(), 47), 0);
  // The undamaged block still passes, so the refusals above come from the changed bytes and sizes
  // and not from the pattern.
  EXPECT_EQ(CheckMessageWindowState(good.data(), good.size()), 1);
}

// ---- message blocks and TSet ----

TEST_F(MessageTest, BlockOpenFindsItsWindowAndTheSpeed) {
  Call(RunTSet, {9, 0, 0, 0, 0, 1, 0, 0});
  Call(RunTSet, {11, 0, 0, 0, 0, 1, 0, 0});
  // The two speeds differ so that the result tells which one was taken: entry 0 for an unread
  // page, entry 1 for a read one.
  TextSpeedTable[0] = 30;
  TextSpeedTable[1] = 50;
  Progress.CurrentPageRead = 1;
  // Both marks are set by hand beforehand, so finding them zero after "{" shows that the block's
  // start clears them.
  MessageWindowTable[2].advanceSeen = 1;
  MessageWindowTable[2].instantText = 1;
  Call(RunBlockOpen, {11});
  EXPECT_EQ(context_->windowIndex, 2);
  EXPECT_EQ(CurrentMessageWindow.window, &MessageWindowTable[2]);
  EXPECT_EQ(CurrentMessageWindow.windowId, 11);
  EXPECT_EQ(MessageWindowTable[2].textSpeed, 50);
  EXPECT_EQ(MessageWindowTable[2].advanceSeen, 0);
  EXPECT_EQ(MessageWindowTable[2].instantText, 0);
  Progress.CurrentPageRead = 0;
  Call(RunBlockOpen, {99});  // no such window: entry 0
  EXPECT_EQ(context_->windowIndex, 0);
  EXPECT_EQ(W().textSpeed, 30);
  // "}" keeps the index: commands after the block work on its window.
  Call(RunBlockOpen, {9});
  Call(RunBlockClose);
  EXPECT_EQ(CurrentMessageWindow.window, nullptr);
  EXPECT_EQ(CurrentMessageWindow.windowId, 0);
  EXPECT_EQ(context_->windowIndex, 1);
  Call(RunEscW);
  EXPECT_EQ(MessageWindowTable[1].instantText, 1);
  // During a replay in this context "{" takes the replay's window, and the
  // prologue leaves the modes and offsets alone.
  SkipFlags |= kSkipFlagReplay | kSkipFlagStopPending;
  ReplayContext = context_;
  ReplayWindowId = 11;
  TextDraw.NamePlateOffset = TextOffset{3, 4};
  // The operand names window 7, which is entry 0, and the index was 1 before the call. Index 2 can
  // therefore come from ReplayWindowId 11 alone.
  Call(RunBlockOpen, {kWindowId});
  EXPECT_EQ(context_->windowIndex, 2);
  EXPECT_NE(SkipFlags & kSkipFlagStopPending, 0);
  EXPECT_EQ(TextDraw.NamePlateOffset.x, 3);
}

// Window 7 of the fixture holds entry 0, so the new id 20 takes entry 1. The same command then
// updates that entry in place, meets a full table, and is skipped in a replay.
TEST_F(MessageTest, TSetTable) {
  Fonts.DefaultFontBase = 9;
  // A fresh window: font -4 is 12 from base 9; sizes 0 take FontDefaults[12].
  Call(RunTSet, {20, -4, 5, 6, 40, 3, 99, static_cast<int32_t>(0x80000001u)});
  MessageWindow& w = MessageWindowTable[1];
  EXPECT_EQ(w.windowId, 20);
  EXPECT_EQ(w.font.fontNumber, 12);
  EXPECT_EQ(w.font.width, FontDefaults[12].pitch);
  EXPECT_EQ(w.font.height, FontDefaults[12].size);
  EXPECT_EQ(w.font.advance, FontDefaults[12].pitch);
  EXPECT_EQ(w.font.lineHeight, FontDefaults[12].size);
  // The current font holds the resolved number 12, but the default keeps the -4 as it was given.
  EXPECT_EQ(w.defaultFont.fontNumber, -4);
  EXPECT_EQ(w.tsetA, 5);
  EXPECT_EQ(w.tsetB, 6);
  EXPECT_EQ(w.choiceHeight, 40);
  EXPECT_EQ(w.windowFlags, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(w.style.colour, 3);
  EXPECT_EQ(w.style.backgroundColour, -1);
  EXPECT_EQ(w.defaultStyle.colour4, -1);
  // An existing id: the pen, origin, face layouts and defaults' sizes stay.
  w.penX = 50;
  w.originX = 4;
  w.faceLayout.faceX[1] = 3;
  // This differs from the font table's own width. The next TSet gives no size, so the 14 it ends
  // with must come from the window's defaults and not from FontDefaults.
  w.defaultFont.width = 14;
  Call(RunTSet, {20, 2, 0, 0, 0, 8, 0, 0});
  EXPECT_EQ(w.penX, 50);
  EXPECT_EQ(w.originX, 4);
  EXPECT_EQ(w.faceLayout.faceX[1], 3);
  EXPECT_EQ(w.font.fontNumber, 2);
  EXPECT_EQ(w.font.width, 14);
  EXPECT_EQ(w.style.colour, 8);
  // A full table takes no new window.
  for (int i = 0; i < kMessageWindowCount; ++i) Call(RunTSet, {100 + i, 0, 0, 0, 0, 0, 0, 0});
  // Windows 7 and 20 already hold two entries, so the loop runs out of room before its last id.
  for (const MessageWindow& e : MessageWindowTable) EXPECT_NE(e.windowId, 100 + kMessageWindowCount - 1);
  // Skipped in a replay of this context.
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = context_;
  Call(RunTSet, {kWindowId, 30, 0, 0, 0, 9, 0, 0});
  EXPECT_EQ(W().style.colour, 1);
}

TEST_F(MessageTest, MessageCommandsEndKeyHeldModes) {
  // The seventh and ninth words are 0x1 and 0x2. The masks start at 0xFF, and 0xFF without 0x3 is
  // the 0xFC expected below.
  int32_t keys[9] = {0xA010, 0xA010, 0x400000, 0x8000, 0, 0, 0x1, 0x2000, 0x2};
  Ops o;
  for (int32_t k : keys) o.Int(k);
  o.Run(RunMsgKeySet);
  auto arm = [] {
    // Bit 0x100 is armed as the one that has to survive, so a prologue that cleared the whole word
    // would fail.
    SkipFlags = static_cast<int32_t>(0x10000000u | 0x8000000 | 0x4000000 | 0x8 | 0x1000 | 0x800 | 0x400 | 0x100);
    for (uint32_t& m : LogicalButtons) m = 0xFFu;
    TextDraw.ReplayTextOffset = TextOffset{1, 2};
  };
  arm();
  Call(RunEscR);
  EXPECT_EQ(static_cast<uint32_t>(SkipFlags), 0x100u);
  for (uint32_t m : LogicalButtons) EXPECT_EQ(m, 0xFCu) << "the buttons of words 7 and 9 leave all five masks";
  EXPECT_EQ(TextDraw.ReplayTextOffset.x, 0);
  // Not in a replay of this context.
  arm();
  // The replay bit goes in after arm(), which assigns SkipFlags as a whole and would wipe it.
  SkipFlags |= kSkipFlagReplay;
  ReplayContext = context_;
  Call(RunEscR);
  EXPECT_NE(SkipFlags & 0x10000000, 0);
  for (uint32_t m : LogicalButtons) EXPECT_EQ(m, 0xFFu);
  EXPECT_EQ(TextDraw.ReplayTextOffset.y, 2);
}

// ---- the typewriter ----

// Runs MsgOut once per logic step until it ends: the column after each step.
std::vector<int32_t> Type(Ops& ops, int maxSteps, const std::function<void(int)>& beforeStep = nullptr) {
  // The column is read from CurrentMessageWindow after each step, so a block must be open. The
  // same Ops is passed to each step, as a waiting handler is called again with its operands.
  // maxSteps ends a run that would never finish, and the list then shows where it stood.
  std::vector<int32_t> columns;
  for (int step = 1; step <= maxSteps; ++step) {
    if (beforeStep) beforeStep(step);
    const uint32_t st = Step(ops, RunMsgOut);
    columns.push_back(CurrentMessageWindow.window->column);
    // The column is stored before this test, so the step that ends the run is in the list too.
    if (!(st & kVmRepeat)) break;
    EXPECT_TRUE(Waits(st)) << "a run only waits for the next step";
  }
  return columns;
}

// The expected columns fit an accumulator that gains 16 a step after a first step that draws
// nothing. At speed 48 that makes three steps a character, and at speed 8 two characters a step.
TEST_F(MessageTest, TypewriterTiming) {
  struct Case {
    int32_t speed;
    std::vector<int32_t> columns;
  };
  const Case cases[] = {
      {48, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4}},  // the first three steps in, then every three
      {8, {0, 2, 4}},                                  // two a step
      {16, {0, 1, 2, 3, 4}},
      {0, {4}},                                        // instant
      {-1, {4}},
  };
  for (const Case& c : cases) {
    Call(RunEscE);
    // A rest left by the previous case would bring the first character forward, so each case
    // starts from zero.
    chr_->waitCounter = 0;
    W().textSpeed = c.speed;
    Ops ops;
    ops.Str("abcd");
    EXPECT_EQ(Type(ops, 40), c.columns) << "speed " << c.speed;
    // The cursor is back at 0 when a run ends; otherwise the next run would start in the middle of
    // its text.
    EXPECT_EQ(context_->textCursor, 0u);
  }
  // The accumulator carries over to the next run of the window.
  Call(RunEscE);
  chr_->waitCounter = 0;
  W().textSpeed = 24;
  Ops one;
  one.Str("a");
  // Two steps of 16 make 32. The character takes 24 of that and leaves the 8 checked next.
  EXPECT_EQ(Type(one, 10), (std::vector<int32_t>{0, 0, 1}));
  EXPECT_EQ(chr_->waitCounter, 8);
  Ops next;
  next.Str("b");
  // The 8 left over and one step of 16 reach 24 exactly, so this character comes a step sooner
  // than the first one did.
  EXPECT_EQ(Type(next, 10), (std::vector<int32_t>{1, 2}));
}

TEST_F(MessageTest, InstantConditions) {
  struct Case {
    const char* what;
    std::function<void()> set;
  };
  const Case cases[] = {
      {"skip active", [] { SkipFlags |= kSkipFlagActive; }},
      {"a restored skip word", [] { SkipWord = 1; }},
      {"a replay in this context", [this] {
         SkipFlags |= kSkipFlagReplay;
         ReplayContext = context_;
       }},
      {"\\w", [] { Call(RunEscW); }},
      {"an instant button", [] { LogicalButtons[kButtonsSlowRepeat] = 0x8000; }},
  };
  for (const Case& c : cases) {
    // A typed run at speed 48 shows column 0 on its first step, so a list with the single entry 7
    // proves that the text was drawn at once.
    Call(RunEscE);
    W().textSpeed = 48;
    c.set();
    Ops ops;
    // Two double-byte characters take four columns, "#x" one, the escaped backslash one and "z"
    // one, which makes seven.
    ops.Str("\x82\xa0\x82\xa2#x\\\\z");
    EXPECT_EQ(Type(ops, 5), (std::vector<int32_t>{7})) << c.what;
    // Each condition is undone here, \r taking back \w; if one stayed, the next case would be
    // instant for the wrong reason.
    SkipFlags = kSkipFlagsInitial;
    SkipWord = 0;
    ReplayContext = nullptr;
    LogicalButtons[kButtonsSlowRepeat] = 0;
    Call(RunEscR);
  }
  // An instant button off by MsgKeySts types as usual.
  Call(RunEscE);
  W().textSpeed = 16;
  Call(RunMsgKeySts, {kKeyEnableInstant, 2});
  // Bit 0x10 ends a run at once in InstantButtonMidRunAndTheNextRun, so the typed columns here are
  // due to the setting.
  LogicalButtons[kButtonsSlowRepeat] = 0x10;
  Ops ops;
  ops.Str("ab");
  EXPECT_EQ(Type(ops, 5), (std::vector<int32_t>{0, 1, 2}));
}

// The button is down on step 3 alone. That step draws all that remains, from column 1 to 8, and
// the following run types one character a step again, so the button does not set a lasting mode.
TEST_F(MessageTest, InstantButtonMidRunAndTheNextRun) {
  W().textSpeed = 16;
  Ops ops;
  ops.Str("abcdefgh");
  const std::vector<int32_t> cols =
      Type(ops, 20, [](int step) { LogicalButtons[kButtonsSlowRepeat] = step == 3 ? 0x10 : 0; });
  EXPECT_EQ(cols, (std::vector<int32_t>{0, 1, 8}));
  Ops again;
  again.Str("ij");
  EXPECT_EQ(Type(again, 20, [](int) { LogicalButtons[kButtonsSlowRepeat] = 0; }), (std::vector<int32_t>{8, 9, 10}));
}

TEST_F(MessageTest, InstantTextLastsUntilRAndTheNextBlock) {
  W().textSpeed = 16;
  Call(RunEscW);
  Ops a;
  a.Str("ab");
  EXPECT_EQ(Type(a, 5), (std::vector<int32_t>{2}));
  Ops b;
  b.Str("cd");
  EXPECT_EQ(Type(b, 5), (std::vector<int32_t>{4}));
  Call(RunEscR);
  Ops c;
  c.Str("ef");
  EXPECT_EQ(Type(c, 5).size(), 3u);
  Call(RunEscW);
  Call(RunBlockOpen, {kWindowId});
  EXPECT_EQ(W().instantText, 0);
}

// At speed 16 one character is drawn a step, so the columns show where the run divides the text.
// The list {0, 2, 3} has no 1, which means that both bytes of the first character came together.
TEST_F(MessageTest, PairsAreNeverSplitNorReadPastTheEnd) {
  W().textSpeed = 16;
  struct Case {
    std::string text;
    std::vector<int32_t> columns;
  };
  const Case cases[] = {
      {"\x82\xa0z", {0, 2, 3}},  // a double-byte character is one step
      {"#xy", {0, 1, 2}},        // "#" and its byte: one character
      {"\\\\y", {0, 1, 2}},
      {"a#", {0, 1, 2}},         // a lone "#" at the end is a character
      {std::string("a\x82"), {0, 1, 2}},  // so is a cut lead byte
  };
  for (const Case& c : cases) {
    Call(RunEscE);
    chr_->waitCounter = 0;
    Ops ops;
    ops.Str(c.text);
    EXPECT_EQ(Type(ops, 10), c.columns) << c.text;
  }
}

TEST_F(MessageTest, RunsPackedInRegistersAndLocals) {
  // At speed 0 a run ends in its first step, and its column is then the length of the text that
  // was found.
  W().textSpeed = 0;
  PackTextIntoRegisters(200, 4, "Hi!");
  RegisterFile[10] = 200;
  // The register has to hold the bits of 200.0, not the number 200, so they are copied and not
  // converted.
  float f = 200.0f;
  int32_t fbits;
  std::memcpy(&fbits, &f, 4);
  RegisterFile[11] = fbits;
  std::memcpy(&LocalVariables[kMainContextId][3], "loc", 4);
  LocalVariables[kMainContextId][4] = 200;
  LocalVariables[kMainContextId][5] = fbits;
  // The last registers, with no NUL up to the end of the file.
  std::memcpy(&RegisterFile[4998], "ABCDEFGH", 8);
  // A string in the last locals without NUL.
  std::memcpy(&LocalVariables[kMainContextId][62], "wxyz1234", 8);
  struct Case {
    const char* what;
    uint16_t type;
    int32_t value;
    int32_t columns;
  };
  // Good sources give the three characters of "Hi!" or "loc". The two without a NUL give eight,
  // from two 4-byte cells up to the end of their table. A source that cannot be read ends as an
  // empty run in a single step.
  const Case cases[] = {
      {"register 200", ParamInt, 200, 3},
      {"float 200", ParamFloat, fbits, 3},
      {"the register register 10 names", ParamRegister, 10, 3},
      {"the float in register 11", ParamRegisterFloat, 11, 3},
      {"register 200 as a string", ParamRegisterString, 200, 3},
      {"the register local 4 names", ParamLocal, 4, 3},
      {"the float in local 5", ParamLocalFloat, 5, 3},
      {"locals from 3", ParamLocalString, 3, 3},
      {"the last registers without NUL", ParamInt, 4998, 8},
      {"the last locals without NUL", ParamLocalString, 62, 8},
      {"register 5000", ParamInt, 5000, 0},
      {"register -1", ParamInt, -1, 0},
      {"local 64", ParamLocalString, 64, 0},
      {"a placeholder", ParamPlaceholder, 0, 0},
      {"a pool offset past the pool", ParamString, 999, 0},
  };
  for (const Case& c : cases) {
    Call(RunEscE);
    Ops ops;
    ops.Word(c.type, c.value);
    EXPECT_EQ(Type(ops, 3), (std::vector<int32_t>{c.columns})) << c.what;
  }
}

TEST_F(MessageTest, InstantRunsFinishChannelsWithoutARestingStep) {
  AutoDBStep[5].flags = 0;
  AutoDBStep[6].flags = kAutoDBStepLooping;
  // Channel 1 is the one that must be left alone, since its list reaches the resting step 6.
  // Channel 3 fills all eight places and has no -1, so a search of its list has to stop at the end
  // of the array.
  auto start = [] {
    for (AutoDBChannelRecord& c : AutoDBChannel) c = AutoDBChannelRecord{};
    AutoDBChannel[0].state = 0x80000003u;  // steps 5 then none: never rests
    AutoDBChannel[0].stepIds[0] = 5;
    AutoDBChannel[0].stepIds[1] = -1;
    AutoDBChannel[1].state = 0x80000003u;  // rests at step 6
    AutoDBChannel[1].stepIds[0] = 5;
    AutoDBChannel[1].stepIds[1] = 6;
    AutoDBChannel[1].stepIds[2] = -1;
    AutoDBChannel[2].state = 0;  // not running
    AutoDBChannel[2].stepIds[0] = -1;
    for (int i = 0; i < 8; ++i) AutoDBChannel[3].stepIds[i] = 5;  // eight steps, none resting
    AutoDBChannel[3].state = 0x80000003u;
  };
  start();
  // The typed run comes first as the control: it leaves the same channels unfinished, so the bits
  // found later come from the instant run.
  W().textSpeed = 16;
  Ops typed;
  typed.Str("ab");
  Type(typed, 10);
  for (const AutoDBChannelRecord& c : AutoDBChannel) EXPECT_EQ(c.state & kAutoDBFinished, 0u) << "typed: none";
  W().textSpeed = 0;
  Ops instant;
  instant.Str("ab");
  Type(instant, 10);
  EXPECT_NE(AutoDBChannel[0].state & kAutoDBFinished, 0u);
  EXPECT_EQ(AutoDBChannel[1].state & kAutoDBFinished, 0u);
  EXPECT_EQ(AutoDBChannel[2].state, 0u);
  EXPECT_NE(AutoDBChannel[3].state & kAutoDBFinished, 0u);
}

// Drawing needs the Chr, but the pen, the column and the speed belong to the window and must go on
// without it. At speed 48 the run would take several steps; here it ends in one.
TEST_F(MessageTest, AWindowWithoutItsChrKeepsItsBookkeeping) {
  FreeChr(kWindowId);
  W().textSpeed = 48;
  Ops ops;
  ops.Str("abc");
  EXPECT_EQ(Type(ops, 5), (std::vector<int32_t>{3}));  // ends at once, the pen moved
  // Three half-width characters of 12 make 36.
  EXPECT_EQ(W().penX, 36);
  for (RunHandler h : {RunEscN, RunEscX, RunEscE, RunEscEa}) Call(h);
  Call(RunEscVw, {kWindowId, 1, 2, 3});  // a missing Chr: nothing moves
  Call(RunEscTextWait, {5});
  EXPECT_EQ(W().textSpeed, 5);
  EXPECT_TRUE(Waits(Call(RunEscP)));
  EXPECT_NE(log_.find("window 7 has no Chr"), std::string::npos);
}

}  // namespace
