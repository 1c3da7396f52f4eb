// The popup command menus: the queue's operations, opening and closing with
// what they raise and give back, the command chain, placement, hover,
// decide and cancel, the direction buttons, the hide, freeze and pause
// cascade, and the voices.
#include <algorithm>
#include <vector>

#include "effects/effects_view.h"
#include "menus/popup.h"
#include "menus_fixture.h"
#include "platform/input.h"

namespace {

using Commands = std::vector<uint32_t>;

// Builds a queue by writing the slots directly, so a case can start from any order of commands.
// Nothing here checks the length: the list must fit the queue's 16 slots.
PopupCommandQueueRecord QueueOf(const Commands& commands) {
  PopupCommandQueueRecord q = {};
  for (uint32_t c : commands) q.commands[q.count++] = c;
  return q;
}
// Copies just the first count slots, so whatever an operation leaves behind the end of the queue
// doesn't enter the comparison.
Commands CommandsOf(const PopupCommandQueueRecord& q) { return Commands(q.commands, q.commands + q.count); }

// Menu 1: four commands; menu 3: two; menu 5: two.
const Commands kEight = {0x101, 0x305, 0x102, 0x500, 0x306, 0x103, 0x501, 0x104};

// One call of PopupQueueControl: sub picks the operation, menu and n pick the command it works on,
// and command is the value to insert or replace with. The queue is changed in place, so both the
// returned number and the queue afterwards are checked. A command holds its menu above the low
// byte: 0x305 belongs to menu 3.
struct QueueCase {
  const char* name;
  Commands before;
  int32_t sub, menu, n;
  uint32_t command;
  int32_t result;
  Commands after;
};

// A queue with no free slot, 0x100 to 0x10F, all of menu 1. Cases that insert into it show which
// command is lost.
Commands Sixteen() {
  Commands c;
  for (uint32_t i = 0; i < 16; ++i) c.push_back(0x100 + i);
  return c;
}
// Takes its list by value, so kEight itself stays unchanged for the rows after it.
Commands Appended(Commands c, uint32_t last) {
  c.push_back(last);
  return c;
}

// The fall-backs depend on n against the whole queue's count, not the menu's. Menu 3 has two
// commands in kEight, at places 1 and 4. With n 5, below the count of 8, there is no such command
// and the result is the menu's count, 2; with n 8 the menu's last one, 0x306, is taken. An
// insertion with n 5 thus goes to the end of the queue, but with n 8 to place 5, right behind
// 0x306.
TEST(PopupQueue, OperationsAndTheirFallBacks) {
  // What a front insertion must leave of a full queue: 0x1FF first, the rest moved back by one,
  // and 0x10F pushed out.
  Commands frontOfFull = Sixteen();
  frontOfFull.insert(frontOfFull.begin(), 0x1FF);
  frontOfFull.pop_back();
  const QueueCase cases[] = {
      {"17 counts the menu's commands", kEight, 17, 3, 0, 0, 2, kEight},
      {"17 with menu -1 counts all", kEight, 17, -1, 0, 0, 8, kEight},
      {"18 the n-th", kEight, 18, 3, 1, 0, 0x306, kEight},
      {"18 with n -1 the first", kEight, 18, 1, -1, 0, 0x101, kEight},
      {"18 without an n-th inside the queue: the count", kEight, 18, 3, 5, 0, 2, kEight},
      {"18 with n at the queue's count: the last", kEight, 18, 3, 8, 0, 0x306, kEight},
      {"18 of a menu without commands", kEight, 18, 7, 8, 0, 0, kEight},
      {"19 ahead of the n-th", kEight, 19, 3, 1, 0x3AA, 1, {0x101, 0x305, 0x102, 0x500, 0x3AA, 0x306, 0x103, 0x501, 0x104}},
      {"19 without an n-th inside: at the end", kEight, 19, 3, 5, 0x3AA, 2, Appended(kEight, 0x3AA)},
      {"19 with n beyond: behind the menu's last", kEight, 19, 3, 8, 0x3AA, 2,
       {0x101, 0x305, 0x102, 0x500, 0x306, 0x3AA, 0x103, 0x501, 0x104}},
      {"19 with menu and n -1: the front", kEight, 19, -1, -1, 0x1F1, 0,
       {0x1F1, 0x101, 0x305, 0x102, 0x500, 0x306, 0x103, 0x501, 0x104}},
      {"19 with menu and n -1 on an empty queue", {}, 19, -1, -1, 0x101, 0, {0x101}},
      {"19 for a menu without commands, n -1: the end", kEight, 19, 7, -1, 0x700, 0, Appended(kEight, 0x700)},
      {"19 with n 1 behind a lone command", {0x2F0}, 19, 2, 1, 0x900, 1, {0x2F0, 0x900}},
      {"20 replaces the n-th", kEight, 20, 5, 1, 0x5BB, 1, {0x101, 0x305, 0x102, 0x500, 0x306, 0x103, 0x5BB, 0x104}},
      {"20 with n beyond: the last", kEight, 20, 5, 9, 0x5BB, 2, {0x101, 0x305, 0x102, 0x500, 0x306, 0x103, 0x5BB, 0x104}},
      {"20 without an n-th inside: nothing", kEight, 20, 5, 3, 0x5BB, 2, kEight},
      {"21 with n -1 removes the first", kEight, 21, 1, -1, 0, 0, {0x305, 0x102, 0x500, 0x306, 0x103, 0x501, 0x104}},
      {"21 with n beyond removes the last", kEight, 21, 1, 8, 0, 4, {0x101, 0x305, 0x102, 0x500, 0x306, 0x103, 0x501}},
      {"21 of a menu without commands", kEight, 21, 7, 8, 0, 0, kEight},
      {"16 removes one menu's commands, the others in order", kEight, 16, 3, 0, 0, 0,
       {0x101, 0x102, 0x500, 0x103, 0x501, 0x104}},
      {"16 with menu -1 empties the queue", kEight, 16, -1, 0, 0, 0, {}},
      {"an operation not listed", kEight, 22, 3, 0, 0x3AA, 0, kEight},
      {"a full queue loses its last to an insertion", Sixteen(), 19, -1, -1, 0x1FF, 0, frontOfFull},
      {"an insertion at 16 is dropped", Sixteen(), 19, 7, 0, 0x700, 0, Sixteen()},
      {"behind a last command at 15 is 16 too", Sixteen(), 19, 1, 16, 0x1AA, 16, Sixteen()},
  };
  // Each case gets a queue of its own, since the operations edit it in place and the rows mustn't
  // depend on their order.
  for (const QueueCase& c : cases) {
    PopupCommandQueueRecord q = QueueOf(c.before);
    EXPECT_EQ(PopupQueueControl(q, c.sub, c.menu, c.n, c.command), c.result) << c.name;
    EXPECT_EQ(CommandsOf(q), c.after) << c.name;
  }
}

// A code of 100 or more carries its own variant: 305 is group 5 (305 % 100), variant 3 (305 /
// 100), whatever the pick. A small positive code leaves the variant to the pick: 7 gives 0, -1 or
// 2 for picks 0, 1 and 2. A negative code plays under pick 1 alone, as -7 gives group 7, variant
// -3. INT32_MIN has no positive counterpart in 32 bits, so it must come through as it is.
TEST(PopupVoices, CodesAndTheGlobalPick) {
  struct Case {
    int32_t code, pick;
    MenuVoiceChoice want;
  } cases[] = {
      {0, 0, {false, 0, 0}},     {0, 1, {false, 0, 0}},      {0, 2, {false, 0, 0}},
      {7, 0, {true, 7, 0}},      {7, 1, {true, 7, -1}},      {7, 2, {true, 7, 2}},
      {-7, 0, {false, -7, 0}},   {-7, 1, {true, 7, -3}},     {-7, 2, {false, -7, 2}},
      {305, 0, {true, 5, 3}},    {305, 1, {true, 5, 3}},     {305, 2, {true, 5, 3}},
      {INT32_MIN, 1, {true, INT32_MIN, -3}},  // no group: the voice layer plays nothing
  };
  for (const Case& c : cases) {
    const MenuVoiceChoice v = ChooseMenuVoice(c.code, c.pick);
    EXPECT_EQ(v.play, c.want.play) << c.code << " " << c.pick;
    // A choice that doesn't play has no meaningful group or variant, so the numbers in the silent
    // rows are not compared.
    if (v.play) {
      EXPECT_EQ(std::make_pair(v.group, v.variant), std::make_pair(c.want.group, c.want.variant)) << c.code << " " << c.pick;
    }
  }
}

constexpr int32_t kFramePicture = 50, kItemPicture = 51, kMaskPicture = 52;

// Drives the menus as the engine does: words describe a menu, commands go into the queue, and each
// UpdatePopupMenus call is one step that runs them and then reads the mouse and buttons.
// PopupMenuControl's first argument chooses between clearing all words (0), writing an entry (1)
// and reading (2).
class Popup : public MenusTest {
 protected:
  // The base class resets the graphics state, so it has to run before the surfaces are made. The
  // item picture is 40 high for items of 20: the upper half is the normal look, the lower half the
  // lit one.
  void SetUp() override {
    MenusTest::SetUp();
    MakeSurf(kFramePicture, 120, 80, 0xFF404040u);
    MakeSurf(kItemPicture, 60, 40, 0xFF808080u);
    MakeSurf(kMaskPicture, 120, 80, 0xFF0000FFu);
  }
  // Menu m: a 120 x 80 frame (Chr base) at (300, 200) and `items` items of
  // 60 x 20 (Chrs base + 1 + k) at (310, 210 + 25k); item k decides
  // command 0x10 + k of the menu, a cancel gives 0x1F.
  static void Describe(int32_t m, uint32_t flags, int32_t items, int32_t base, int32_t defaultItem = 0) {
    // Header words: flags, item count, default item, then the cancel command in word 4. From word
    // 6 on each item has two words, the first being its decide command, so item 1 of menu 1 has
    // 0x111 in word 8.
    int32_t header[32] = {static_cast<int32_t>(flags), items, defaultItem, 0, m * 256 + 0x1F, 0};
    for (int k = 0; k < 8; ++k) header[6 + 2 * k] = m * 256 + 0x10 + k;
    PopupMenuControl(1, m, 0, header);
    // Look words: surface, mask surface (-1 for none), Chr, source x, y, width and height, anchor
    // x and y, place x and y, then z and priority.
    const int32_t frame[32] = {kFramePicture, -1, base, 0, 0, 120, 80, 0, 0, 300, 200, 5, 3};
    PopupMenuControl(1, m, 1, frame);
    // Looks for seven items are written whatever the header's count is, filling entries 2 to 15.
    // The count alone decides how many sprites an opening makes, which lets a test ask for more or
    // fewer items than are described.
    for (int k = 0; k < 7; ++k) {
      // An item takes the frame's place, and its negative anchor moves it from there: item 1 has
      // anchor (-10, -35), so with the frame at (300, 200) it is drawn at (310, 235). Its own
      // place words stay 0.
      const int32_t normal[32] = {kItemPicture, -1, base + 1 + k, 0, 0, 60, 20, -10, -10 - 25 * k, 0, 0, 6, 4};
      const int32_t lit[32] = {kItemPicture, -1, base + 1 + k, 0, 20, 60, 20, -10, -10 - 25 * k};
      PopupMenuControl(1, m, 2 * k + 2, normal);
      PopupMenuControl(1, m, 2 * k + 3, lit);
    }
  }
  // Appends behind what is already waiting and runs nothing; the commands take effect in the next
  // UpdatePopupMenus.
  static void Queue(std::initializer_list<uint32_t> commands) {
    for (uint32_t c : commands) PopupCommandQueue.commands[PopupCommandQueue.count++] = c;
  }
  // A read without a word pointer returns the menu's flags, which include the open bit.
  static bool Open(int32_t m) { return (PopupMenuControl(2, m, 0, nullptr) & kPopupMenuOpen) != 0; }
  static int32_t Flags(int32_t m) { return PopupMenuControl(2, m, 0, nullptr); }
  // For a read, the pointer passes in the index of the wanted word and the value comes back as the
  // result.
  static int32_t Word(int32_t m, int32_t entry, int32_t word) { return PopupMenuControl(2, m, entry, &word); }
};

TEST_F(Popup, OpeningMakesTheLooksAndRaisesTheWordsClosingGivesThemBack) {
  Describe(1, kPopupEnabled, 2, 100);
  // The frame is described again with a mask before the menu opens, because the opening turns the
  // words into sprites.
  int32_t maskedFrame[32] = {kFramePicture, kMaskPicture, 100, 0, 0, 120, 80, 0, 0, 300, 200, 5, 3};
  PopupMenuControl(1, 1, 1, maskedFrame);
  // A hide word that isn't 0 tells giving back the old value from merely clearing it. Opening adds
  // 0x808000, so 0x3 becomes 0x808003. The redraw flag is cleared so that the 1 checked later must
  // come from the opening.
  CursorHideWord = 0x3;
  Graphics.RedrawAllFlag = 0;
  Queue({0x101});
  EXPECT_EQ(UpdatePopupMenus(), 0);
  EXPECT_EQ(PopupCommandQueue.count, 0);
  ASSERT_TRUE(Open(1));
  const ChrRecord* frame = ChrAt(100);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->drawModeBits, 0x07030301u);
  EXPECT_EQ(frame->dirtyGroups, 0xFFFFFFFFu);
  EXPECT_EQ(frame->redrawGroups, 0xFFFFFFFFu);
  EXPECT_EQ(frame->sourceSurface, kFramePicture);
  EXPECT_EQ(frame->extDrawMode, 3);  // the mask mode; the blue channel gives the coverage
  ASSERT_NE(ExtDrawSlotParams(frame->extDrawSlot), nullptr);
  EXPECT_EQ(ExtDrawSlotParams(frame->extDrawSlot)[0], kMaskPicture);
  EXPECT_EQ(ExtDrawSlotParams(frame->extDrawSlot)[1], 1);
  EXPECT_EQ((std::vector<int32_t>{frame->x, frame->y, frame->z, frame->priority, frame->shown}),
            (std::vector<int32_t>{300, 200, 5, 3, 1}));
  for (int k = 0; k < 2; ++k) {
    const ChrRecord* item = ChrAt(101 + k);
    ASSERT_NE(item, nullptr) << k;
    EXPECT_EQ(item->extDrawMode, 0);
    EXPECT_EQ(item->colourKey, 0xFF00FF00u);
    EXPECT_EQ((std::vector<int32_t>{item->x, item->y, item->z, item->priority, item->anchorY}),
              (std::vector<int32_t>{300, 200, 6, 4, -10 - 25 * k}));
  }
  // Chr 103 is described as item 2, but the header's count of 2 ends the items at 102.
  EXPECT_EQ(ChrAt(103), nullptr);
  EXPECT_EQ(CursorForceOn, 1);
  EXPECT_EQ(CursorHideWord, 0x808003);
  EXPECT_EQ(Graphics.OverlayOffFlag, 1);
  EXPECT_EQ(Graphics.RedrawAllFlag, 1);
  EXPECT_EQ(Movies.snapshots.depth, 1);
  EXPECT_EQ(Word(1, 0, kPopupWordSavedHideWord), 0x3);

