// The input update as a player meets it: slots, edges, repeats, the
// conflict rules, the off-picture rule, controllers, the focus rule, the
// input method, the key and mouse commands. Input goes in through the
// platform layer's seams; the clock is the manual one.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "menus/widget_input.h"
#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/input.h"
#include "platform/window.h"
#include "progress/skip.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "script/vm.h"
#include "shell/cursor.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/input_tables.h"
#include "shell/main_window.h"
#include "shell/startup.h"
#include "text/message_keys.h"

namespace {

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    PlatformUseDummyDrivers(true);
    PlatformUseManualClock(true);
    PlatformSetClock(50000);
    PlatformResetInput();
    for (int32_t& e : InputEnables) e = 1;
    ASSERT_EQ(InitInput(), 1);
    PlatformInjectMouseMove(100, 100);
  }
  void TearDown() override {
    PlatformResetInput();
    ResetEngineState();
  }
  // One logic step of 16 ms.
  void Step() {
    PlatformAdvanceClock(16);
    UpdateInput();
  }
  static uint32_t Mask(int which) { return LogicalButtons[which]; }
};

// Holding from step 1 on, the steps (1 to 130) at which each mask fires.
TEST_F(InputTest, RepeatSlowAndMouseRepeatOverHeldSteps) {
  struct Case {
    const char* name;
    std::function<void(int step)> input;  // before the step's update
    std::function<uint32_t()> mask;
    std::vector<int> fires;
  };
  auto holdReturn = [](int step) {
    if (step == 1) PlatformInjectKey(kKeyReturn, true);
  };
  const Case cases[] = {
      // The change, then 46 steps later (the interval starts at 6 after a
      // reset), then every 6.
      {"repeat", holdReturn, [] { return Mask(kButtonsRepeat); },
       {1, 47, 53, 59, 65, 71, 77, 83, 89, 95, 101, 107, 113, 119, 125}},
      {"slow repeat", holdReturn, [] { return Mask(kButtonsSlowRepeat); }, {1, 82, 102, 122}},
      // No change test: it counts from the reset, every 6 once 41 have passed.
      {"mouse repeat",
       [](int step) {
         if (step == 1) PlatformInjectMouseButton(0, true);
       },
       [] { return MouseButtonMasks[kMouseRepeat]; },
       {46, 52, 58, 64, 70, 76, 82, 88, 94, 100, 106, 112, 118, 124, 130}},
      // A change at 50 (Up joins) is repeated at once; the interval is not
      // restarted by it: 4 were left, so the next repeat is 44 steps later.
      {"repeat across a change",
       [](int step) {
         if (step == 1) PlatformInjectKey(kKeyReturn, true);
         if (step == 50) PlatformInjectKey(kKeyUp, true);
       },
       [] { return Mask(kButtonsRepeat); }, {1, 47, 50, 94, 100, 106, 112, 118, 124, 130}},
  };
  for (const Case& c : cases) {
    ResetInputState();
    PlatformResetInput();
    for (int32_t& e : InputEnables) e = 1;
    InitInput();
    PlatformInjectMouseMove(100, 100);
    std::vector<int> fired;
    for (int step = 1; step <= 130; ++step) {
      c.input(step);
      Step();
      if (c.mask()) fired.push_back(step);
    }
    EXPECT_EQ(fired, c.fires) << c.name;
  }
}

