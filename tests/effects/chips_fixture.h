// The chip tests' fixture: the effects fixture with a fixed random state, a
// picture for the sprites, the view looking down +z from the origin, and
// helpers that make emitters and particles by hand or through ChipAlloc.
#pragma once
#include <cstring>
#include <vector>

#include "effects/chip_commands.h"
#include "effects/chips.h"
#include "effects_fixture.h"
#include "script/random.h"
#include "script/registers.h"
#include "support/operands.h"

class ChipsTest : public EffectsTest {
 protected:
  static constexpr int32_t kPicture = 5;

  void SetUp() override {
    EffectsTest::SetUp();
    RandomAState = 12345;
    MakeSurf(kPicture, 8, 8, 0xFFFFFFFF);
    LookDownZ();
  }

  // The chips' own view with the camera at the origin, unturned.
  static void LookDownZ() {
    ResetChipView();
    const float zero[3] = {0, 0, 0};
    SetViewCamera(zero, 0.0f, zero);
  }

  static int32_t* W(int32_t id) { return GetChipRecord(id)->words; }

  // ChipAlloc through its run handler; the register it writes is 100.
  static int32_t Alloc(int32_t preset, int32_t first = 0, int32_t step = 1, int32_t end = 1500,
                       int32_t picture = kPicture, int32_t size = 65536) {
    RegisterFile[100] = -7;
    Operands().Ints({100, preset, first, step, end, picture, size}).Run(RunChipAlloc);
    return RegisterFile[100];
  }

  // A blank emitter: no spawns, no update, sprites 0 to 1499, a kill box as
  // wide as the words go.
  static int32_t BlankEmitter() {
    const int32_t e = AllocChip(0);
    int32_t* w = W(e);
    w[kChipSpriteStep] = 1;
    w[kChipSpriteEnd] = 1500;
    w[kChipPicture] = kPicture;
    w[kChipSize] = 65536;
    WideBoxes(w);
    return e;
  }
  static void WideBoxes(int32_t* w) {
    for (int i = 0; i < 3; ++i) w[kChipKillBox + 2 * i] = INT32_MIN, w[kChipKillBox + 2 * i + 1] = INT32_MAX;
    w[kChipScreenXMin] = w[kChipScreenYMin] = INT32_MIN;
    w[kChipScreenXMax] = w[kChipScreenYMax] = INT32_MAX;
  }

  // Spawns one particle of the emitter now; its id, or 0.
  static int32_t Spawn(int32_t e) {
    const int32_t id = ChipNextFreeHint();
    return ChipKindTable[1](e) ? id : 0;
  }
  static int RunUpdate(int32_t id) { return ChipKindTable[kChipUpdateKinds + W(id)[kChipParticleUpdate]](id); }

  static int32_t ParticlesOf(int32_t e) {
    int32_t n = 0;
    for (int32_t id = 1; id <= kChipCount; ++id)
      if (W(id)[kChipOwner] == e && id != e) ++n;
    return n;
  }
};
