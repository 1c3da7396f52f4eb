// The message-window tests' fixture: box fonts, the main context, window 7
// on surface 5 (400 x 200, keyed) selected by "{", and the run handlers
// driven one logic step at a time as the VM drives them.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "effects/anim_channels.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "progress/progress_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/code_word.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"
#include "support/operands.h"
#include "text_fixture.h"

namespace message_test {

inline constexpr uint32_t kKey = 0xFF00FF00u;
inline constexpr uint32_t kInk = 0x112233;
inline constexpr int32_t kWindowId = 7;
inline constexpr int32_t kTextSurface = 5;

using Ops = Operands;

// Runs the handler as the VM calls it in one logic step; the VmStatus it
// leaves.
inline uint32_t Step(Ops& ops, RunHandler handler) {
  VmStatus = 0;
  ops.Run(handler);
  return VmStatus;
}
inline uint32_t Call(RunHandler h, std::initializer_list<int32_t> ints = {}) {
  Ops ops;
  ops.Ints(ints);
  return Step(ops, h);
}
inline bool Waits(uint32_t status) { return (status & (kVmRepeat | kVmYield)) == (kVmRepeat | kVmYield); }

class MessageTest : public text_test::FontsTest {
 protected:
  void SetUp() override {
    FontsTest::SetUp();
    ResetGraphicsState();
    ResetTextDrawState();
    ResetTextView();
    ResetProgressState();
    ResetReplayWords();
    ResetMessageKeys();
    ResetAnimChannels();
    std::memset(LogicalButtons, 0, sizeof LogicalButtons);
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    TextSizeSetting = 0;
    SmoothTextSetting = 0;
    SimpleSet("Box");  // every font number draws with set 0, slot 0: 24 x 12
    BuildFonts();
    TextDraw.TextPalette[0][1] = kInk;
    context_ = CreateChr(kMainContextId);
    VmState.contextChr = context_;
    VmState.contextId = kMainContextId;
    ASSERT_EQ(DXGLcreateSurf(kTextSurface, 400, 200, kSurfDib), 1);
    DXGLfillRect(kTextSurface, nullptr, kKey);
    chr_ = CreateChr(kWindowId);
    chr_->sourceSurface = kTextSurface;
    chr_->sourceWidth = 400;
    chr_->sourceHeight = 200;
    chr_->colourKey = kKey;
    Call(RunTSet, {kWindowId, 18, 0, 0, 0, 1, 0, 0});
    Call(RunBlockOpen, {kWindowId});
    // Font 18 with explicit sizes: full width 24, line height 28.
    Call(RunEscMd, {1, 18, 12, 24, 24, 28});
    Call(RunEscE);
  }
  void TearDown() override {
    VmState.contextChr = nullptr;
    VmState.contextId = 0;
    CurrentMessageWindow = {};
    ResetTextView();
    ResetProgressState();
    ResetReplayWords();
    ResetGraphicsState();
    TextSizeSetting = 0;
    SmoothTextSetting = 0;
    FontsTest::TearDown();
  }
  MessageWindow& W() { return MessageWindowTable[0]; }
  uint32_t Pixel(int32_t x, int32_t y) {
    SurfRecord* s = GetSurf(kTextSurface);
    return reinterpret_cast<uint32_t*>(s->pixels + static_cast<size_t>(y) * s->pitch)[x];
  }
  // The text surface as a picture, to compare with one built from boxes.
  text_test::Picture SurfacePicture() {
    SurfRecord* s = GetSurf(kTextSurface);
    text_test::Picture p(s->width, s->height);
    for (int32_t y = 0; y < s->height; ++y)
      std::memcpy(&p.pixels[static_cast<size_t>(y) * s->width], s->pixels + static_cast<size_t>(y) * s->pitch,
                  static_cast<size_t>(s->width) * 4);
    return p;
  }
  ChrRecord* context_ = nullptr;
  ChrRecord* chr_ = nullptr;
};

}  // namespace message_test