TEST_F(InputTest, EdgesWithinAStep) {
  // A tap within one step: pressed and released, not held.
  PlatformInjectKey(kKeyReturn, true);
  PlatformInjectKey(kKeyReturn, false);
  Step();
  EXPECT_EQ(InputState.pressed[kKeyReturn], kSlotOn);
  EXPECT_EQ(InputState.released[kKeyReturn], kSlotOn);
  EXPECT_EQ(InputState.current[kKeyReturn], 0);
  EXPECT_EQ(Mask(kButtonsPressed) & kButtonDecide, kButtonDecide);
  EXPECT_EQ(Mask(kButtonsHeld) & kButtonDecide, kButtonDecide);  // held counts a press of the step
  Step();
  EXPECT_EQ(InputState.pressed[kKeyReturn], 0);
  EXPECT_EQ(Mask(kButtonsHeld), 0u);

  // A click shorter than a step is a press, held for that step.
  PlatformInjectMouseButton(1, true);
  PlatformInjectMouseButton(1, false);
  Step();
  EXPECT_EQ(InputState.pressed[kSlotMouseFirst + 1], kSlotOn);
  EXPECT_EQ(MouseButtonMasks[kMousePressed], 2u);
  Step();
  EXPECT_EQ(InputState.released[kSlotMouseFirst + 1], kSlotOn);

  // A wheel notch: on and pressed for one step, never released; either
  // wheel, either way.
  struct Wheel {
    std::function<void()> turn;
    int slot;
  };
  const Wheel wheels[] = {
      {[] { PlatformInjectWheel(1); }, kSlotWheelUp},
      {[] { PlatformInjectWheel(-2); }, kSlotWheelDown},
      {[] { PlatformInjectHorizontalWheel(-1); }, kSlotWheelLeft},
      {[] { PlatformInjectHorizontalWheel(3); }, kSlotWheelRight},
  };
  for (const Wheel& w : wheels) {
    w.turn();
    Step();
    EXPECT_EQ(InputState.current[w.slot], kSlotOn) << w.slot;
    EXPECT_EQ(InputState.pressed[w.slot], kSlotOn) << w.slot;
    Step();
    EXPECT_EQ(InputState.current[w.slot], 0) << w.slot;
    EXPECT_EQ(InputState.released[w.slot], 0) << w.slot;
  }
  // Notches in two steps running: the second is no new press.
  PlatformInjectWheel(1);
  Step();
  PlatformInjectWheel(1);
  Step();
  EXPECT_EQ(InputState.current[kSlotWheelUp], kSlotOn);
  EXPECT_EQ(InputState.pressed[kSlotWheelUp], 0);
  EXPECT_EQ(Mask(kButtonsHeld) & (1u << 30), 1u << 30);  // page up
}

// The system's own key repeats never become edges: pushed through the
// real pump of the dummy video driver.
TEST_F(InputTest, SystemKeyRepeatsAreIgnored) {
  ASSERT_TRUE(PlatformVideoInit());
  PlatformPumpEvents();
  PlatformResetInput();
  auto push = [](uint32_t type, uint8_t repeat) {
    SDL_Event e{};
    e.type = type;
    e.key.repeat = repeat;
    e.key.keysym.scancode = SDL_SCANCODE_SPACE;
    SDL_PushEvent(&e);
  };
  push(SDL_KEYDOWN, 0);
  push(SDL_KEYDOWN, 1);
  PlatformPumpEvents();
  Step();
  EXPECT_EQ(InputState.pressed[kKeySpace], kSlotOn);
  push(SDL_KEYDOWN, 1);
  push(SDL_KEYDOWN, 1);
  PlatformPumpEvents();
  Step();
  EXPECT_EQ(InputState.pressed[kKeySpace], 0);
  EXPECT_EQ(InputState.current[kKeySpace], kSlotOn);
  push(SDL_KEYUP, 0);
  PlatformPumpEvents();
  Step();
  EXPECT_EQ(InputState.released[kKeySpace], kSlotOn);
  EXPECT_EQ(InputState.current[kKeySpace], 0);
  PlatformVideoQuit();
}