  Queue({0x101});  // open again: nothing
  UpdatePopupMenus();
  EXPECT_EQ(Movies.snapshots.depth, 1);
  Queue({0x100});
  UpdatePopupMenus();
  EXPECT_FALSE(Open(1));
  for (int id = 100; id <= 102; ++id) EXPECT_EQ(ChrAt(id), nullptr) << id;
  EXPECT_EQ(CursorForceOn, 0);
  EXPECT_EQ(CursorHideWord, 0x3);
  EXPECT_EQ(Graphics.OverlayOffFlag, 0);
  EXPECT_EQ(Movies.snapshots.depth, 0);
}

// The raised words may come down only when the last menu closes, and then to what stood before the
// first one opened. Menu 2 recorded 0x808003, since menu 1 had already raised the word; giving
// that back would leave the cursor state raised with no menu open.
TEST_F(Popup, MenusClosedOutOfOrderGiveBackWhatTheFirstFound) {
  Describe(1, kPopupEnabled, 1, 100);
  Describe(2, kPopupEnabled, 1, 110);
  CursorHideWord = 0x3;
  Queue({0x101, 0x201});
  UpdatePopupMenus();
  // Each menu records what it saw; the second saw the raised words.
  EXPECT_EQ(Word(1, 0, kPopupWordSavedHideWord), 0x3);
  EXPECT_EQ(Word(2, 0, kPopupWordSavedHideWord), 0x808003);
  EXPECT_EQ(Flags(1) & kPopupSawCursorForced, 0);
  EXPECT_NE(Flags(2) & kPopupSawCursorForced, 0);
  EXPECT_NE(Flags(2) & kPopupSawOverlayOff, 0);
  EXPECT_EQ(Movies.snapshots.depth, 1);  // one suspend for all
  Queue({0x100});
  UpdatePopupMenus();
  EXPECT_EQ(CursorHideWord, 0x808003);  // menu 2 is still open
  Queue({0x200});
  UpdatePopupMenus();
  // Menu 2 closes last and still leaves 0x3, not the 0x808003 it recorded itself: menu 1's saved
  // values had to pass on when it closed first.
  EXPECT_EQ(CursorHideWord, 0x3);
  EXPECT_EQ(CursorForceOn, 0);
  EXPECT_EQ(Graphics.OverlayOffFlag, 0);
  EXPECT_EQ(Movies.snapshots.depth, 0);

  // Clearing every word closes the open menus first.
  Queue({0x101, 0x201});
  UpdatePopupMenus();
  // Had the words been wiped without closing, the sprites would stay and the hide word and the
  // suspended movies would never be given back.
  EXPECT_EQ(PopupMenuControl(0, 0, 0, nullptr), 0);
  EXPECT_FALSE(Open(1));
  EXPECT_FALSE(Open(2));
  EXPECT_EQ(ChrAt(100), nullptr);
  EXPECT_EQ(ChrAt(111), nullptr);
  EXPECT_EQ(CursorHideWord, 0x3);
  EXPECT_EQ(Movies.snapshots.depth, 0);
  // The frame's Chr word held 100 from Describe, so 0 shows that the words were cleared too.
  EXPECT_EQ(Word(1, 1, kLookChr), 0);
}

