// The demo's popup menu (popup.gks), run by gkrun on the demo's scripts and
// pictures: the right button over the pages opens it, セーブ and ロード open
// the save screen of four slots, 前のページへ steps back a page through the
// ring of memory saves; over the title it does not open.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/demo_fixture.h"
#include "support/demo_start.h"
#include "support/gkrun_run.h"

namespace {

using demo_test::DecodeScreen;
using demo_test::Rgb;

// The step from which the room (and the first page) is up: the title's
// はじめる is clicked just before it. Every timeline below counts from here.
constexpr int kRoomUp = 104;
// The popup menu's items and the save screen's slots (middles).
constexpr int kItemX = 400, kSaveItemY = 210, kLoadItemY = 260, kBackItemY = 310;
constexpr int kSlotX = 400;
constexpr int SlotY(int slot) { return 136 + 112 * slot; }

class DemoPopup : public demo_test::DemoFolder {
 protected:
  std::string input_;
  void Event(int step, const std::string& event) { input_ += std::to_string(kRoomUp + step) + " " + event + "\n"; }
  void Click(int step, int x, int y) {
    Event(step - 2, "mouse " + std::to_string(x) + " " + std::to_string(y));
    Event(step, "button DOWN left");
    Event(step + 1, "button UP left");
  }
  void RightClick(int step) {
    Event(step, "button DOWN right");
    Event(step + 1, "button UP right");
  }
  void Return(int step) {
    Event(step, "key DOWN Return");
    Event(step + 2, "key UP Return");
  }
  // The title's はじめる, then the timeline; gkrun to kRoomUp + steps.
  ToolRun Run(int steps, const std::string& regs, std::vector<uint32_t>* shot = nullptr) {
    std::ofstream(dir_ + "/input.txt") << demo_start::ClickChoice(0, kRoomUp - 1) + input_;
    ToolRun r = RunGkrun(dir_, "--steps " + std::to_string(kRoomUp + steps) + " --box-font --time 2026-04-01T09:00:00" +
                                   " --regs " + regs + " --input '" + dir_ + "/input.txt'" +
                                   (shot ? " --shot '" + dir_ + "/shot.png'" : ""));
    if (shot) *shot = DecodeScreen(dir_ + "/shot.png");
    return r;
  }
  // On the first page: the popup, セーブ, slot 1, and back to the page.
  void SaveIntoSlot1() {
    RightClick(20);
    Click(30, kItemX, kSaveItemY);
    Click(40, kSlotX, SlotY(1));
    RightClick(50);
  }
  // The first page turned (its text has a wait of its own midway).
  void TurnThePage() {
    Return(200);
    Return(450);
  }
};

constexpr Rgb kFrame{0x30, 0x48, 0x78};  // the menu's border, an empty slot's thumbnail

TEST_F(DemoPopup, TheRightButtonOpensThePopupOverThePagesOnly) {
  RightClick(20);
  std::vector<uint32_t> shot;
  ToolRun r = Run(30, "760", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 760), 1) << "opened, and the scripts stand still";
  ASSERT_FALSE(shot.empty());
  EXPECT_EQ(At(shot, 301, 171), kFrame);
  // Over the title: nothing.
  input_.clear();
  Event(-60, "button DOWN right");
  Event(-59, "button UP right");
  r = Run(-40, "131-791", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 131), 0) << "still the title";
  EXPECT_EQ(RegisterOf(r.out, 760), 0);
  EXPECT_NE(At(shot, 301, 171), kFrame);
}

TEST_F(DemoPopup, SaveIntoASlotShowsItsThumbnailAndALoadBringsItsPageBack) {
  SaveIntoSlot1();
  RightClick(100);
  Click(110, kItemX, kSaveItemY);
  std::vector<uint32_t> shot;
  ToolRun r = Run(120, "771", &shot);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::filesystem::path slot1 = std::filesystem::path(dir_) / "Save" / "QX7D_s01.dat";
  ASSERT_TRUE(std::filesystem::exists(slot1));
  EXPECT_EQ(std::filesystem::file_size(slot1), 226836u);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(dir_) / "Save" / "QX7D_s00.dat"));
  EXPECT_EQ(RegisterOf(r.out, 771), 1) << "the save screen is open again";
  ASSERT_FALSE(shot.empty());
  // Slot 0 is empty (its thumbnail's frame), slot 1 shows the page's start:
  // the white text panel at the top left of the room.
  EXPECT_EQ(At(shot, 140, 101), kFrame);
  EXPECT_EQ(At(shot, 140, 213), (Rgb{255, 255, 255}));

  // The page turned (register 1002 holds the story's page), then ロード and
  // slot 1: the first page again.
  input_.clear();
  SaveIntoSlot1();
  TurnThePage();
  r = Run(495, "1002");
  EXPECT_EQ(RegisterOf(r.out, 1002), 2) << "the second page";
  RightClick(500);
  Click(510, kItemX, kLoadItemY);
  Click(520, kSlotX, SlotY(2));  // an empty slot loads nothing
  Click(530, kSlotX, SlotY(1));
  r = Run(560, "760-1002");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 1002), 1) << "the first page again";
  EXPECT_EQ(RegisterOf(r.out, 771), 0) << "the save screen closed";
}

TEST_F(DemoPopup, ThePreviousPageStepsBackThroughTheRing) {
  TurnThePage();
  ToolRun r = Run(495, "1002");
  EXPECT_EQ(RegisterOf(r.out, 1002), 2) << "the second page";
  RightClick(500);
  Click(510, kItemX, kBackItemY);
  r = Run(560, "760-1002");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(RegisterOf(r.out, 1002), 1) << "the first page again";
  EXPECT_EQ(RegisterOf(r.out, 760), 0) << "the menu closed";
}

}  // namespace
