// Widget menus: MenuCtrl's sub-commands with their operands and waits, the
// per-step update (hit tests through hit pictures, hover, triggers, the
// animation by rows, hide and show), the actions with the focus move, the
// cursor glide and the input pulses.
#include "menus/widget_menus.h"

#include <algorithm>
#include <functional>

#include "graphics/compose.h"
#include "menus/menu_commands.h"
#include "menus/widget_hidden.h"
#include "menus_fixture.h"
#include "platform/input.h"
#include "script/random.h"
#include "support/operands.h"

namespace {

constexpr int kMenu = 3;
constexpr int32_t kLook = 140, kHit = 141, kFirstChr = 140, kMenuChr = 150;
constexpr uint32_t kVisibleInput = 0x1000002;
constexpr uint32_t kPressed = 0x1000000, kHeld = 0x2000000, kReleased = 0x10000000;

std::vector<std::pair<std::string, int32_t>> g_sounds;
void RecordSound(const char* name, int32_t channel) { g_sounds.emplace_back(name, channel); }

class Widgets : public MenusTest {
 protected:
  void SetUp() override {
    MenusTest::SetUp();
    g_sounds.clear();
    oldPlayer_ = SetWidgetSoundPlayer(RecordSound);
    VmStatus = 0;
  }
  void TearDown() override {
    SetWidgetSoundPlayer(oldPlayer_);
    MenusTest::TearDown();
  }

  static int32_t Ctl(int32_t menu, int32_t sub, std::initializer_list<int32_t> p) {
    int i = 0;
    for (int32_t v : p) MenuParams.integers[i++] = v;
    return ExecMenuCtrl(menu, sub, MenuParams.integers, MenuParams.strings, "");
  }
  static int32_t& Word(int menu, int item, int w) { return WidgetMenu.words[menu][WidgetItemBase(item) + w]; }
  static int32_t& Head(int menu, int w) { return WidgetMenu.words[menu][w]; }
  static int32_t State(int item) { return Word(kMenu, item, kWiState); }
  static int32_t Value(int item, int i) { return Word(kMenu, item, kWiValues + i - 1); }
  static void Trigger(int item, int t, uint32_t word, int32_t a1 = 0, int32_t a2 = 0, int32_t a3 = 0) {
    Word(kMenu, item, kWiTriggers + 4 * t) = static_cast<int32_t>(word);
    Word(kMenu, item, kWiTriggers + 4 * t + 1) = a1;
    Word(kMenu, item, kWiTriggers + 4 * t + 2) = a2;
    Word(kMenu, item, kWiTriggers + 4 * t + 3) = a3;
  }
  static void Step(uint32_t pressed = 0, uint32_t held = 0, uint32_t released = 0) {
    std::memset(LogicalButtons, 0, sizeof LogicalButtons);
    LogicalButtons[kButtonsPressed] = pressed;
    LogicalButtons[kButtonsHeld] = held;
    LogicalButtons[kButtonsReleased] = released;
    UpdateWidgetMenus();
  }

  // Menu 3 (its sprite Chr 150) with four items, Chrs 140 to 143 at
  // (100 + 10k, 100), 4 x 4 each: the look picture 140 has four 4 x 4 cells
  // side by side; every item hit-tests through its own 4 x 4 hit picture
  // 141 + k, all of colour 0x10 + k.
  void FourItems(int32_t kind = 2, uint32_t itemFlags = kVisibleInput) {
    MakeSurf(kLook, 16, 4, 0xFF808080u);
    CellRect cells[4] = {};
    for (int i = 0; i < 4; ++i) cells[i] = CellRect{4 * i, 0, 4, 4, 0, 0};
    ASSERT_EQ(DXGLsetCellTable(kLook, cells, 4, 1), 1);
    PlaceChr(kMenuChr, kLook, 0, 0, 4, 4, 1);
    Ctl(kMenu, kMenuDefine, {0, static_cast<int32_t>(kVisibleInput), kMenuChr});
    for (int k = 0; k < 4; ++k) {
      MakeSurf(kHit + k, 4, 4, 0xFF000010u + k);
      const CellRect hit[2] = {{0, 0, 4, 4, 0, 0}, {0, 0, 4, 4, 0, 0}};
      ASSERT_EQ(DXGLsetCellTable(kHit + k, hit, 2, 1), 1);
      PlaceChr(kFirstChr + k, kLook, 100 + 10 * k, 100, 4, 4, 1);
      Ctl(kMenu, kItemDefine, {k, kind, static_cast<int32_t>(itemFlags), kFirstChr + k, 0, 0, 0, 0});
      Word(kMenu, k, kWiHitPicture) = kHit + k;
      Word(kMenu, k, kWiPicture) = kLook;
    }
  }
  static void Over(int item) { Mouse(101 + 10 * item, 101); }