// 0xF0 in the low byte closes the command's menu and the open ones above it. Menus 2, 5 and 9
// leave gaps in the numbers, so the chain has to find the open menus rather than count upwards.
TEST_F(Popup, ACloseChainClosesFromTheTopInOneStepOrOnePerStep) {
  for (uint32_t onePerStep : {0u, kPopupOnePerStep}) {
    PopupMenuControl(0, 0, 0, nullptr);
    for (int32_t m : {2, 5, 9}) Describe(m, kPopupEnabled | onePerStep, 1, 100 + 10 * m);
    Queue({0x201, 0x501, 0x901});
    UpdatePopupMenus();
    // With one command a step, three opens take three updates in all.
    if (onePerStep) {
      UpdatePopupMenus();
      UpdatePopupMenus();
    }
    ASSERT_TRUE(Open(2) && Open(5) && Open(9)) << onePerStep;
    // With one command a step this update only replaces the chain by its three closes; the menus
    // themselves go in the next three updates.
    Queue({0x2F0});
    UpdatePopupMenus();
    if (!onePerStep) {
      EXPECT_FALSE(Open(2) || Open(5) || Open(9));
      EXPECT_EQ(PopupCommandQueue.count, 0);
      continue;
    }
    // The closes wait behind the chain, highest menu first, one a step.
    EXPECT_EQ(CommandsOf(PopupCommandQueue), (Commands{0x900, 0x500, 0x200}));
    UpdatePopupMenus();
    EXPECT_EQ((std::vector<bool>{Open(2), Open(5), Open(9)}), (std::vector<bool>{true, true, false}));
    UpdatePopupMenus();
    EXPECT_EQ((std::vector<bool>{Open(2), Open(5), Open(9)}), (std::vector<bool>{true, false, false}));
    UpdatePopupMenus();
    EXPECT_FALSE(Open(2));
  }
}