TEST_F(InputTest, ControllersAttachWithinASecondWithCleanSlots) {
  const int base = kSlotPadFirst, button0 = kSlotPadFirst + kSlotPadButtons;
  Step();  // the first poll looks for controllers at once
  PlatformInjectPadAttach(0);
  PlatformInjectPadButton(0, 0, true);  // held while plugged in
  int seen = 0;
  for (int step = 1; step <= 70 && !seen; ++step) {
    Step();
    if (InputState.current[button0]) seen = step;
    // Nothing shows before the controller is opened.
    if (!seen) {
      EXPECT_EQ(InputState.pressed[button0], 0);
    }
  }
  ASSERT_GT(seen, 0);
  EXPECT_LE(seen * 16, 1000 + 16);
  // Held as it was plugged in: down, without a press.
  EXPECT_EQ(InputState.pressed[button0], 0);
  for (int s = base; s < base + kSlotPadStride; ++s) {
    if (s != button0) {
      EXPECT_EQ(InputState.current[s], 0) << s;
    }
  }
  EXPECT_EQ(Mask(kButtonsHeld) & kButtonDecide, kButtonDecide);  // pad button 0 decides

  // A button's edges; an axis straight from low to high within a step:
  // the high slot pressed, the low one not released by the change itself.
  PlatformInjectPadButton(0, 0, false);
  PlatformInjectPadButton(0, 3, true);
  PlatformInjectPadButton(0, 3, false);
  PlatformInjectPadAxis(0, kPadAxisX, 0);
  Step();
  EXPECT_EQ(InputState.released[button0], kSlotOn);
  EXPECT_EQ(InputState.pressed[button0 + 3], kSlotOn);
  EXPECT_EQ(InputState.released[button0 + 3], kSlotOn);
  EXPECT_EQ(InputState.current[base + kSlotPadXLow], kSlotOn);
  EXPECT_EQ(InputState.pressed[base + kSlotPadXLow], kSlotOn);
  EXPECT_EQ(Mask(kButtonsHeld) & kButtonLeft, kButtonLeft);
  PlatformInjectPadAxis(0, kPadAxisX, 65535);
  Step();
  EXPECT_EQ(InputState.pressed[base + kSlotPadXHigh], kSlotOn);
  EXPECT_EQ(InputState.current[base + kSlotPadXHigh], kSlotOn);
  EXPECT_EQ(InputState.current[base + kSlotPadXLow], 0);
  EXPECT_EQ(InputState.released[base + kSlotPadXLow], 0);
  // Back to the middle releases what was on.
  PlatformInjectPadAxis(0, kPadAxisX, kPlatformAxisMiddle);
  Step();
  EXPECT_EQ(InputState.released[base + kSlotPadXHigh], kSlotOn);
  // The right stick: Z and R against their own thresholds.
  PlatformInjectPadAxis(0, kPadAxisZ, 0x3FFF);
  PlatformInjectPadAxis(0, kPadAxisR, 0xC001);
  Step();
  EXPECT_EQ(InputState.current[base + kSlotPadZLow], kSlotOn);
  EXPECT_EQ(InputState.current[base + kSlotPadRHigh], kSlotOn);
  EXPECT_EQ(InputState.current[base + kSlotPadZHigh] | InputState.current[base + kSlotPadRLow], 0);

  // Unplugged while a button is held: it reads up at once, with no release
  // that could start anything.
  PlatformInjectPadButton(0, 5, true);
  Step();
  EXPECT_EQ(InputState.current[button0 + 5], kSlotOn);
  PlatformInjectPadDetach(0);
  Step();
  EXPECT_EQ(InputState.current[button0 + 5], 0);
  EXPECT_EQ(InputState.released[button0 + 5], 0);
}

TEST_F(InputTest, ConflictRules) {
  struct Case {
    const char* name;
    std::vector<uint8_t> keys;  // held from the step before
    std::vector<uint8_t> press; // pressed in the step
    uint32_t held, rawHeld;
  };
  const uint32_t W = (1u << 14) | (1u << 22), E = (1u << 15), Up = 1u << 2, Ret = (1u << 4) | (1u << 8) | (1u << 27);
  const uint32_t X = (1u << 5) | (1u << 9), Sub = 1u << 13, Del = (1u << 13) | (1u << 24);
  const Case cases[] = {
      {"up while 14 is held drops 14 and 15", {kKeyW}, {kKeyUp}, Up | (1u << 22), W | Up},
      {"13 drops them too", {kKeyW, kKeyE}, {kKeySubtract}, Sub | (1u << 22), W | E | Sub},
      {"14 and 15 alone stay", {kKeyW}, {kKeyE}, W | E, W | E},
      {"decide while cancel is held drops cancel", {kKeyX}, {kKeyReturn}, Ret | (1u << 9), X | Ret},
      // Cancel is in the first set: it drops 15 before 15 could drop it.
      {"cancel drops 15 first", {kKeyX}, {kKeyE}, X, X | E},
      {"the first rule runs first", {kKeyX, kKeyE}, {kKeyDelete}, X | Del, X | E | Del},
  };
  for (const Case& c : cases) {
    PlatformResetInput();
    for (uint8_t k : c.keys) PlatformInjectKey(k, true);
    Step();
    for (uint8_t k : c.press) PlatformInjectKey(k, true);
    Step();
    EXPECT_EQ(Mask(kButtonsHeld), c.held) << c.name;
    EXPECT_EQ(RawButtonMasks[kButtonsHeld], c.rawHeld) << c.name;
    // Every mask follows the same rules.
    for (int i = 0; i < kButtonMaskCount; ++i) {
      EXPECT_EQ(Mask(i) & ~c.held, 0u) << c.name << " mask " << i;
    }
  }
  // A right click while the left button is held: cancel goes, decide stays.
  PlatformResetInput();
  PlatformInjectMouseButton(0, true);
  Step();
  PlatformInjectMouseButton(1, true);
  Step();
  EXPECT_EQ(Mask(kButtonsPressed), (1u << 9) | (1u << 17));
  EXPECT_EQ(RawButtonMasks[kButtonsPressed], X | (1u << 17));
  EXPECT_EQ(MouseButtonMasks[kMousePressed], 2u);
}