  WidgetSoundPlayer oldPlayer_ = nullptr;
};

// --- MenuCtrl through its run handler.

void MenuCtrl(const std::vector<int32_t>& ints) {
  Operands o;
  for (int32_t v : ints) o.Int(v);
  o.Run(RunMenuCtrl);
}

TEST_F(Widgets, MenuCtrlWaitsAndResults) {
  FourItems();
  Trigger(1, 4, kPressed | kActionDecide);
  struct Case {
    const char* name;
    std::function<void()> before;
    std::vector<int32_t> call;
    int32_t result;
    bool waits;
  };
  const Case cases[] = {
      {"the hidden test waits while shown", [] {}, {400, kMenu, 18, 81, 0x400000, 3, 241}, 0, true},
      {"and gives 1 once hidden",
       [] {
         Head(kMenu, kWmFlags) |= kWmHideRequest;
         Step();
       },
       {400, kMenu, 18, 81, 0x400000, 3, 241}, 1, false},
      {"sub 19: defined and hidden", [] {}, {400, kMenu, 19, 1, 0}, 1, false},
      {"sub 19: not hidden waits", [] {}, {400, kMenu, 19, -1, 1}, 0, true},
      {"the decided bit in the step after the press",
       [] {
         Over(1);
         Step(0x10);
       },
       {400, kMenu, 4114, 1, 84, 1, 3, 241}, 1, false},
      {"and not in the next", [] { Step(); }, {400, kMenu, 4114, 1, 84, 1, 3, 241}, 0, true},
      {"sub 18 without a comparison gives the value", [] {}, {400, kMenu, 18, 75, 0, 16, 0}, 0x1000003, false},
      {"sub 4 is no sub: the menu operand", [] {}, {400, kMenu, 4}, kMenu, false},
      {"menu 64: a listed sub gives 0", [] {}, {400, 64, 0}, 0, false},
      {"menu 64: an unlisted one its operand", [] {}, {400, 64, 5}, 64, false},
      {"item 64 gives 0", [] {}, {400, kMenu, 4112, 64, 0, 5, 0}, 0, false},
      {"a word past the menu reads 0", [] {}, {400, kMenu, 4112, 63, 499, 0, 16}, 0, false},
      {"a division by 0 is defined", [] {}, {400, kMenu, 16, 1, 0, 19}, 0, false},
      {"8255 waits while nothing is released", [] { LogicalButtons[kButtonsReleased] = 0; }, {400, kMenu, 8255}, 0, true},
      {"and goes on at a release", [] { LogicalButtons[kButtonsReleased] = 0x10; }, {400, kMenu, 8255}, 0, false},
  };
  for (const Case& c : cases) {
    c.before();
    VmStatus = 0;
    RegisterFile[400] = -7;
    MenuCtrl(c.call);
    EXPECT_EQ(RegisterFile[400], c.result) << c.name;
    EXPECT_EQ((VmStatus & kVmRepeat) != 0, c.waits) << c.name;
  }
  EXPECT_TRUE(Logged("outside the menu"));
}

TEST_F(Widgets, LeftOutOperandsKeepThePreviousCall) {
  MenuCtrl({-1, kMenu, kItemDefine, 1, 2, 0, 140, 7, 8, 9, 10});
  MenuCtrl({-1, kMenu, kItemDefine, 2, 2, 0, 141});
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Word(kMenu, 2, kWiPositions + i), 7 + i);
  EXPECT_EQ(Word(kMenu, 2, kWiFlags), 1);
  // Sixteen numbers are kept; more are taken and dropped.
  Operands o;
  o.Ints({-1, kMenu, kMenuWordWrite, 100, 14});
  for (int i = 0; i < 20; ++i) o.Int(50 + i);
  o.Run(RunMenuCtrl);
  EXPECT_EQ(Head(kMenu, 100), 50);
  EXPECT_EQ(Head(kMenu, 113), 63);
  EXPECT_EQ(Head(kMenu, 114), 0);
  EXPECT_EQ(MenuParams.integers[15], 63);
}

TEST_F(Widgets, LockLevelsCount) {
  for (int m : {1, 2}) Ctl(m, kMenuDefine, {5, 0, 0});
  Ctl(4, kMenuDefine, {6, 0, 0});
  Head(2, kWmFlags) |= 0xF00;
  auto level = [](int m) { return (Head(m, kWmFlags) >> 8) & 15; };
  MenuCtrl({-1, 0, kMenuLock, 1, 1, 5, 240});
  EXPECT_EQ(level(1), 1);
  EXPECT_EQ(level(2), 15);
  EXPECT_EQ(level(4), 0);
  MenuCtrl({-1, 0, kMenuLock, 1, 1, 5, 240});
  MenuCtrl({-1, 0, kMenuLock, 0, 1, 5});
  EXPECT_EQ(level(1), 1);
  EXPECT_EQ(level(2), 14);
  MenuCtrl({-1, 0, kMenuLock, -1, 1, 5});
  EXPECT_EQ(level(1), 0);
  EXPECT_EQ(level(2), 0);
  // Sub 0xFFFF clears every menu whatever its operand, and gives it back.
  MenuCtrl({400, 64, kMenuClearAll});
  EXPECT_EQ(RegisterFile[400], 64);
  EXPECT_EQ(Head(1, kWmFlags), 0);
  EXPECT_EQ(Head(4, kWmKind), 0);
}

