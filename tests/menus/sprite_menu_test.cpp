// The sprite choice menus over scripted input: decide, the cancels, the
// poll, the arrow keys, the hit-map hover and the message hiding, the SMenu
// differences, the item commands and the Menu set's stored block.
#include <functional>

#include "base/little_endian.h"
#include "menus/menu_commands.h"
#include "menus_fixture.h"
#include "platform/input.h"
#include "script/vm.h"
#include "support/operands.h"

namespace {

// kUntouched is put in the result register before a run, so a step that writes no result can be
// told apart from a decided item number, -1 for a cancel and -2 for the poll.
constexpr int32_t kLooks = 60, kHit = 61, kResult = 200, kUntouched = 99;
constexpr uint32_t kDecide = kMenuButtonDecide, kCancel = kMenuButtonCancel;

// Three 8 x 8 items at (100, 100), (110, 100) and (120, 100) (Chrs 10 to
// 12), hidden; an 8 x 8 hit picture whose last column is transparent.
class SpriteMenu : public MenusTest {
 protected:
  // The base set-up must come first. Build then makes the pictures, Chrs and items on the fresh
  // state, and ScriptedInput repeats it after each ResetAll.
  void SetUp() override {
    MenusTest::SetUp();
    Build();
  }
  static void Build() {
    MakeSurf(kLooks, 8, 8, 0xFFFFFF00u);
    MakeSurf(kHit, 8, 8, 0xFF000001u);
    // Column 7 of the hit picture gets alpha 0, so over item 0 at x = 100 the point x = 107 is
    // inside the 8-wide Chr and still hits nothing.
    for (int y = 0; y < 8; ++y) SetPx(kHit, 7, y, 0);
    for (int i = 0; i < 3; ++i) {
      // The last argument creates the Chr with shown at 0, so a later 1 in Shown() comes from the
      // menu lighting the item.
      PlaceChr(10 + i, kLooks, 100 + 10 * i, 100, 8, 8, 0);
      Operands().Ints({i, 10 + i, 1}).Run(RunSetMenu);
    }
    // Must run before each scenario that expects kUntouched, as an earlier result would otherwise
    // stay in the register.
    RegisterFile[kResult] = kUntouched;
  }
  // One logic step of Menu (or SMenu) with this input; true while it holds.
  static bool Step(int32_t mx, int32_t my, uint32_t pressed, uint32_t released, uint32_t repeat, int32_t count,
                   uint32_t flags, RunHandler handler = RunMenu) {
    Mouse(mx, my);
    Buttons(pressed, released, repeat);
    // Clears the status left by the previous step, so that the repeat bit tested below can only
    // come from this run of the handler.
    VmStatus = 0;
    // Operand order is item count, result register, flag word, hit picture. The handler reads its
    // input from the state set just above, so the mouse and buttons have to be set first.
    Operands().Ints({count, kResult, static_cast<int32_t>(flags), kHit}).Run(handler);
    return (VmStatus & kVmRepeat) != 0;
  }
  // The lit state of items 0 to 2 in item order: {0, 1, 0} means that only item 1 is lit.
  static std::vector<int32_t> Shown() { return {ChrAt(10)->shown, ChrAt(11)->shown, ChrAt(12)->shown}; }
};

// The input of one logic step. A case lists several of these when a press and its release fall in
// different steps.
struct Input {
  int32_t mx, my;
  uint32_t pressed, released, repeat;
};

TEST_F(SpriteMenu, ScriptedInput) {
  struct Case {
    const char* name;
    uint32_t flags;
    // Runs after the rebuild and before the first step. It may be empty, and the loop tests for
    // that, since calling an empty std::function throws.
    std::function<void()> setUp;
    std::vector<Input> steps;
    int32_t result;
    // What the last step returned: true while the menu still waits, false once it has ended with a
    // result.
    bool holds;
    std::vector<int32_t> shown;
  } cases[] = {
      {"press and release over item 1 in one step decide without a yield", 0x6, {}, {{113, 103, kDecide, kDecide, 0}},
       1, false, {0, 0, 0}},
      {"press over item 0, release over item 1: no decide", 0, {},
       {{103, 103, kDecide, 0, 0}, {113, 103, 0, kDecide, 0}}, kUntouched, true, {0, 1, 0}},
      {"the same with bit 6 cancels", 0x40, {}, {{103, 103, kDecide, 0, 0}, {113, 103, 0, kDecide, 0}}, -1, false,
       {0, 1, 0}},
      {"a press and a release in later steps decide", 0, {}, {{113, 103, kDecide, 0, 0}, {113, 103, 0, kDecide, 0}},
       1, false, {0, 0, 0}},
      {"over the hit picture's transparent column nothing is hovered", 0, {}, {{107, 103, kDecide, kDecide, 0}},
       kUntouched, true, {0, 0, 0}},
      {"the poll without input", kMenuPoll, {}, {{0, 0, 0, 0, 0}}, -2, false, {0, 0, 0}},
      {"the mouse outside the rectangle", kMenuRectCancel, [] { Operands().Ints({0, 0, 50, 50}).Run(RunSetMenuRect); },
       {{100, 100, 0, 0, 0}}, -1, false, {1, 0, 0}},
      {"inside it", kMenuRectCancel, [] { Operands().Ints({90, 90, 50, 50}).Run(RunSetMenuRect); },
       {{100, 100, 0, 0, 0}}, kUntouched, true, {1, 0, 0}},
      {"the cancel button released", kMenuCancelButton, {}, {{0, 0, 0, kCancel, 0}}, -1, false, {0, 0, 0}},
      {"a hovered hit-map button takes the decide", 0, [] { RegisterFile[kHitMapHoverRegister] = 1; },
       {{113, 103, kDecide, kDecide, 0}}, kUntouched, true, {0, 1, 0}},
      {"but not button 14", 0, [] { RegisterFile[kHitMapHoverRegister] = 1; }, {{113, 103, 0x4000, 0x4000, 0}}, 1,
       false, {0, 0, 0}},
      {"a disabled item lights but is not decided", 0, [] { Operands().Ints({1, int32_t(kItemDisabled), 1}).Run(RunMenuStsSet); },
       {{113, 103, kDecide, kDecide, 0}}, kUntouched, true, {0, 1, 0}},
      {"a forced-lit item stays lit", 0, [] { Operands().Ints({2, int32_t(kItemForcedLit), 1}).Run(RunMenuStsSet); },
       {{113, 103, 0, 0, 0}}, kUntouched, true, {0, 1, 1}},
      {"a forced-unlit item is not lit by the mouse", 0, [] { Operands().Ints({1, int32_t(kItemForcedUnlit), 1}).Run(RunMenuStsSet); },
       {{113, 103, 0, 0, 0}}, kUntouched, true, {0, 0, 0}},
      {"held off by the cursor-hide word", 0, [] { CursorHideWord = 0x10000; }, {{113, 103, kDecide, kDecide, 0}},
       kUntouched, true, {0, 0, 0}},
      {"held off while the message windows are hidden", 0, [] { MessageHideState = 1; },
       {{113, 103, kDecide, kDecide, 0}}, kUntouched, true, {0, 0, 0}},
      {"a pending show is carried out and lifts the hold", 0,
       [] {
         // State 1 alone holds the menu off, as in the case before. With the show request added,
         // the same step lifts the hold and goes on to decide item 1, so no extra step is lost.
         MessageHideState = 1;
         ShowRequest = 1;
       },
       {{113, 103, kDecide, kDecide, 0}}, 1, false, {0, 0, 0}},
      {"a count above 32 is cut", 0, {}, {{113, 103, kDecide, kDecide, 0}}, 1, false, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Registers, hide state and item flags set by one case would leak into the next, so everything
    // is reset and then built again.
    ResetAll();
    Build();
    if (c.setUp) c.setUp();
    // The operand is picked by the case's name: the one containing "above 32" passes 40, the
    // others 3. Rewording that name would quietly turn it into an ordinary three-item case.
    const int32_t count = std::string(c.name).find("above 32") != std::string::npos ? 40 : 3;
    bool holds = false;
    // Each step overwrites holds, so only the last step's value is checked; the result register
    // and the lit items are likewise read after the whole script.
    for (const Input& in : c.steps) holds = Step(in.mx, in.my, in.pressed, in.released, in.repeat, count, c.flags);
    EXPECT_EQ(RegisterFile[kResult], c.result) << c.name;
    EXPECT_EQ(holds, c.holds) << c.name;
    EXPECT_EQ(Shown(), c.shown) << c.name;
  }
}

TEST_F(SpriteMenu, ArrowKeysSkipUndefinedAndDisabledItemsAndWrap) {
  // Item 1 takes part but was never defined by SetMenu; item 3 is disabled.
  MenuSet.itemFlags[1] = 0;
  PlaceChr(13, kLooks, 130, 100, 8, 8, 0);
  // Item 3 is defined first and disabled second, so the arrows pass over it because of the
  // disabled bit and not because it lacks a definition.
  Operands().Ints({3, 13, 1}).Run(RunSetMenu);
  Operands().Ints({3, int32_t(kItemDisabled), 1}).Run(RunMenuStsSet);
  // The mouse position picks the hovered item to start from, and (0, 0) hovers none. warpX is the
  // expected target: the item's left edge plus a quarter of its width, so 120 + 8 / 4 = 122 for
  // item 2.
  struct Case {
    const char* name;
    int32_t mx, my;
    uint32_t repeat;
    int32_t warpX;  // -1: no warp
  } cases[] = {
      {"down from item 0 to item 2", 103, 103, 0x8, 122},
      {"down from item 2 wraps to item 0", 123, 103, 0x8, 102},
      {"page up from item 0 wraps to item 2", 103, 103, 0x40000000u, 122},
      {"forward with nothing hovered starts after the last", 0, 0, 0x2, 102},
      {"back with nothing hovered starts before item 0", 0, 0, 0x1, 122},
      {"no arrow", 103, 103, 0, -1},
  };
  for (const Case& c : cases) {
    // The platform keeps its last warp record, so the position alone cannot show that a new warp
    // took place. The count can: in the "no arrow" case the record still holds the 122 of the case
    // before.
    const uint64_t before = PlatformLastWarp().count;
    // Four items take part, so the undefined item 1 and the disabled item 3 are both in range to
    // be skipped. Moving the cursor does not end the menu, and Step sets the mouse anew, so one
    // case's warp does not shift the next one's start.
    EXPECT_TRUE(Step(c.mx, c.my, 0, 0, c.repeat, 4, 0)) << c.name;
    const PlatformWarpRecord warp = PlatformLastWarp();
    if (c.warpX < 0) {
      EXPECT_EQ(warp.count, before) << c.name;
    } else {
      EXPECT_EQ(warp.count, before + 1) << c.name;
      EXPECT_EQ(std::make_pair(warp.x, warp.y), std::make_pair(c.warpX, 102)) << c.name;  // d = 8 / 4
    }
  }
  // With no items an arrow moves nothing (and divides by nothing).
  const uint64_t before = PlatformLastWarp().count;
  // The mouse is over item 0 with the down arrow on, so only the count of 0, and then -5, keeps
  // the cursor still. The menu goes on waiting in both cases.
  EXPECT_TRUE(Step(103, 103, 0, 0, 0x8, 0, 0));
  EXPECT_TRUE(Step(103, 103, 0, 0, 0x8, -5, 0));
  EXPECT_EQ(PlatformLastWarp().count, before);
}

TEST_F(SpriteMenu, TheItemFlagsOfAStep) {
  // Operand 0 at the end replaces the whole word, so item 2 loses its defined bit here. The step
  // then drops kItemLit and 0x8000, keeps 0x10 and adds kItemUnlit.
  Operands().Ints({2, int32_t(kItemLit | 0x8000 | 0x10), 0}).Run(RunMenuStsSet);
  // The mouse comes onto item 1 in this step, which is why it reads kItemLit; the second step
  // below finds it lit already and reports kItemUnlit although the mouse has not moved.
  Step(113, 103, 0, 0, 0, 3, 0);
  Operands().Ints({1, 300}).Run(RunMenuStsGet);
  Operands().Ints({2, 301}).Run(RunMenuStsGet);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[300]), kItemDefined | kItemHovered | kItemLit);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[301]), 0x10u | kItemUnlit);  // the menu's own bits reset
  // Staying over it: lit already, so bit 10 again.
  Step(113, 103, 0, 0, 0, 3, 0);
  Operands().Ints({1, 300}).Run(RunMenuStsGet);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[300]), kItemDefined | kItemHovered | kItemUnlit);
}