TEST_F(Popup, FarewellQuitSaveAndMenusOutsideTheTable) {
  Describe(1, kPopupEnabled, 1, 100);
  Describe(2, kPopupEnabled, 1, 110);
  int32_t farewell[32] = {305};
  // The farewell voice code is read from the first word of the last entry of the last menu, 15 in
  // both cases.
  PopupMenuControl(1, 15, 15, farewell);
  Queue({0x101, 0x201});
  UpdatePopupMenus();
  // A menu number past the table: its own effect only.
  Queue({0x1001, 0x1000, 0x10F0, 0x10F2});
  UpdatePopupMenus();
  EXPECT_TRUE(Open(1) && Open(2));
  EXPECT_EQ(EventWord & kEventSaveFromMenu, kEventSaveFromMenu);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 0);
  // 0xFF asks for the quit without closing a menu, unlike 0xF1 below.
  Queue({0x10FF});
  UpdatePopupMenus();
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
  EXPECT_TRUE(Open(1) && Open(2));

  // The close box's pair with menu 1 open: the open does nothing, the quit
  // keeps the farewell voice and closes menu 1 and every one above it.
  SetRegister(kQuitRequestRegister, 0);
  Queue({0x101, 0x1F1});
  UpdatePopupMenus();
  EXPECT_EQ(FarewellVoice, 305);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
  EXPECT_FALSE(Open(1) || Open(2));
  EXPECT_EQ(PopupCommandQueue.count, 0);
}