TEST_F(Widgets, StringsAreCutToTheirFieldsAtAWholeCharacter) {
  auto field = [](const int32_t* words, size_t bytes) {
    std::string s(reinterpret_cast<const char*>(words), bytes);
    return s.substr(0, s.find('\0'));
  };
  const std::string kana = "\x82\xa0";
  struct Case {
    int32_t sub;
    std::string text;
    const int32_t* words;
    size_t bytes, kept;
  } cases[] = {
      {kMenuName, std::string(40, 'n'), &Head(kMenu, kWmName), 32, 31},
      {kMenuName, std::string(30, 'n') + kana, &Head(kMenu, kWmName), 32, 30},
      {kMenuCaption, std::string(300, 'c'), &Head(kMenu, kWmCaption), 260, 259},
      {kItemCaption, std::string(300, 'i'), &Word(kMenu, 5, kWiCaption), 256, 255},
      {kItemName, "item", &Word(kMenu, 5, kWiName), 32, 4},
  };
  for (const Case& c : cases) {
    Operands o;
    o.Ints({-1, kMenu, c.sub});
    if (c.sub == kItemCaption || c.sub == kItemName) o.Int(5);
    o.Str(c.text).Run(RunMenuCtrl);
    EXPECT_EQ(field(c.words, c.bytes), c.text.substr(0, c.kept)) << c.sub << " " << c.text.size();
  }
  // Sub 3 keeps the running script's file with the label.
  ChrRecord* context = CreateChr(20);
  std::memcpy(context->scriptName, "menu.gks", 9);
  VmState.contextChr = context;
  Operands().Ints({-1, kMenu, kMenuScript, 2}).Str("open").Run(RunMenuCtrl);
  VmState.contextChr = nullptr;
  EXPECT_EQ(field(&Head(kMenu, kWmScriptFiles + 16), 32), "menu.gks");
  EXPECT_EQ(field(&Head(kMenu, kWmScriptLabels + 32), 64), "open");
  Operands().Ints({-1, kMenu, kMenuScript, 8}).Str("bad").Run(RunMenuCtrl);
  EXPECT_TRUE(Logged("script pair 8"));
}

// --- The update.

TEST_F(Widgets, TriggerExclusionBits) {
  struct Case {
    const char* name;
    uint32_t item0t4, item1t4, item1t5;
    uint32_t pressed;
    bool decided0, decided1, cancelled1;
  } cases[] = {
      {"both take the button", kPressed | 1, kPressed | 1, 0, 0x10, true, true, false},
      {"bit 20: an earlier item took bit 4", kPressed | 1, kPressed | kTrigMenuBit | 1, 0, 0x10, true, false, false},
      {"bit 20: another bit fires", kPressed | 1, 0, kPressed | kTrigMenuBit | 2, 0x30, true, false, true},
      {"bit 21: the menu fired", kPressed | 1, 0, kPressed | kTrigMenuAny | 2, 0x30, true, false, false},
      {"bit 23: the item fired", 0, kPressed | 1, kPressed | kTrigItemAny | 2, 0x30, false, true, false},
      {"bit 22: only trigger 5 fires on bit 5", 0, kPressed | 1, kPressed | kTrigItemBit | 2, 0x30, false, true, true},
      {"bit 16: not hovered", kPressed | kTrigHovered | 1, 0, 0, 0x10, false, false, false},
      {"the held mask", kHeld | 1, 0, 0, 0, false, false, false},
      {"action 0 fires nothing", kPressed, kPressed | kTrigMenuBit | 1, 0, 0x10, false, true, false},
  };
  FourItems();
  Mouse(0, 0);
  for (const Case& c : cases) {
    Trigger(0, 4, c.item0t4);
    Trigger(1, 4, c.item1t4);
    Trigger(1, 5, c.item1t5);
    Step(c.pressed);
    EXPECT_EQ((State(0) & kWiDecided) != 0, c.decided0) << c.name;
    EXPECT_EQ((State(1) & kWiDecided) != 0, c.decided1) << c.name;
    EXPECT_EQ((State(1) & kWiCancelled) != 0, c.cancelled1) << c.name;
  }
}

