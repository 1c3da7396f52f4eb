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
#include "script/code_word.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"
#include "text_fixture.h"

namespace message_test {

inline constexpr uint32_t kKey = 0xFF00FF00u;
inline constexpr uint32_t kInk = 0x112233;
inline constexpr int32_t kWindowId = 7;
inline constexpr int32_t kTextSurface = 5;

// Operand words of any kind with a pool of their own.
class Ops {
 public:
  Ops& Word(uint16_t type, int32_t v) {
    words_.push_back(CodeWord{0, 0, type, v});
    return *this;
  }
  Ops& Int(int32_t v) { return Word(ParamInt, v); }
  Ops& Ints(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Int(v);
    return *this;
  }
  Ops& Str(const std::string& s) {
    const int32_t off = static_cast<int32_t>(pool_.size());
    pool_ += s;
    pool_ += '\0';
    return Word(ParamString, off);
  }
  // Runs the handler as the VM calls it; the VmStatus it leaves.
  uint32_t Run(RunHandler handler) {
    VmStatus = 0;
    ParameterStack.count = 0;
    for (size_t i = 0; i < words_.size(); ++i) ParameterStack.words[i] = words_[i];
    VmState.stringPool = pool_.data();
    VmState.stringPoolSize = static_cast<uint32_t>(pool_.size());
    OperandCursor c{0, static_cast<int8_t>(words_.size()), 0, 0};
    handler(&c);
    VmState.stringPool = nullptr;
    VmState.stringPoolSize = 0;
    return VmStatus;
  }

 private:
  std::vector<CodeWord> words_;
  std::string pool_;
};

inline uint32_t Call(RunHandler h, std::initializer_list<int32_t> ints = {}) { return Ops().Ints(ints).Run(h); }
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
  ChrRecord* context_ = nullptr;
  ChrRecord* chr_ = nullptr;
};

}  // namespace message_test
