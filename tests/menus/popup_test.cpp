// The popup-menu command queue.
#include <gtest/gtest.h>

#include "menus/popup.h"

namespace {

TEST(PopupQueue, HoldsSixteenCommands) {
  ResetPopupMenus();
  for (int32_t i = 0; i < kPopupQueueSize; ++i) {
    int32_t word = 0x100 + i;
    EXPECT_EQ(PopupMenuControl(19, -1, -1, &word), 1);
  }
  int32_t extra = 0x1FF;
  EXPECT_EQ(PopupMenuControl(19, -1, -1, &extra), 0);
  EXPECT_EQ(PopupCommandCount, kPopupQueueSize);
  EXPECT_EQ(PopupCommandQueue[kPopupQueueSize - 1], 0x10Fu);
  ResetPopupMenus();
}

}  // namespace