TEST_F(Widgets, HitTestsAndHover) {
  FourItems();
  Word(kMenu, 1, kWiFlags) |= kWiHitBlue | kWiMoveSound;
  Over(1);
  Step();
  EXPECT_EQ(Value(1, 4), 0x11);
  EXPECT_EQ(Value(1, 1), 0x11);
  EXPECT_EQ(Value(0, 4), 0);
  EXPECT_NE(State(1) & kWiHovered, 0);
  EXPECT_EQ((State(1) >> 24) & 3, 1);
  ASSERT_EQ(g_sounds.size(), 1u);
  EXPECT_EQ(g_sounds[0], std::make_pair(std::string("SEcmove"), 31));
  Step();  // still hovered: no second sound; the previous values keep one step
  EXPECT_EQ(g_sounds.size(), 1u);
  EXPECT_EQ(Word(kMenu, 1, kWiPrevious + 3), 0x11);
  // 0x2000 on item 0, hit everywhere with 0x1000: items after it are not tested.
  Word(kMenu, 0, kWiFlags) |= kWiHitEverywhere | kWiHitExclusive;
  Step();
  EXPECT_EQ(Value(0, 4), kWiEverywhereColour);
  EXPECT_NE(State(0) & kWiHovered, 0);
  EXPECT_EQ(Value(1, 4), 0);
  EXPECT_EQ(State(1) & kWiHovered, 0);
  // Kind 204: tested, never hovered, never animated.
  Word(kMenu, 0, kWiFlags) &= ~(kWiHitEverywhere | kWiHitExclusive);
  Word(kMenu, 1, kWiKind) = 204;
  ChrAt(kFirstChr + 1)->shown = 5;
  Step();
  EXPECT_EQ(Value(1, 4), 0x11);
  EXPECT_EQ(State(1) & kWiHovered, 0);
  EXPECT_EQ(ChrAt(kFirstChr + 1)->shown, 5);
  // Lock level 1: results reset every step, no hit test, no animation.
  Word(kMenu, 1, kWiKind) = 2;
  Head(kMenu, kWmFlags) |= 0x100;
  ChrAt(kFirstChr + 1)->shown = 5;
  Step();
  EXPECT_EQ(Value(1, 4), 0);
  EXPECT_EQ(State(1) & kWiHovered, 0);
  EXPECT_EQ(ChrAt(kFirstChr + 1)->shown, 5);
}

TEST_F(Widgets, TheHitPictureIsSwappedInAndPutBack) {
  FourItems(501);
  Over(2);
  const ChrRecord before = *ChrAt(kFirstChr + 2);
  Step();
  EXPECT_EQ(Value(2, 4), 0x12);
  ChrRecord after = *ChrAt(kFirstChr + 2);
  EXPECT_EQ(after.colourKey, before.colourKey);
  // The animation gave it a look cell of its own; the source stays the look.
  EXPECT_EQ(after.sourceSurface, kLook);
  // 0x800: the mouse relative to the sprite.
  Word(kMenu, 2, kWiFlags) |= kWiHitPosition;
  Mouse(123, 102);
  Step();
  EXPECT_EQ(Value(2, 1), 3);
  EXPECT_EQ(Value(2, 2), 2);
}

TEST_F(Widgets, TheInputMethodLetsOnlyMouseHeldTriggersFire) {
  FourItems();
  Over(0);
  Trigger(0, 4, kPressed | 1);
  InputLayer.ImeOpenStatus = 1;
  Step(0x10);
  EXPECT_EQ(State(0) & kWiDecided, 0);
  InputState.current[kSlotMouseFirst + 1] = kSlotOn;
  Step(0x10);
  EXPECT_NE(State(0) & kWiDecided, 0);
}

TEST_F(Widgets, AnimationRowsRunByTheirDurations) {
  FourItems();
  Mouse(0, 0);
  // Row 2 (look 1, not hovered): cells 1 and 2 for five steps each, looping.
  int32_t* row2 = &Word(kMenu, 0, kWiAnimation + 4 * 8 * 2);
  const int32_t table[] = {1, 0, 5, 0, 2, 0, 5, -2, 0, 0, 0, 0};
  std::copy(std::begin(table), std::end(table), row2);
  std::string frames;
  for (int i = 0; i < 16; ++i) {
    Step();
    frames += static_cast<char>('0' + Word(kMenu, 0, kWiFrame));
  }
  EXPECT_EQ(frames, "0000111110000011");
  EXPECT_EQ(ChrAt(kFirstChr)->sourceX, 8);  // frame 1: cell 2
  // Cell -101: shown, the cell kept; -103: shown; a negative cell: hidden.
  for (int32_t cell : {-101, -103, -5}) {
    row2[0] = row2[4] = cell;
    Step();
    EXPECT_EQ(ChrAt(kFirstChr)->shown, cell == -5 ? 0 : 1) << cell;
    EXPECT_EQ(ChrAt(kFirstChr)->sourceX, 8) << cell;
  }
  // A jump out of the row's eight frames goes back to frame 0.
  row2[0] = 1;
  row2[2] = 1;
  row2[3] = 40;
  Word(kMenu, 0, kWiFrame) = 0;
  Word(kMenu, 0, kWiTimer) = 0;
  Step();
  EXPECT_EQ(Word(kMenu, 0, kWiFrame), 0);
}

