// The skip hot keys as a function of their inputs, the commands that set and
// read the mode word, and the cancel step.
#include <gtest/gtest.h>

#include <cstring>

#include "base/input_state.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "progress/skip_keys.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "script/vm.h"
#include "text/message_keys.h"

namespace {

// Default masks: K3 0x400000 hold-to-skip, K4 0x8000 toggle, K5 and K6 none,
// K7 and K9 0xA03F stop buttons, K8 0x2000 the auto toggle.
constexpr uint32_t K3 = 0x400000, K4 = 0x8000, K8 = 0x2000, Decide = 0x10;
constexpr uint32_t Initial = 0x01000100;            // skip keys and auto key on
constexpr uint32_t Skipping = Initial | 0xC00;       // by toggle, latch gone
constexpr uint32_t HeldSkip = Skipping | 0x4;
constexpr uint32_t Auto = Initial | 0xC000000;

struct Row {
  const char* name;
  uint32_t flags;
  uint32_t held, released, realHeld;
  uint32_t want;
  int32_t enable = 0xCF;
  bool blocked = false;
  int32_t lock = 0;
  int32_t k5 = 0, k6 = 0;  // the second and third toggles' masks
};

TEST(SkipHotKeys, OneRowPerRule) {
  const Row rows[] = {
      {"nothing pressed", Initial, 0, 0, 0, Initial},
      // Rule 2: hold-to-skip starts a held skip over everything, through
      // choices; the latch it sets goes in the same step (the empty K5 group).
      {"hold K3", Initial | 0x260000, K3, 0, K3, Initial | 0xC04},
      {"hold K3 while auto runs", Auto, K3, 0, K3, Initial | 0xC04},
      {"hold K3, blocked", Initial, K3, 0, K3, Initial, 0xCF, true},
      {"hold K3, skip keys off", Initial | 0x200, K3, 0, K3, Initial | 0x200},
      {"hold K3, enable bit 2 clear", Initial, K3, 0, K3, Initial, 0xCB},
      {"K3 still held", HeldSkip, K3, 0, K3, HeldSkip},
      // Rule 3: let go: the stop is pending until the next cancel step.
      {"K3 let go", HeldSkip, 0, K3, 0, Skipping | 0x1000},
      // Rules 4 to 6: a toggle released starts a skip with its options.
      {"K4 released", Initial | 0x40000, 0, K4, 0, Skipping},
      {"K5 released stops at unread pages", Initial, 0, 0x10, 0, Skipping | 0x20000, 0xCF, false, 0, 0x10},
      {"K6 released stops after read pages", Initial | 0x20000, 0, 0x20, 0, Skipping | 0x40000, 0xCF, false, 0, 0, 0x20},
      {"K4 released while skipping starts nothing", Skipping, 0, K4, 0, Skipping},
      // Rule 1: a stop button held in real time stops the skip ...
      {"stop by button", Skipping, Decide, 0, Decide, Skipping | 0x1000},
      // ... unless a toggle is in use this step (the veto) ...
      {"the veto: K4 held", Skipping, K4, 0, K4, Skipping},
      {"the veto: K4 released", Skipping, 0, K4, Decide, Skipping},
      // ... or the auto button while auto mode also runs; rule 7 then acts.
      {"the veto: K8 with auto", Skipping | 0xC000000, K8, 0, Decide, Skipping | 0x1C000000},
      {"not vetoed by K8 without auto", Skipping, K8, 0, K8, Skipping | 0x1000},
      {"no stop with register 150", Skipping, Decide, 0, Decide, Skipping, 0xCF, false, 1},
      {"no stop while latched", Skipping | 0x8, Decide, 0, Decide, Skipping},
      {"no stop with enable bit 3 clear", Skipping, Decide, 0, Decide, Skipping, 0xC7},
      // The pointer off the picture: the real-time mask is 0, so nothing
      // stops the skip; holding K3 still starts one (the held mask).
      {"pointer outside: no stop", Skipping, Decide, 0, 0, Skipping},
      {"pointer outside: K3 starts", Initial, K3, 0, 0, Initial | 0xC04},
      // Rule 7: an auto-stop button held in real time.
      {"stop auto", Auto, 0, 0, Decide, Auto | 0x10000000},
      {"no auto stop with register 150", Auto, 0, 0, Decide, Auto, 0xCF, false, 1},
      {"no auto stop during a held skip", Auto | 0x4, 0, 0, Decide, Auto | 0x4},
      // Rule 8: the auto toggle.
      {"auto on", Initial, 0, K8, 0, Auto},
      {"auto toggle ends a skip", Skipping, 0, K8, 0, Initial},
      {"auto toggle, enable bit 6 clear", Initial, 0, K8, 0, Initial, 0x8F},
      // The latch rule: default masks clear it at once (K5 is empty) ...
      {"latch, default masks", Skipping | 0x8, 0, 0, 0xA03F, Skipping},
      // ... masks that all have a button held keep it ...
      {"latch kept, every group held", Skipping | 0x8, 0, 0, 0xA03F, Skipping | 0x8, 0xCF, false, 0, 0x8000, 0x8000},
      // ... until one group has none (the three toggles are groups of their own).
      {"latch, one toggle group let go", Skipping | 0x8, 0, 0, 0xA03F, Skipping, 0xCF, false, 0, 0x8000, 0x40000},
      {"latch, groups disabled", Skipping | 0x8, 0, 0, 0xA03F, Skipping | 0x8, 0x43, false, 0, 0x8000, 0x8000},
  };
  for (const Row& r : rows) {
    int32_t config[kMessageKeyCount];
    std::memcpy(config, kMessageKeyDefaults, sizeof config);
    config[kKeySkipToggle2] = r.k5;
    config[kKeySkipToggle3] = r.k6;
    SkipHotKeyInputs in{r.flags, r.enable, config, r.held, r.released, r.realHeld, r.blocked, r.lock};
    EXPECT_EQ(SkipHotKeyStep(in), r.want) << r.name << ": got 0x" << std::hex << SkipHotKeyStep(in);
  }
}

TEST(SkipHotKeys, RunOnTheEngineWords) {
  ResetSkipState();
  ResetMessageKeys();
  RegisterFile[kSkipHoldRegister] = 0;
  RunSkipHotKeys(0, K4, 0);
  EXPECT_EQ(static_cast<uint32_t>(SkipFlags), Skipping);
  // Register 150 keeps the player from stopping it.
  RegisterFile[kSkipHoldRegister] = 1;
  RunSkipHotKeys(Decide, 0, Decide);
  EXPECT_EQ(static_cast<uint32_t>(SkipFlags), Skipping);
  RegisterFile[kSkipHoldRegister] = 0;
  ResetSkipState();
}

int Row(const char* name) {
  for (int i = 0; i < kCommandRowCount; ++i)
    if (std::strcmp(CommandTable[i].name, name) == 0) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

void RunCommand(const char* name, std::initializer_list<int32_t> operands) {
  const int row = Row(name);
  ParameterStack.count = 0;
  for (int32_t v : operands) ParameterStack.words[ParameterStack.count++] = CodeWord{0, 0, ParamInt, v};
  ParameterStack.count = 0;
  OperandCursor c{0, static_cast<int8_t>(operands.size()), static_cast<uint16_t>(row), 0};
  CommandRunHandlers[row](&c);
}

TEST(SkipCommands, ISkipSetISkipGetIGblPageMode) {
  struct Case {
    uint32_t start;
    int32_t flags, mode;
    uint32_t want;
  };
  const Case cases[] = {
      {Initial, 0x400, 1, 0x01000D08},      // a request: active and the latch
      {0x01000D08, 0x400, 2, 0x01000108},   // its end keeps the latch
      {Initial, 0x4000000, 0, 0x0C000008},  // mode 0 replaces: the hot keys are off
      {Initial, 0x800, 1, Initial},         // active without a request is no skip
  };
  for (const Case& c : cases) {
    SkipFlags = static_cast<int32_t>(c.start);
    RunCommand("ISkipSet", {c.flags, c.mode});
    EXPECT_EQ(static_cast<uint32_t>(SkipFlags), c.want) << std::hex << c.start << " " << c.flags << " " << c.mode;
    RunCommand("ISkipGet", {400});
    EXPECT_EQ(static_cast<uint32_t>(RegisterFile[400]), c.want);
  }
  RunCommand("IGblPageMode", {0x10000});
  EXPECT_EQ(PageModeWord, 0x10000);
  ResetProgressState();
  EXPECT_EQ(PageModeWord, 0);
  ResetSkipState();
}

TEST(SkipCancel, PendingStopsEndAndTheirButtonsLeaveAllFiveMasks) {
  ResetMessageKeys();
  MessageKeyConfig[kKeyAutoStop] = 0x3;
  MessageKeyConfig[kKeySkipStop] = 0x30;
  struct Case {
    uint32_t flags, want;
    uint32_t removed;
  };
  const Case cases[] = {
      {Skipping | 0x1008, Initial, 0x30},
      {Auto | 0x10000008, Initial, 0x3},
      {Skipping | 0x1C001008, Initial, 0x33},
      {Skipping, Skipping, 0},  // nothing pending: nothing changes
  };
  for (const Case& c : cases) {
    SkipFlags = static_cast<int32_t>(c.flags);
    for (uint32_t& m : LogicalButtons) m = 0xFFFFFFFFu;
    CancelPendingStops();
    EXPECT_EQ(static_cast<uint32_t>(SkipFlags), c.want) << std::hex << c.flags;
    for (int i = 0; i < kButtonMaskCount; ++i) EXPECT_EQ(LogicalButtons[i], ~c.removed) << i;
  }
  for (uint32_t& m : LogicalButtons) m = 0;
  ResetMessageKeys();
  ResetSkipState();
}

}  // namespace
