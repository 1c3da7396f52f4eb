// Shared pieces of the menu tests: a fixture that starts from fresh menus,
// Chrs, surfaces, input and hide words and records the debug log, with
// helpers for surfaces, Chrs and one step's input.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "base/reset.h"
#include "base/run_state.h"
#include "effects/effects_state.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "menus/menus_state.h"
#include "movie/movie.h"
#include "progress/progress_state.h"
#include "script/chr_scripts.h"
#include "script/event_word.h"
#include "script/registers.h"
#include "shell/cursor_state.h"
#include "text/message_state.h"
#include "text/text_draw.h"

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetAll();
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& l) { log_.push_back(l); });
  }
  void TearDown() override {
    SetDebugLogSink(oldSink_);
    ResetAll();
  }
  static void ResetAll() {
    ResetMenusState();
    ResetChrTable();
    ResetGraphicsState();
    ResetEffects();
    ResetMovies();
    ResetTextView();
    ResetTextDrawState();
    ResetProgressState();
    ResetRecord(InputLayer);
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    CursorForceOn = 0;
    FarewellVoice = 0;
    EventWord = 0;
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  static SurfRecord* MakeSurf(int32_t id, int32_t w, int32_t h, uint32_t colour) {
    EXPECT_EQ(DXGLcreateSurf(id, w, h, 0), 1);
    DXGLfillRect(id, nullptr, colour);
    return Graphics.SurfTable[id];
  }
  static void SetPx(int32_t id, int32_t x, int32_t y, uint32_t v) {
    SurfRecord* s = Graphics.SurfTable[id];
    std::memcpy(s->store + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * 4, &v, 4);
  }
  // A Chr at (x, y) showing {0, 0, w, h} of a surface.
  static ChrRecord* PlaceChr(int32_t id, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h, int32_t shown) {
    ChrRecord* c = CreateChr(id);
    c->sourceSurface = surface;
    c->sourceWidth = w;
    c->sourceHeight = h;
    c->x = x;
    c->y = y;
    c->shown = shown;
    c->changed = 0;
    return c;
  }
  // The mouse where every reader looks, and this step's button masks.
  static void Mouse(int32_t x, int32_t y) {
    MousePosition.x = x;
    MousePosition.y = y;
    CursorPosition = CursorPoint{x, y};
  }
  static void Buttons(uint32_t pressed, uint32_t released, uint32_t repeat = 0) {
    std::memset(LogicalButtons, 0, sizeof(uint32_t) * kButtonMaskCount);
    LogicalButtons[kButtonsPressed] = pressed;
    LogicalButtons[kButtonsReleased] = released;
    LogicalButtons[kButtonsRepeat] = repeat;
  }

  std::vector<std::string> log_;
  DebugLogSink oldSink_;
};