TEST_F(SpriteMenu, MessageHidingOnTheItemsAndCompanions) {
  PlaceChr(20, kLooks, 0, 0, 8, 8, 1);
  Operands().Int(20).Run(RunMenuCSet);
  // Item 0 is lit by hand, so that the hide has something to turn off among the items as well as
  // the companion.
  ChrAt(10)->shown = 1;
  TextDraw.SmoothTextOff = 1;
  HideRequest = 2;
  EXPECT_TRUE(Step(113, 103, 0, 0, 0, 3, 0));
  EXPECT_EQ(ChrAt(20)->shown, 0);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 0, 0}));
  // The request is used up: its value 2 moves into MessageHideState and the request word returns
  // to 0.
  EXPECT_EQ(std::make_pair(HideRequest, MessageHideState), std::make_pair(0, 2));
  EXPECT_EQ(SmoothTextOffSaved, 1);
  // While hidden nothing lights; the show puts the companion back.
  EXPECT_TRUE(Step(113, 103, 0, 0, 0, 3, 0));
  EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 0, 0}));
  // Changed while hidden, so that the 1 expected after the show can only have come from
  // SmoothTextOffSaved.
  TextDraw.SmoothTextOff = 0;
  ShowRequest = 1;
  EXPECT_TRUE(Step(113, 103, 0, 0, 0, 3, 0));
  EXPECT_EQ(ChrAt(20)->shown, 1);
  EXPECT_EQ(std::make_pair(ShowRequest, MessageHideState), std::make_pair(0, 0));
  EXPECT_EQ(TextDraw.SmoothTextOff, 1);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(SpriteMenu, SMenuIgnoresHidingAndPollingAndKeepsTheCursorOn) {
  // SMenu has an item set of its own, so the three items Build gave to Menu have to be defined
  // again for it.
  for (int i = 0; i < 3; ++i) Operands().Ints({i, 10 + i, 1}).Run(RunSetSMenu);
  // This word and the hide state below would each hold Menu off, and the hover register would take
  // its decide button. All three stay set for the decide further down, which still gives item 1.
  CursorHideWord = 0x10000;
  MessageHideState = 1;
  RegisterFile[kHitMapHoverRegister] = 1;
  // Menu would end here with -2 because of the poll flag. SMenu keeps waiting, and holds
  // CursorForceOn at 1 until the decide puts it back to 0.
  EXPECT_TRUE(Step(113, 103, 0, 0, 0, 3, kMenuPoll, RunSMenu));
  EXPECT_EQ(CursorForceOn, 1);
  EXPECT_EQ(Shown(), (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(RegisterFile[kResult], kUntouched);
  EXPECT_FALSE(Step(113, 103, kDecide, kDecide, 0, 3, 0, RunSMenu));
  EXPECT_EQ(RegisterFile[kResult], 1);
  EXPECT_EQ(CursorForceOn, 0);
  // No command sets its rectangle: the rectangle cancel ends it at once.
  EXPECT_FALSE(Step(113, 103, 0, 0, 0, 3, kMenuRectCancel, RunSMenu));
  EXPECT_EQ(RegisterFile[kResult], -1);
  EXPECT_EQ(MenuSet.itemFlags[1] & kItemHovered, 0u);  // the Menu set is another set
}

TEST_F(SpriteMenu, ItemCommandsAndTheirLimits) {
  Operands().Ints({32, 10, 1}).Run(RunSetMenu);
  Operands().Ints({-1, 10, 1}).Run(RunSetMenu);
  EXPECT_TRUE(Logged("item 32 is not 0 to 31"));
  RegisterFile[300] = 7;
  // Reading an item out of range leaves the result register alone, so the 7 stays.
  Operands().Ints({40, 300}).Run(RunMenuStsGet);
  EXPECT_EQ(RegisterFile[300], 7);
  // The last operand chooses how the bits are applied: 1 adds them, 2 removes them, 0 replaces the
  // word. Adding 0x30 and removing 0x10 leaves 0x20 beside the defined bit; the later 0x5 with 0
  // wipes that bit too.
  Operands().Ints({1, 0x30, 1}).Run(RunMenuStsSet);
  Operands().Ints({1, 0x10, 2}).Run(RunMenuStsSet);
  Operands().Ints({1, 300}).Run(RunMenuStsGet);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[300]), kItemDefined | 0x20u);
  Operands().Ints({1, 0x5, 0}).Run(RunMenuStsSet);
  Operands().Ints({1, 300}).Run(RunMenuStsGet);
  EXPECT_EQ(RegisterFile[300], 5);
  // A result register outside the file is not written.
  Operands().Ints({1, 5000}).Run(RunMenuStsGet);
  VmStatus = 0;
  Operands().Ints({3, 5000, 0x6, kHit}).Run(RunMenu);

  // The second 20 is already in the list and is not added again, so the count is 2.
  for (int32_t object : {20, 21, 20}) Operands().Int(object).Run(RunMenuCSet);
  EXPECT_EQ(MenuSet.companionCount, 2);
  // Eighteen more are offered to a list that holds 16. With 20 and 21 in place, 22 to 35 fill the
  // other 14 places and 36 to 39 are dropped.
  for (int32_t object = 22; object < 40; ++object) Operands().Int(object).Run(RunMenuCSet);
  EXPECT_EQ(MenuSet.companionCount, 16);
  EXPECT_EQ(MenuSet.companions[15], 35);
  // Taking out entry 1 moves the later ones down by one, so the order is kept: 22 goes to place 1
  // and 35 to place 14.
  Operands().Int(21).Run(RunMenuCReset);
  EXPECT_EQ(MenuSet.companionCount, 15);
  EXPECT_EQ(MenuSet.companions[1], 22);
  EXPECT_EQ(MenuSet.companions[14], 35);
  // -1 is not looked up as an object but empties the list.
  Operands().Int(-1).Run(RunMenuCReset);
  EXPECT_EQ(MenuSet.companionCount, 0);
  Operands().Int(5).Run(RunMenuCSet);
  Operands().Run(RunMenuInit);
  EXPECT_EQ(MenuSet.companionCount, 0);
  EXPECT_EQ(MenuSet.companions[0], 5);  // the words stay
  EXPECT_EQ(MenuSet.objects[1], 0);
  EXPECT_EQ(MenuSet.itemFlags[1], 0u);
}