// At the mouse, the frame's place is the mouse less the default item's middle and less the frame's
// anchor: x = 400 - (10 + 30) - 10 = 350, y = 300 - (35 + 10) - 8 = 247. The clamp works on the
// drawn frame, not its place: place (10, 8) less the anchor is the corner (0, 0), and at (690,
// 528) the 120 x 80 frame ends at 800 and 600.
TEST_F(Popup, PlacedAtTheMouseAndClampedToTheScreen) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t mouseX, mouseY;
    int32_t x, y;
  } cases[] = {
      {"the words' place", 0, 5, 5, 310, 208},
      {"the default item under the mouse", kPopupPlaceAtMouse, 400, 300, 350, 247},
      {"the mouse at (5, 5): the frame at the left and top edges", kPopupPlaceAtMouse, 5, 5, 10, 8},
      {"the mouse at (795, 595): at the right and bottom edges", kPopupPlaceAtMouse, 795, 595, 690, 528},
  };
  for (const Case& c : cases) {
    PopupMenuControl(0, 0, 0, nullptr);
    Describe(1, kPopupEnabled | kPopupWarpToDefault | c.flags, 2, 100, 1);
    // The frame anchored at (10, 8); its place in the words (310, 208).
    const int32_t frame[32] = {kFramePicture, -1, 100, 0, 0, 120, 80, 10, 8, 310, 208};
    PopupMenuControl(1, 1, 1, frame);
    // The mouse must be in place before the update, since the opening reads it to place the menu.
    Mouse(c.mouseX, c.mouseY);
    Queue({0x101});
    UpdatePopupMenus();
    ASSERT_NE(ChrAt(100), nullptr) << c.name;
    EXPECT_EQ(std::make_pair(ChrAt(100)->x, ChrAt(100)->y), std::make_pair(c.x, c.y)) << c.name;
    // Chr 102 is the default item. It shares the frame's place exactly, so a moved frame takes its
    // items along without new anchors.
    EXPECT_EQ(std::make_pair(ChrAt(102)->x, ChrAt(102)->y), std::make_pair(c.x, c.y)) << c.name;
    // Warped to the default item's middle: its anchor is (-10, -35), its size 60 x 20.
    const PlatformWarpRecord warp = PlatformLastWarp();
    EXPECT_EQ(std::make_pair(warp.x, warp.y), std::make_pair(c.x + 10 + 30, c.y + 35 + 10)) << c.name;
  }
}

