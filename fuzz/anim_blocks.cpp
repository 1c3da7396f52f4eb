// The animation channels' block of a state image (20 channels, targets 0 to
// 19, steps 0 to 19) checked, and when taken, run for eight passes over a
// few Chrs, a register block and a Chr's locals. The bytes after the block
// fill steps 20 to 27 (one of each step type, then any type) and choose the
// cross-fade's source surface.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/little_endian.h"
#include "effects/anim_channels.h"
#include "effects/effects_state.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "script/chr_scripts.h"

namespace {

constexpr int32_t kTypes[8] = {kStepColorCurve,   kStepMove,        kStepCrossFade, kStepStandPicture,
                               kStepStandOverlay, kStepStandTarget, kStepStandMove, 0x7777};

void Prepare() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  ResetGraphicsState();
  DXGLcreateSurf(5, 8, 8, 0);
  DXGLcreateSurf(1001, 800, 600, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Prepare();
  uint8_t block[kAutoDBStateSize] = {};
  std::memcpy(block, data, size < kAutoDBStateSize ? size : kAutoDBStateSize);
  const uint8_t* tail = size > kAutoDBStateSize ? data + kAutoDBStateSize : nullptr;
  const size_t tailSize = tail ? size - kAutoDBStateSize : 0;
  ResetChrTable();
  ResetEffects();
  ResetAnimChannels();
  for (int32_t id : {0, 1, 2, 10}) {
    ChrRecord* chr = CreateChr(id);
    if (!chr) abort();
    chr->sourceSurface = 5;
    chr->z = 256;
  }
  for (int k = 0; k < 8; ++k) {
    int32_t values[kAutoDBStepValues] = {};
    for (int w = 0; w < kAutoDBStepValues; ++w) {
      const size_t at = (static_cast<size_t>(k) * kAutoDBStepValues + w) * 4;
      if (at + 4 <= tailSize) values[w] = GetLeInt(tail + at);
    }
    SetAutoDBStep(20 + k, kTypes[k], values);
  }
  SetAutoDBTarget(50, kAutoDBTargetChr, 10);
  SetAutoDBTarget(51, kAutoDBTargetLocals, 1);
  SetAutoDBTarget(52, kAutoDBTargetRegisters, 4990);
  ThumbnailSource = tailSize > 0 ? (tail[tailSize - 1] & 1 ? 1001 : tail[tailSize - 1]) : -1;
  const int checked = CheckAutoDBState(block, sizeof block);
  if (ReadAutoDBState(block, sizeof block) != checked) abort();
  if (!checked) return 0;
  for (int pass = 0; pass < 8; ++pass) {
    UpdateAutoDBChannels(-1);
    if (pass == 3) FreeChr(1);
    if (pass == 5) CreateChr(1);
  }
  // A running channel stays inside its list, and what the channels left is
  // a block the restore takes again.
  for (const AutoDBChannelRecord& c : AutoDBChannel)
    if ((c.state & kAutoDBActive) && (c.position < 0 || c.position >= kAutoDBListLength)) abort();
  uint8_t out[kAutoDBStateSize];
  WriteAutoDBState(out);
  if (!CheckAutoDBState(out, sizeof out)) abort();
  ResetAnimChannels();
  return 0;
}