TEST_F(InputTest, OffThePictureEveryMaskIsClear) {
  struct Case {
    int32_t x, y;
    bool inside;
  };
  const Case cases[] = {{0, 0, true},     {799, 599, true}, {-1, 300, false}, {800, 300, false},
                        {400, -1, false}, {400, 600, false}, {-5000, 9000, false}};
  for (const Case& c : cases) {
    PlatformResetInput();
    PlatformInjectMouseMove(c.x, c.y);
    PlatformInjectKey(kKeyReturn, true);
    PlatformInjectMouseButton(0, true);
    Step();
    EXPECT_EQ(CursorPosition.x, c.x);
    EXPECT_EQ(MousePosition.y, c.y);
    const bool any = Mask(kButtonsHeld) || RawButtonMasks[kButtonsHeld] || MouseButtonMasks[kMouseHeld];
    EXPECT_EQ(any, c.inside) << c.x << "," << c.y;
    // The slots still show the truth, and the real-time test sees nothing.
    EXPECT_EQ(InputState.current[kKeyReturn], kSlotOn);
    EXPECT_EQ(ReadAsyncHeldButtons(0, 0xFFFFFFFFu, 0x8001) != 0, c.inside) << c.x << "," << c.y;
  }
}

// The real-time test: down now, or pressed since it last asked.
TEST_F(InputTest, RealTimeButtons) {
  Step();
  PlatformInjectKey(kKeyX, true);
  PlatformInjectKey(kKeyX, false);
  // X is in rows 5 and 9: the first row asked takes the latch.
  EXPECT_EQ(ReadAsyncHeldButtons(0, 0xFFFFFFFFu, 0x8001), 1u << 5);
  EXPECT_EQ(ReadAsyncHeldButtons(0, 0xFFFFFFFFu, 0x8001), 0u);
  PlatformInjectKey(kKeyZ, true);
  EXPECT_EQ(ReadAsyncHeldButtons(0, 0xFFFFFFFFu, 0x8000), (1u << 4) | (1u << 8));
  EXPECT_EQ(ReadAsyncHeldButtons(0, 1u << 8, 0x8000), 1u << 8);
  PlatformInjectMouseButton(2, true);  // the mouse by its own query
  EXPECT_EQ(ReadAsyncHeldButtons(0, (1u << 15) | (1u << 26), 0x8000), (1u << 15) | (1u << 26));
  // Controller slots stand for themselves: this step's state.
  InputState.pressed[kSlotPadFirst + kSlotPadButtons + 3] = kSlotOn;
  EXPECT_EQ(ReadAsyncHeldButtons(0, 1u << 11, 0x8001), 1u << 11);
}

