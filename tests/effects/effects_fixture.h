// The effects tests' fixture: a fresh graphics, page and effects state, the
// debug log recorded, and the graphics tests' surface helpers.
#pragma once
#include "effects/effects_state.h"
#include "graphics/graphics_fixture.h"

class EffectsTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ResetEffects();
  }
  void TearDown() override {
    ResetEffects();
    GraphicsTest::TearDown();
  }
};
