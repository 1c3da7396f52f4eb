// Shared pieces of the graphics tests: a fixture that starts from a fresh
// graphics state and records the debug log, surfaces filled from literals,
// and pixel helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "progress/progress_state.h"
#include "base/reset.h"
#include "script/chr_scripts.h"
#include "shell/cursor.h"
#include "shell/shell_state.h"
#include "text/text_view.h"

// Pixels are written 0xAARRGGBB (bytes blue, green, red, alpha in memory).
inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

class GraphicsTest : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  DebugLogSink oldSink_;

  void SetUp() override {
    ResetGraphicsState();
    ResetProgressState();
    ResetTextView();
    LoadCursorFile(nullptr);
    ResetRecord(Shell.cursor);
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& l) { log_.push_back(l); });
  }
  void TearDown() override {
    SetDebugLogSink(oldSink_);
    ResetGraphicsState();
    ResetProgressState();
  }

  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

  // A surface of the given kind filled with one colour.
  static SurfRecord* MakeSurf(int32_t id, int32_t w, int32_t h, uint32_t colour = 0, uint32_t kind = 0) {
    EXPECT_EQ(DXGLcreateSurf(id, w, h, kind), 1);
    DXGLfillRect(id, nullptr, colour);
    return Graphics.SurfTable[id];
  }
  static uint32_t Px(int32_t id, int32_t x, int32_t y) { return SurfPixelAt(Graphics.SurfTable[id], x, y); }
  static void SetPx(int32_t id, int32_t x, int32_t y, uint32_t v) {
    SurfRecord* s = Graphics.SurfTable[id];
    std::memcpy(s->store + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * 4, &v, 4);
  }
  // A shown Chr at (x, y) showing the whole of a w x h source surface.
  static ChrRecord* ShowChr(int32_t id, int32_t surface, int32_t x, int32_t y, int32_t w, int32_t h) {
    ChrRecord* c = CreateChr(id);
    c->sourceSurface = surface;
    c->sourceWidth = w;
    c->sourceHeight = h;
    c->x = x;
    c->y = y;
    c->shown = 1;
    c->changed = 1;
    return c;
  }
};