TEST_F(InputTest, FocusLossWithAKeyAndAButtonHeld) {
  PlatformInjectKey(kKeyE, true);
  PlatformInjectMouseButton(0, true);
  Step();
  ASSERT_EQ(InputState.current[kKeyE], kSlotOn);
  ASSERT_EQ(InputState.current[kSlotMouseFirst], kSlotOn);
  PlatformInjectFocus(false);
  Step();
  // Nothing held, nothing released (a release of E would start a skip).
  EXPECT_EQ(InputState.current[kKeyE], 0);
  EXPECT_EQ(InputState.released[kKeyE], 0);
  EXPECT_EQ(InputState.current[kSlotMouseFirst], 0);
  EXPECT_EQ(InputState.released[kSlotMouseFirst], 0);
  EXPECT_EQ(Mask(kButtonsReleased), 0u);
  EXPECT_EQ(SkipFlags, kSkipFlagsInitial);
  // Meanwhile nothing is recorded and the real-time query answers up.
  PlatformInjectKey(kKeyE, false);
  PlatformInjectKey(kKeyReturn, true);
  PlatformInjectWheel(1);
  Step();
  bool pressed = true;
  EXPECT_FALSE(PlatformQueryKeyLatch(kKeyReturn, &pressed));
  EXPECT_FALSE(pressed);
  EXPECT_EQ(InputState.current[kKeyReturn], 0);
  // At the regain: no stale edge, nothing held that the system does not hold.
  PlatformInjectFocus(true);
  Step();
  for (int s = 0; s < kInputSlotCount; ++s) {
    EXPECT_EQ(InputState.pressed[s] | InputState.released[s] | InputState.current[s], 0) << s;
  }
  PlatformInjectKey(kKeyReturn, true);
  Step();
  EXPECT_EQ(InputState.pressed[kKeyReturn], kSlotOn);
  EXPECT_EQ(SkipFlags, kSkipFlagsInitial);
}

// The system releases every held key just before it reports a focus loss;
// through the real pump, those releases are no edges either.
TEST_F(InputTest, TheSystemsReleasesAtAFocusLossAreNoEdges) {
  ASSERT_TRUE(PlatformVideoInit());
  PlatformPumpEvents();
  PlatformResetInput();
  auto key = [](uint32_t type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    SDL_PushEvent(&e);
  };
  key(SDL_KEYDOWN, SDL_SCANCODE_E);
  PlatformPumpEvents();
  Step();
  ASSERT_EQ(InputState.current[kKeyE], kSlotOn);
  key(SDL_KEYUP, SDL_SCANCODE_E);
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  SDL_PushEvent(&lost);
  PlatformPumpEvents();
  Step();
  EXPECT_EQ(InputState.released[kKeyE], 0);
  EXPECT_EQ(InputState.current[kKeyE], 0);
  EXPECT_FALSE(PlatformInputFocused());
  // A release the player makes is one, whatever the drain ends with.
  SDL_Event gained = lost;
  gained.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  SDL_PushEvent(&gained);
  key(SDL_KEYDOWN, SDL_SCANCODE_Q);
  key(SDL_KEYUP, SDL_SCANCODE_Q);
  PlatformPumpEvents();
  Step();
  EXPECT_EQ(InputState.pressed[kKeyQ], kSlotOn);
  EXPECT_EQ(InputState.released[kKeyQ], kSlotOn);
  PlatformVideoQuit();
}

// Keys typed for the input method reach neither the masks nor the hot keys.
TEST_F(InputTest, InputMethodTypingIsNoGameInput) {
  UpdateSkipFlags(kSkipFlagRequest, 1);  // a skip runs; X (cancel) would stop it
  Step();
  Step();  // the script's latch goes
  const int32_t skipping = SkipFlags;
  ASSERT_EQ(skipping & kSkipFlagLatch, 0);
  // The editor runs while the input method is open: the flag stays until it
  // takes the keys.
  InputLayer.ImeOpenStatus = 1;
  TextEntryChanged = 1;
  PlatformInjectKey(kKeyX, true);
  PlatformInjectKey(kKeyW, true);  // the hold-to-skip key too
  for (int i = 0; i < 3; ++i) {
    Step();
    for (int m = 0; m < kButtonMaskCount; ++m) {
      EXPECT_EQ(Mask(m), 0u);
      EXPECT_EQ(RawButtonMasks[m], 0u);
    }
    EXPECT_EQ(SkipFlags, skipping);
  }
  EXPECT_EQ(InputState.current[kKeyX], kSlotOn);  // the slots still show the keys
  // Once the editor has taken them, the same keys act.
  TextEntryChanged = 0;
  Step();
  EXPECT_EQ(Mask(kButtonsHeld) & (1u << 9), 1u << 9);
  EXPECT_NE(SkipFlags & kSkipFlagStopPending, 0);  // X, held in real time, stops the skip
  // With the input method closed (an entry has ended) no editor takes them:
  // one step without input, then the keys act again.
  InputLayer.ImeOpenStatus = 0;
  TextEntryChanged = 1;
  Step();
  EXPECT_EQ(Mask(kButtonsHeld), 0u);
  EXPECT_EQ(TextEntryChanged, 0);
  Step();
  EXPECT_EQ(Mask(kButtonsHeld) & (1u << 9), 1u << 9);
}