TEST_F(Widgets, LinkedHoverAndMirror) {
  FourItems();
  // Item 0's hover target is item 2: coming to item 0 from item 2 plays no
  // move sound, since the target (later in item order) was hovered.
  Word(kMenu, 0, kWiFlags) |= kWiLinkedHover | kWiMoveSound;
  Word(kMenu, 0, kWiLink) = 2;
  Over(2);
  Step();
  Over(0);
  Step();
  EXPECT_NE(State(2) & kWiHovered, 0);
  EXPECT_TRUE(g_sounds.empty());
  Over(3);
  Step();
  Over(0);
  Step();
  EXPECT_EQ(g_sounds.size(), 1u);
  // Kind 99 copies the hovered item before it; the link 99 is no link.
  Word(kMenu, 3, kWiKind) = 99;
  Word(kMenu, 3, kWiFlags) |= kWiHitEverywhere;
  Word(kMenu, 0, kWiGrid + 1) = 7;
  Word(kMenu, 0, kWiPositions) = 9;
  Word(kMenu, 3, kWiLink) = 99;
  Word(kMenu, 3, kWiFlags) |= kWiLinkedState;
  Step();
  EXPECT_EQ(Word(kMenu, 3, kWiGrid + 1), 0);  // item 2, the last hovered, has none
  Word(kMenu, 2, kWiGrid + 1) = 4;
  Step();
  EXPECT_EQ(Word(kMenu, 3, kWiGrid + 1), 4);
  EXPECT_EQ(Value(3, 4), 0);  // item 2's values, not its own hit
}

TEST_F(Widgets, HideAndShow) {
  FourItems(204);
  ChrAt(kFirstChr + 1)->shown = 3;
  Head(kMenu, kWmFlags) |= kWmHideRequest;
  Step();
  EXPECT_NE(Head(kMenu, kWmState) & kWmHidden, 0);
  for (int32_t id : {kMenuChr, kFirstChr, kFirstChr + 1}) {
    EXPECT_EQ(ChrAt(id)->shown, -1) << id;
    EXPECT_TRUE(WidgetHidesChr(id, -1)) << id;
  }
  // A script's change while hidden is what the show gives back.
  ChrAt(kFirstChr + 1)->shown = 7;
  Step();
  EXPECT_EQ(ChrAt(kFirstChr + 1)->shown, -1);
  // The composition leaves the hidden Chrs out.
  Graphics.RedrawAllFlag = 1;
  BuildRedrawList();
  for (int i = 0; i < Graphics.RedrawList.count; ++i)
    EXPECT_TRUE(Graphics.RedrawList.ids[i] < kFirstChr || Graphics.RedrawList.ids[i] > kMenuChr);
  Head(kMenu, kWmFlags) |= kWmShowRequest;
  Step();
  EXPECT_EQ(Head(kMenu, kWmState) & kWmHidden, 0);
  EXPECT_EQ(ChrAt(kFirstChr + 1)->shown, 7);
  EXPECT_EQ(ChrAt(kFirstChr)->shown, 1);
  EXPECT_EQ(ChrAt(kMenuChr)->shown, 1);
  EXPECT_FALSE(WidgetHidesChr(kFirstChr, -1));
  // CShow -1 on a Chr no hide marked draws as before.
  ChrAt(kFirstChr)->shown = -1;
  BuildRedrawList();
  bool listed = false;
  for (int i = 0; i < Graphics.RedrawList.count; ++i) listed |= Graphics.RedrawList.ids[i] == kFirstChr;
  EXPECT_TRUE(listed);
}

// Animated items of a hidden menu stay hidden and unchanged step after
// step, so a hidden menu leaves the page alone; the show gives back what
// the hide saved.
TEST_F(Widgets, AHiddenMenuLeavesItsAnimatedSpritesAlone) {
  FourItems();
  int32_t* row2 = &Word(kMenu, 0, kWiAnimation + 4 * 8 * 2);
  const int32_t table[] = {1, 0, 2, 0, 2, 0, 2, -2, 0, 0, 0, 0};
  std::copy(std::begin(table), std::end(table), row2);
  Step();
  ASSERT_EQ(ChrAt(kFirstChr)->shown, 1);
  Head(kMenu, kWmFlags) |= kWmHideRequest;
  Step();
  for (int i = 0; i < 6; ++i) {
    for (int32_t id : {kMenuChr, kFirstChr}) ChrAt(id)->changed = 0;
    Step();
    for (int32_t id : {kMenuChr, kFirstChr}) {
      EXPECT_EQ(ChrAt(id)->shown, -1) << id << " step " << i;
      EXPECT_EQ(ChrAt(id)->changed, 0) << id << " step " << i;
    }
  }
  Head(kMenu, kWmFlags) |= kWmShowRequest;
  Step();
  EXPECT_EQ(ChrAt(kFirstChr)->shown, 1);
  EXPECT_EQ(ChrAt(kMenuChr)->shown, 1);
  EXPECT_EQ(ChrAt(kFirstChr)->showDepth, 0);
}

TEST_F(Widgets, TheTakeOverOwnsBit31OfKeyMouse) {
  KeyMouseFlag = 0x5;
  Mouse(10, 20);
  Ctl(kMenu, kCursorSwitches, {1, 0});
  Ctl(kMenu, kGlideStart, {kGlideLinear, 30, 40, 2});
  UpdateWidgetMenus();
  EXPECT_EQ(static_cast<uint32_t>(KeyMouseFlag), 0x80000005u);
  EXPECT_EQ(PlatformLastWarp().x, 20);
  EXPECT_EQ(PlatformLastWarp().y, 30);
  Ctl(kMenu, kCursorSwitches, {0, 0});
  UpdateWidgetMenus();
  EXPECT_EQ(KeyMouseFlag, 0x5);
}