// With the frame at (300, 200), item 0 covers x 310 to 369 and y 210 to 229, and item 1 covers y
// 235 to 254. A decide suppresses a cancel in the same step even when it hits no item.
TEST_F(Popup, HoverDecideAndCancelOnPressOrRelease) {
  struct Case {
    const char* name;
    uint32_t flags;
    int32_t mouseX, mouseY;
    uint32_t pressed, released;
    uint32_t hovered;
    Commands queued;
  } cases[] = {
      {"released over item 1", 0, 320, 240, 0, kMenuButtonDecide, 0x2, {0x111}},
      {"pressed over item 1 decides nothing without the press flag", 0, 320, 240, kMenuButtonDecide, 0, 0x2, {}},
      {"pressed with the press flag", kPopupActOnPress, 320, 240, kMenuButtonDecide, 0, 0x2, {0x111}},
      {"released with the press flag", kPopupActOnPress, 320, 240, 0, kMenuButtonDecide, 0x2, {}},
      {"decide over no item, cancel with it: nothing", 0, 10, 10, 0, kMenuButtonDecide | kMenuButtonCancel, 0, {}},
      {"cancel", 0, 10, 10, 0, kMenuButtonCancel, 0, {0x11F}},
      {"the last pixel of item 0 at (369, 229)", 0, 369, 229, 0, kMenuButtonDecide, 0x1, {0x110}},
      {"right of it", 0, 370, 229, 0, kMenuButtonDecide, 0, {}},
  };
  for (const Case& c : cases) {
    PopupMenuControl(0, 0, 0, nullptr);
    Describe(1, kPopupEnabled | c.flags, 2, 100);
    Queue({0x101});
    Mouse(c.mouseX, c.mouseY);
    // A menu is already driven in the step that opens it, so the buttons are cleared for that
    // step; otherwise the case's press or release could act there and again in the next.
    Buttons(0, 0);
    UpdatePopupMenus();
    Buttons(c.pressed, c.released);
    UpdatePopupMenus();
    EXPECT_EQ(static_cast<uint32_t>(Flags(1)) & kPopupHoveredItems, c.hovered) << c.name;
    // The decided command is only queued: it runs in the next step's update, so it can still be
    // seen here.
    EXPECT_EQ(CommandsOf(PopupCommandQueue), c.queued) << c.name;
    if (!c.queued.empty()) {
      EXPECT_EQ(Word(1, 0, kPopupWordLastCommand), static_cast<int32_t>(c.queued[0])) << c.name;
    }
    // The hovered item shows its lit look, the other its normal one.
    for (int k = 0; k < 2; ++k) EXPECT_EQ(ChrAt(101 + k)->sourceY, (c.hovered >> k) & 1 ? 20 : 0) << c.name << " " << k;
    // The decided command would otherwise run in the next case's first update.
    PopupCommandQueue.count = 0;
  }
}