TEST_F(InputTest, KeyboardDrivenCursor) {
  DesktopSize = {1024, 768};
  KeyMouseFlag = 1;
  struct Case {
    uint8_t modifier;
    int32_t stepSize;
  };
  for (const Case& c : {Case{0, 12}, Case{kKeyQ, 4}, Case{kKeyLeftControl, 36}, Case{kKeyRightShift, 4}}) {
    PlatformResetInput();
    PlatformInjectMouseMove(500, 300);
    if (c.modifier) PlatformInjectKey(c.modifier, true);
    Step();
    PlatformInjectKey(kKeyRight, true);
    Step();
    EXPECT_EQ(CursorPosition.x, 500 + c.stepSize) << int(c.modifier);
    EXPECT_EQ(PlatformLastWarp().x, 500 + c.stepSize);
  }
  // Never past the desktop's last column (in client coordinates: the
  // picture's off-picture rule then clears the masks).
  PlatformResetInput();
  PlatformInjectMouseMove(1020, 300);
  PlatformInjectKey(kKeyLeftControl, true);
  Step();
  PlatformInjectKey(kKeyRight, true);
  Step();
  EXPECT_EQ(CursorPosition.x, 1023);
  EXPECT_EQ(Mask(kButtonsHeld), 0u);
}

// ---- the key and mouse commands, run through their handlers ----

int Row(const char* name) {
  for (int i = 0; i < kCommandRowCount; ++i)
    if (std::strcmp(CommandTable[i].name, name) == 0) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

void RunRow(const char* name, const std::vector<int32_t>& operands) {
  const int row = Row(name);
  ParameterStack.count = 0;
  for (int32_t v : operands) ParameterStack.words[ParameterStack.count++] = CodeWord{0, 0, ParamInt, v};
  ParameterStack.count = 0;
  OperandCursor c{0, static_cast<int8_t>(operands.size()), static_cast<uint16_t>(row), 0};
  CommandRunHandlers[row](&c);
}

TEST_F(InputTest, KeyStsGetAndSet) {
  PlatformInjectKey(kKeyW, true);
  Step();
  PlatformInjectKey(kKeyUp, true);
  Step();
  // The raw pressed mask keeps 14 that the conflict rule took out.
  struct Case {
    int32_t kind;
    uint32_t want;
  };
  const uint32_t heldNow = (1u << 2) | (1u << 22);
  const Case cases[] = {{2, 1u << 2},   {130, 1u << 2},        {0, heldNow}, {7, heldNow},
                        {128, heldNow | (1u << 14)}, {3, 0}, {131, 0}};
  for (const Case& c : cases) {
    RunRow("KeyStsGet", {c.kind, 300});
    EXPECT_EQ(static_cast<uint32_t>(RegisterFile[300]), c.want) << c.kind;
  }
  // The bit W holds goes into the raw pressed mask the step it is pressed.
  PlatformResetInput();
  PlatformInjectKey(kKeyUp, true);
  PlatformInjectKey(kKeyW, true);
  Step();
  RunRow("KeyStsGet", {130, 301});
  RunRow("KeyStsGet", {2, 302});
  EXPECT_EQ(RegisterFile[301] & (1 << 14), 1 << 14);
  EXPECT_EQ(RegisterFile[302] & (1 << 14), 0);
  // A register outside the file is written nowhere, with a log line.
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  RunRow("KeyStsGet", {2, 5000});
  RunRow("KeyStsGet", {2, -1});
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), 2u);

  // KeyStsSet: or, and-not, replace, for the rest of the step.
  RunRow("KeyStsSet", {2, 0x30, 1});
  EXPECT_EQ(Mask(kButtonsPressed) & 0x30u, 0x30u);
  RunRow("KeyStsSet", {2, 0x10, 2});
  EXPECT_EQ(Mask(kButtonsPressed) & 0x10u, 0u);
  RunRow("KeyStsSet", {2, 0, 0});
  EXPECT_EQ(Mask(kButtonsPressed), 0u);
  RunRow("KeyStsSet", {9, 0x7, 0});
  EXPECT_EQ(Mask(kButtonsHeld), 0x7u);
}