// --- Actions.

TEST_F(Widgets, Actions) {
  FourItems();
  struct Case {
    const char* name;
    int32_t action, a0, a1;
    int32_t result, used;
    int word;  // the item word that changes (0: none)
    int32_t start, expect;
    uint32_t stateBit;
  } cases[] = {
      {"0x12 at its bound", 0x12, 5, 0, 1, 1, kWiValues, 5, 5, 0},
      {"0x12 below it", 0x12, 5, 0, 1, 1, kWiValues, 4, 5, kWiValueStepped},
      {"0x41 above its bound", 0x41, 0, 0, 1, 1, kWiValues + 3, 3, 2, kWiValueStepped},
      {"0x24 steps position 2", 0x24, 9, 0, 1, 1, kWiPositions + 1, 3, 4, kWiPositionStepped},
      {"0x33 at its bound", 0x33, 3, 0, 1, 1, kWiPositions + 2, 3, 3, 0},
      {"15 is known and does nothing", 15, 0, 0, 1, 0, 0, 0, 0, 0},
      {"0x51 is unknown", 0x51, 0, 0, 0, 0, 0, 0, 0, 0},
      {"0x10 is unknown", 0x10, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Word(kMenu, 0, kWiState) = 0;
    if (c.word) Word(kMenu, 0, c.word) = c.start;
    const int32_t args[2] = {c.a0, c.a1};
    int32_t used = 0;
    EXPECT_EQ(PerformWidgetAction(kMenu, 0, c.action, args, 2, &used), c.result) << c.name;
    EXPECT_EQ(used, c.used) << c.name;
    if (c.word) {
      EXPECT_EQ(Word(kMenu, 0, c.word), c.expect) << c.name;
    }
    EXPECT_EQ(static_cast<uint32_t>(State(0)), c.stateBit) << c.name;
  }
  // Registers within bounds; one outside the file changes nothing, still known.
  RegisterFile[401] = 3;
  const int32_t down[2] = {401, 2}, set[2] = {401, 9}, bad[2] = {5000, 1};
  int32_t used = 0;
  EXPECT_EQ(PerformWidgetAction(kMenu, 0, 0xF1, down, 2, &used), 1);
  EXPECT_EQ(PerformWidgetAction(kMenu, 0, 0xF1, down, 2, &used), 1);
  EXPECT_EQ(RegisterFile[401], 2);
  EXPECT_EQ(PerformWidgetAction(kMenu, 0, 0xF3, set, 2, &used), 1);
  EXPECT_EQ(RegisterFile[401], 9);
  EXPECT_EQ(PerformWidgetAction(kMenu, 0, 0xF2, bad, 2, &used), 1);
  EXPECT_EQ(used, 8);
  EXPECT_TRUE(Logged("register 5000"));
  // Arguments past those given read 0.
  Word(kMenu, 0, kWiValues) = 1;
  EXPECT_EQ(PerformWidgetAction(kMenu, 0, 0x11, nullptr, 0, nullptr), 1);
  EXPECT_EQ(Value(0, 1), 0);
  // Decide and cancel sound by the linked item's flags.
  Word(kMenu, 0, kWiFlags) |= kWiLinkedState;
  Word(kMenu, 0, kWiLink) = 1;
  Word(kMenu, 1, kWiFlags) |= kWiDecideSound;
  PerformWidgetAction(kMenu, 0, kActionDecide, nullptr, 0, nullptr);
  PerformWidgetAction(kMenu, 0, kActionCancel, nullptr, 0, nullptr);
  ASSERT_EQ(g_sounds.size(), 1u);
  EXPECT_EQ(g_sounds[0], std::make_pair(std::string("SEok"), 30));
  EXPECT_EQ(State(0) & 3, 3);
}

TEST_F(Widgets, ATriggersSecondActionReadsAfterTheFirst) {
  FourItems();
  Mouse(0, 0);
  // 0xF2 (register 402, bound 9) then 0x12 with the third argument as bound.
  Trigger(0, 4, kPressed | 0xF2 | 0x12 << 8, 402, 9, 2);
  Word(kMenu, 0, kWiValues) = 0;
  Step(0x10);
  EXPECT_EQ(RegisterFile[402], 1);
  // The values were reset before the triggers: -1 then one step up.
  EXPECT_EQ(Value(0, 1), 0);
  // Item 63's last trigger: its second action's argument is past the menu.
  Ctl(kMenu, kItemDefine, {63, 2, static_cast<int32_t>(kVisibleInput), kFirstChr + 3});
  Word(kMenu, 63, kWiTriggers + 4 * 31) = static_cast<int32_t>(0x2000000u | 0xF3 | 0x12 << 8);
  Word(kMenu, 63, kWiTriggers + 4 * 31 + 1) = 403;
  Word(kMenu, 63, kWiTriggers + 4 * 31 + 2) = 6;
  Word(kMenu, 63, kWiTriggers + 4 * 31 + 3) = 0;
  Step(0, 0x80000000u);
  EXPECT_EQ(RegisterFile[403], 6);
  EXPECT_EQ(Value(63, 1), 0);  // bound 0, read past the end: -1 goes up to it
}

// A 3 x 3 grid in two g0 groups: items 0-5 in group 1 (rows of three at
// g1 0, 1, 2 and g2 0, 1), items 6-8 in group 2 (g1 0, 1, 2).
class Focus : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    Ctl(kMenu, kMenuDefine, {0, static_cast<int32_t>(kVisibleInput), 0});
    MakeSurf(kLook, 16, 16, 0xFF808080u);
    for (int k = 0; k < 9; ++k) {
      ChrRecord* c = PlaceChr(kFirstChr + k, kLook, 100 * (k % 3), 100 * (k / 3), 10, 20, 1);
      c->anchorX = 2;
      Ctl(kMenu, kItemDefine, {k, 2, static_cast<int32_t>(kVisibleInput), kFirstChr + k});
      Word(kMenu, k, kWiGrid) = k < 6 ? 1 : 2;
      Word(kMenu, k, kWiGrid + 1) = k % 3;
      Word(kMenu, k, kWiGrid + 2) = k / 3;
    }
  }
  // Where the focus move from `from` with `d` puts the mouse.
  static int Move(int from, uint32_t d) {
    const uint64_t warps = PlatformLastWarp().count;
    const int32_t arg = static_cast<int32_t>(d);
    PerformWidgetAction(kMenu, from, kActionFocus, &arg, 1, nullptr);
    const PlatformWarpRecord m = PlatformLastWarp();
    if (m.count == warps) return -1;
    for (int k = 0; k < 9; ++k)
      if (m.x == 100 * (k % 3) - 2 + 5 && m.y == 100 * (k / 3) + 10) return k;
    return -2;
  }
};