TEST_F(Popup, OverlappingItemsAreBothLitTheLowerDecides) {
  Describe(1, kPopupEnabled, 2, 100);
  // The anchor (-20, -10) puts item 1 at x 320 to 379, y 210 to 229, so the mouse at (340, 215)
  // lies on both items.
  const int32_t over[32] = {kItemPicture, -1, 102, 0, 0, 60, 20, -20, -10};  // item 1 over item 0
  PopupMenuControl(1, 1, 4, over);
  Queue({0x101});
  Mouse(340, 215);
  // The release is already set when the menu opens. One update runs the open, finds the hovered
  // items and queues the decide.
  Buttons(0, kMenuButtonDecide);
  UpdatePopupMenus();
  EXPECT_EQ(static_cast<uint32_t>(Flags(1)) & kPopupHoveredItems, 0x3u);
  EXPECT_EQ(CommandsOf(PopupCommandQueue), (Commands{0x110}));
}

// Item k's middle is at (310 + 30, 210 + 25k + 10), so a warp to item 2 goes to (340, 270). The
// buttons are given in the repeat mask, not as presses. The expected item differs from one case to
// the next, so a warp left from the case before can't pass for a new one.
TEST_F(Popup, DirectionButtonsWarpToTheNextOrTheDefaultItem) {
  struct Case {
    const char* name;
    int32_t mouseX, mouseY;
    uint32_t repeat;
    int32_t item;
  } cases[] = {
      {"down from item 0", 320, 215, 0x8, 1},
      {"up from item 0 wraps to item 2", 320, 215, 0x4, 2},
      {"page down from item 2 wraps to item 0", 320, 265, 0x80000000u, 0},
      {"over no item: the default item", 10, 10, 0x1, 1},
  };
  for (const Case& c : cases) {
    PopupMenuControl(0, 0, 0, nullptr);
    Describe(1, kPopupEnabled, 3, 100, 1);
    Queue({0x101});
    Mouse(c.mouseX, c.mouseY);
    Buttons(0, 0, c.repeat);
    UpdatePopupMenus();
    const PlatformWarpRecord warp = PlatformLastWarp();
    EXPECT_EQ(std::make_pair(warp.x, warp.y), std::make_pair(340, 220 + 25 * c.item)) << c.name;
  }
}