TEST_F(InputTest, MClipInFullScreenOnly) {
  const CursorPoint warpAt{200, 108};
  // In a window MClip leaves the mouse free.
  FullScreen = 0;
  RunRow("MClip", {100, 100, 200, 50});
  PlatformInjectMouseMove(50, 400);
  Step();
  EXPECT_EQ(MousePosition.x, 50);
  EXPECT_EQ(MousePosition.y, 400);
  FullScreen = 1;
  RunRow("MClip", {100, 100, 200, 50});
  EXPECT_EQ(PlatformLastWarp().x, warpAt.x);
  EXPECT_EQ(PlatformLastWarp().y, warpAt.y);
  PlatformInjectMouseMove(50, 400);
  Step();
  EXPECT_EQ(MousePosition.x, 100);
  EXPECT_EQ(MousePosition.y, 149);
  EXPECT_EQ(MousePosition.previousX, 50);
  // An empty rectangle would turn the clamp inside out: refused, logged.
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  RunRow("MClip", {0, 0, 0, 50});
  RunRow("MClip", {0, 0, 10, -1});
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), 2u);
  PlatformInjectMouseMove(500, 10);
  Step();
  EXPECT_EQ(MousePosition.x, 299);
  EXPECT_EQ(MousePosition.y, 100);
  FullScreen = 0;
}

TEST_F(InputTest, MPosMovesTheMouseAtTheNextUpdate) {
  Step();
  RunRow("MPos", {321, 123});
  EXPECT_EQ(MousePosition.x, 100);  // not before the next update
  Step();
  EXPECT_EQ(MousePosition.x, 321);
  EXPECT_EQ(MousePosition.y, 123);
  EXPECT_EQ(MousePosition.previousX, 100);
}

TEST_F(InputTest, KeyMouseAndKeyReset) {
  RunRow("KeyMouse", {1});
  EXPECT_EQ(KeyMouseFlag, 1);
  RunRow("KeyMouse", {0});
  EXPECT_EQ(KeyMouseFlag, 0);

  PlatformInjectKey(kKeyReturn, true);
  Step();
  ASSERT_NE(Mask(kButtonsHeld), 0u);
  // The copy is refilled from the input, the masks now 0.
  RunRow("KeyReset", {});
  for (int m = 0; m < kButtonMaskCount; ++m) {
    EXPECT_EQ(Mask(m), 0u);
    EXPECT_EQ(RawButtonMasks[m], 0u);
    EXPECT_EQ(WidgetInputCopy.LogicalButtons[m], 0u);
  }
  EXPECT_EQ(WidgetInputCopy.current[kKeyReturn], kSlotOn);
  EXPECT_EQ(WidgetInputCopy.pressed[kKeyReturn], kSlotOn);
  // The repeat starts over: the held key counts as a change, then repeats
  // 46 steps later.
  std::vector<int> fired;
  for (int step = 1; step <= 50; ++step) {
    Step();
    if (Mask(kButtonsRepeat)) fired.push_back(step);
  }
  EXPECT_EQ(fired, (std::vector<int>{1, 47}));
  // With scripted input on, the copy is cleared.
  ScriptedInputFlag = 1;
  RunRow("KeyReset", {});
  EXPECT_EQ(WidgetInputCopy.current[kKeyReturn], 0);
}

TEST_F(InputTest, MouseAndMouseReset) {
  RunRow("Mouse", {5});
  EXPECT_EQ(CursorMode, 5);
  EXPECT_EQ(CursorForceOn, 0);
  RunRow("Mouse", {255});
  EXPECT_EQ(CursorForceOn, 1);
  EXPECT_EQ(CursorMode, 5);
  RunRow("Mouse", {-255});
  EXPECT_EQ(CursorForceOn, 0);
  // A loaded cursor shows while forced on; the reset takes it off the window.
  CursorHandle = PlatformArrowCursor();
  RunRow("Mouse", {255});
  EXPECT_EQ(PlatformCursorShown().handle, PlatformArrowCursor());
  RunRow("MouseReset", {});
  EXPECT_EQ(CursorMode, 0);
  EXPECT_EQ(CursorForceOn, 0);
  EXPECT_EQ(CursorHandle, 0);
  EXPECT_EQ(CursorFileName[0], 0);
  EXPECT_EQ(PlatformCursorShown().handle, 0);
}

}  // namespace