TEST_F(Focus, DirectionsWrapNegationAndGroups) {
  struct Case {
    const char* name;
    int from;
    uint32_t d;
    int to;
  } cases[] = {
      {"0x01: next g1 in the group", 0, 0x01, 1},
      {"0x01 at the end moves nothing", 2, 0x01, -1},
      {"0x21: wraps to the smallest g1", 2, 0x21, 0},
      {"0x11: back", 2, 0x11, 1},
      {"0x02: next g2 of the group", 1, 0x02, 3},
      {"0x08: the other group", 0, 0x08, 6},
      {"0x0201: the last byte that finds one decides", 0, 0x0201, 3},
      {"0x80000001: the bytes taken unsigned", 0, 0x80000001u, 1},
      {"key kind 9 finds nothing", 0, 0x09, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Move(c.from, c.d), c.to) << c.name;
  // An item out of sight, without input or of kind 99 is passed over.
  Word(kMenu, 1, kWiFlags) |= kWiVisibilityOff;
  Word(kMenu, 4, kWiFlags) |= kWiInputOff;
  EXPECT_EQ(Move(0, 0x01), 2);
  Word(kMenu, 2, kWiKind) = 99;
  EXPECT_EQ(Move(0, 0x01), 5);
  FreeChr(kFirstChr + 5);
  EXPECT_EQ(Move(0, 0x01), -1);
}

TEST_F(Focus, TheShellSortMayTakeALaterEqualKey) {
  // Keys 9, 1, 5, 5, 1, 5 on items 1 to 6 (g1, all in group 1), from item 0
  // with key 0: the gap-1 pass after the gap-4 one leaves item 5 first.
  const int32_t keys[] = {9, 1, 5, 5, 1, 5};
  for (int k = 0; k < 9; ++k) Word(kMenu, k, kWiGrid) = 1;
  Word(kMenu, 0, kWiGrid + 1) = 0;
  for (int i = 0; i < 6; ++i) Word(kMenu, 1 + i, kWiGrid + 1) = keys[i];
  Word(kMenu, 7, kWiFlags) = 0;
  Word(kMenu, 8, kWiFlags) = 0;
  // Six entries: the first gap is 4 (not below 6 / 3 = 2).
  EXPECT_EQ(Move(0, 0x01), 5);
}

// --- Glide and pulses.

TEST_F(Widgets, LinearGlide) {
  Mouse(100, 100);
  Ctl(kMenu, kGlideStart, {kGlideLinear, 200, 300, 4});
  const int32_t want[][2] = {{125, 150}, {150, 200}, {175, 250}, {200, 300}, {200, 300}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 0) << i;
    StepCursorGlide();
    EXPECT_EQ(CursorGlide.x, want[i][0]) << i;
    EXPECT_EQ(CursorGlide.y, want[i][1]) << i;
  }
  EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 1);
  EXPECT_EQ(Ctl(kMenu, kGlideRead, {0}), 0x10001);
  EXPECT_EQ(Ctl(kMenu, kGlideRead, {3, 1}), 4);
  EXPECT_EQ(Ctl(kMenu, kGlideRead, {1, 1}), 100);
  EXPECT_EQ(Ctl(kMenu, kGlideRead, {2, 2}), 0);
}