// A menu's flags act on the menus with higher numbers, and only while it is enabled. A frozen menu
// isn't hovered, so its item keeps the normal look (source y 0); a hidden one still gets its lit
// look, though it isn't shown.
TEST_F(Popup, PauseHideAndFreezeForTheMenusAbove) {
  struct Case {
    const char* name;
    uint32_t menu1Flags;
    int result;
    int32_t shown;
    int32_t litY;  // item 0 of menu 2 under the mouse
  } cases[] = {
      {"no cascade", kPopupEnabled, 0, 1, 20},
      {"menu 1 pauses", kPopupEnabled | kPopupPauses, 1, 1, 20},
      {"menu 1 hides the menus above", kPopupEnabled | kPopupHidesHigher, 0, 0, 20},
      {"menu 1 freezes them", kPopupEnabled | kPopupFreezesHigher, 0, 1, 0},
      {"a menu not enabled is not driven", kPopupPauses | kPopupHidesHigher | kPopupFreezesHigher, 0, 1, 20},
  };
  for (const Case& c : cases) {
    PopupMenuControl(0, 0, 0, nullptr);
    Describe(1, c.menu1Flags, 1, 100);
    Describe(2, kPopupEnabled, 1, 110);
    // Moves menu 1 to the corner (0, 0), so that the mouse at (320, 215) is over menu 2's item
    // alone.
    int32_t away[32] = {kFramePicture, -1, 100, 0, 0, 120, 80, 0, 0, 0, 0};
    PopupMenuControl(1, 1, 1, away);
    Queue({0x101, 0x201});
    Mouse(320, 215);
    UpdatePopupMenus();
    // Starts the frame from the opposite value, so the update has to write the right one; it
    // couldn't pass by leaving the sprite alone.
    ChrAt(110)->shown = 1 - c.shown;  // as a script may have set it
    EXPECT_EQ(UpdatePopupMenus(), c.result) << c.name;
    EXPECT_EQ(ChrAt(110)->shown, c.shown) << c.name;
    EXPECT_EQ(ChrAt(111)->shown, c.shown) << c.name;
    EXPECT_EQ(ChrAt(111)->sourceY, c.litY) << c.name;
  }
}

TEST_F(Popup, TheTablesLimitsAndAnUndescribedMenu) {
  // Chr 0 is the game's: a menu no script described names it in every look.
  ChrRecord* game = PlaceChr(0, kFramePicture, 7, 9, 4, 4, 1);
  // All of menu 3's words are 0, so its looks name Chr 0. Opening must not make it anew, and
  // closing must not free it.
  Queue({0x301});
  UpdatePopupMenus();
  EXPECT_TRUE(Open(3));
  EXPECT_EQ(ChrAt(0), game);
  EXPECT_EQ(std::make_pair(game->x, game->sourceSurface), std::make_pair(7, kFramePicture));
  Queue({0x300});
  UpdatePopupMenus();
  EXPECT_EQ(ChrAt(0), game);

  // Menus and entries both run from 0 to 15, words from 0 to 31. A write or read past these gives
  // 0, as does an unknown operation such as 255.
  const int32_t words[32] = {1, 2, 3};
  EXPECT_EQ(PopupMenuControl(1, 16, 0, words), 0);
  EXPECT_EQ(PopupMenuControl(1, 0, 16, words), 0);
  EXPECT_EQ(PopupMenuControl(1, -1, 0, words), 0);
  EXPECT_TRUE(Logged("outside the table"));
  int32_t word = 32;
  EXPECT_EQ(PopupMenuControl(2, 0, 0, &word), 0);
  word = -1;
  EXPECT_EQ(PopupMenuControl(2, 0, 0, &word), 0);
  EXPECT_EQ(PopupMenuControl(255, 0, 0, words), 0);

  // A count above 7 makes 7 items; a look Chr past the sprites makes none.
  Describe(4, kPopupEnabled, 9, 200);
  const int32_t noSprite[32] = {kItemPicture, -1, 1500};
  // Entry 2 is the normal look of item 0. With Chr 1500 that item gets no sprite, so Chr 201 is
  // missing while items 1 to 6 still get 202 to 207.
  PopupMenuControl(1, 4, 2, noSprite);
  Queue({0x401});
  UpdatePopupMenus();
  for (int id = 202; id <= 207; ++id) EXPECT_NE(ChrAt(id), nullptr) << id;
  EXPECT_EQ(ChrAt(201), nullptr);
  EXPECT_EQ(ChrAt(208), nullptr);
  EXPECT_TRUE(Logged("no sprite"));

  // The open bit is the engine's: a rewritten header keeps it.
  int32_t header[32] = {static_cast<int32_t>(kPopupEnabled), 9};
  PopupMenuControl(1, 4, 0, header);
  EXPECT_TRUE(Open(4));
  Queue({0x400});
  UpdatePopupMenus();
  EXPECT_FALSE(Open(4));
  // The close must cap the count of 9 at seven items just as the opening did, so that the last
  // sprite, Chr 207, is freed as well.
  EXPECT_EQ(ChrAt(207), nullptr);
  EXPECT_EQ(CursorHideWord, 0);
}

}  // namespace