TEST_F(SpriteMenu, TheMenuSetsStoredBlock) {
  MenuSet.objects[0] = 10;
  MenuSet.objects[31] = -7;
  MenuSet.present[2] = 1;
  // Lies beyond the 16 companions in use; the block stores all 32 words whatever the count is.
  MenuSet.companions[31] = 1499;
  MenuSet.companionCount = 16;
  MenuSet.itemFlags[31] = 0x80000400u;
  // Given as left, top, width and height but stored as edges: 1 + 30 = 31 and 2 + 40 = 42.
  Operands().Ints({1, 2, 30, 40}).Run(RunSetMenuRect);
  uint8_t block[kMenuSetStateSize];
  WriteMenuSetState(block);
  // The block is little-endian 32-bit words: 32 objects from 0, 32 present words from 128, 32
  // companions from 256, the count at 384, 32 flag words from 388 and the rectangle from 516.
  // Entry 31 of an array is 124 bytes in.
  EXPECT_EQ(GetLeInt(block + 0), 10);
  EXPECT_EQ(GetLeInt(block + 124), -7);
  EXPECT_EQ(GetLeInt(block + 128 + 8), 1);
  EXPECT_EQ(GetLeInt(block + 256 + 124), 1499);
  EXPECT_EQ(GetLeInt(block + 384), 16);
  EXPECT_EQ(GetLe32(block + 388 + 124), 0x80000400u);
  EXPECT_EQ((std::vector<int32_t>{GetLeInt(block + 516), GetLeInt(block + 520), GetLeInt(block + 524),
                                  GetLeInt(block + 528)}),
            (std::vector<int32_t>{1, 2, 31, 42}));
  const SpriteMenuSetRecord written = MenuSet;
  // The live set is cleared before the read, so the match below can only come from the block.
  ResetMenusState();
  ASSERT_EQ(ReadMenuSetState(block, sizeof block), 1);
  EXPECT_EQ(std::memcmp(&MenuSet, &written, sizeof written), 0);

  // A count outside 0 to 16, or a block of another size, is refused whole.
  for (int32_t bad : {17, -1}) {
    uint8_t copy[kMenuSetStateSize];
    std::memcpy(copy, block, sizeof copy);
    PutLeInt(copy + 384, bad);
    // The first object is altered along with the bad count. If the reader copied words before it
    // refused the block, MenuSet.objects[0] would become 77 instead of staying 10.
    PutLeInt(copy, 77);
    EXPECT_EQ(CheckMenuSetState(copy, sizeof copy), 0) << bad;
    EXPECT_EQ(ReadMenuSetState(copy, sizeof copy), 0) << bad;
    EXPECT_EQ(MenuSet.objects[0], 10) << bad;
  }
  // One word short is refused even though the contents are valid, and so is a null block given
  // with the right size.
  EXPECT_EQ(CheckMenuSetState(block, sizeof block - 4), 0);
  EXPECT_EQ(CheckMenuSetState(nullptr, sizeof block), 0);
}

}  // namespace