TEST_F(Widgets, EasedGlidesKeepTheirEndsAndMoveOneWay) {
  for (int32_t kind : {kGlideSine, kGlideCosine}) {
    Mouse(-1000000, 50);
    Ctl(kMenu, kGlideStart, {kind, 2000000000, 50, 8});
    int32_t last = -1000000;
    for (int i = 0; i < 8; ++i) {
      StepCursorGlide();
      EXPECT_GE(CursorGlide.x, last) << kind << " " << i;
      last = CursorGlide.x;
    }
    EXPECT_EQ(CursorGlide.x, 2000000000) << kind;
    EXPECT_EQ(CursorGlide.y, 50) << kind;
    StepCursorGlide();
    EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 1) << kind;
  }
  // Duration 0 finishes in the first step at the target.
  Ctl(kMenu, kGlideStart, {kGlideCosine, 7, 8, 0});
  StepCursorGlide();
  EXPECT_EQ(CursorGlide.x, 7);
  EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 1);
}

TEST_F(Widgets, ConstantSpeedGlide) {
  Mouse(0, 0);
  Ctl(kMenu, kGlideStart, {kGlideSpeed, 30, 40, 20});
  StepCursorGlide();
  EXPECT_EQ(CursorGlide.x, 12);
  EXPECT_EQ(CursorGlide.y, 16);
  StepCursorGlide();
  StepCursorGlide();
  EXPECT_EQ(CursorGlide.x, 30);
  EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 1);
  // Speed 0 never arrives; the target at the start finishes at once, also
  // with a negative speed.
  Ctl(kMenu, kGlideStart, {kGlideSpeed, 30, 40, 0});
  for (int i = 0; i < 10; ++i) StepCursorGlide();
  EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 0);
  EXPECT_EQ(CursorGlide.x, 0);
  for (int32_t speed : {0, -3}) {
    Ctl(kMenu, kGlideStart, {kGlideSpeed, 0, 0, speed});
    StepCursorGlide();
    EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 1) << speed;
  }
  // Far corners and a negative speed stay defined.
  Mouse(-2000000000, -2000000000);
  Ctl(kMenu, kGlideStart, {kGlideSpeed, 2000000000, 2000000000, -2000000000});
  for (int i = 0; i < 4; ++i) StepCursorGlide();
  EXPECT_EQ(Ctl(kMenu, kGlideWait, {}), 0);
}

TEST_F(Widgets, ThePressPreset) {
  Ctl(kMenu, kPulseDefine, {0x1F, -1, 0x10, 2, 3, 10});
  std::string pressed, held, released, repeat;
  for (int step = 1; step <= 15; ++step) {
    StepInputPulses();
    const uint32_t* m = WidgetInputCopy.LogicalButtons;
    pressed += m[kButtonsPressed] ? 'p' : '.';
    held += m[kButtonsHeld] ? 'h' : '.';
    released += m[kButtonsReleased] ? 'r' : '.';
    repeat += (m[kButtonsRepeat] | m[kButtonsSlowRepeat]) ? 'x' : '.';
  }
  EXPECT_EQ(pressed, "..p............");
  EXPECT_EQ(held, "..hhhhhhhhhh...");
  EXPECT_EQ(released, "............r..");
  // The repeat pulses run by the same pattern and end off.
  EXPECT_EQ(repeat, "..xxxxxxxxxx...");
  EXPECT_EQ(Ctl(kMenu, kPulseWait, {}), 1);
  EXPECT_EQ(Ctl(kMenu, kPulseRead, {0}), static_cast<int32_t>(0x1F001F));
  EXPECT_EQ(Ctl(kMenu, kPulseRead, {1, 3}), 0x10);
  EXPECT_EQ(Ctl(kMenu, kPulseRead, {2, 2, 3}), 3);
  EXPECT_EQ(Ctl(kMenu, kPulseRead, {2, 16, 0}), 0);
  EXPECT_EQ(Ctl(kMenu, kPulseRead, {2, 0, 9}), 0);
}

TEST_F(Widgets, APulseEndingAfterAnOddStepStaysOn) {
  Ctl(kMenu, kPulseDefine, {0x8, 3, 0x40, 1, 2});
  std::string on;
  for (int step = 1; step <= 5; ++step) {
    StepInputPulses();
    on += WidgetInputCopy.LogicalButtons[kButtonsRepeat] == 0x40 ? 'x' : '.';
  }
  EXPECT_EQ(on, ".xxxx");
  EXPECT_EQ(Ctl(kMenu, kPulseWait, {}), 1);
}

TEST_F(Widgets, PulsesFireATriggerWithoutInput) {
  FourItems();
  Mouse(0, 0);
  Trigger(0, 4, kPressed | 1);
  Ctl(kMenu, kCursorSwitches, {0, 1});
  Ctl(kMenu, kPulseDefine, {0x1, 0, 0x10, 2, 2, 1});
  Step(0x10);  // the player's press does not reach the triggers
  EXPECT_EQ(State(0) & kWiDecided, 0);
  Step();
  EXPECT_NE(State(0) & kWiDecided, 0);
  Step();
  EXPECT_EQ(State(0) & kWiDecided, 0);
}

}  // namespace
