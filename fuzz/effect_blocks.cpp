// The effects layer's outside data: a palette file's bytes, a saved 80-byte
// extended draw slot record, and a colour filter step of a build log (as a
// save holds them), with blur mask parameters, applied to small surfaces.
// The first byte picks the input; the rest is the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/data_blocks.h"
#include "effects/effects_state.h"
#include "effects/filters.h"
#include "effects/palettes.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "progress/progress_state.h"

namespace {

uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Palette(const uint8_t* in, size_t n) {
  if (n < 1) return;
  const int32_t slot = in[0] % kDataBlockSlotCount;
  std::vector<uint8_t> file(in + 1, in + n);
  int32_t count = -1;
  if (!StorePalBlock(slot, file.data(), static_cast<uint32_t>(file.size()), &count)) abort();
  const DataBlockView v = ViewDataBlock(slot);
  if (count != static_cast<int32_t>(file.size() / 4) || v.size != 4u * count) abort();
  if (v.size && std::memcmp(v.bytes, file.data(), v.size) != 0) abort();
  // Group operations with words from the file itself.
  if (file.size() >= 16) {
    const uint8_t* p = file.data();
    SetPalGroup(slot, Word(p), Word(p + 4), Word(p + 8), Word(p + 12), p[0] & 3, static_cast<int8_t>(p[1]) * 3);
    SetPalEntry(slot, static_cast<int32_t>(Word(p + 4)), Word(p), p[2] & 3, p[3]);
  }
  ReleaseDataBlock(slot);
}

void SlotRecord(const uint8_t* in, size_t n) {
  if (n < 2 + kExtDrawSlotRecordBytes) return;
  const int32_t chr = static_cast<int32_t>(in[0] | (in[1] << 8)) - 100;  // also ids outside the table
  const uint8_t* saved = in + 2;
  const int32_t slot = RestoreExtDrawSlot(chr, saved);
  if (chr < 0 || chr > 1500) {
    if (slot != 0) abort();
    return;
  }
  uint8_t back[kExtDrawSlotRecordBytes];
  if (slot < 1 || !ReadExtDrawSlotRecord(slot, back)) abort();
  if (std::memcmp(back + 4, saved + 4, kExtDrawSlotRecordBytes - 4) != 0) abort();
  if (static_cast<int32_t>(Word(back)) != chr) abort();  // the owner is the Chr, whatever the record said
  // The same Chr again gets the same slot; another Chr another one.
  if (AllocExtDrawSlot(chr) != slot || (chr != 1500 && AllocExtDrawSlot(chr + 1) == slot)) abort();
}

void FilterStep(const uint8_t* in, size_t n) {
  if (n < sizeof(SurfBuildStep) + 4 + 4 * kBlurMaskParams) return;
  SurfBuildStep step;
  std::memcpy(&step, in, sizeof step);
  const ColorFilterSettings s = UnpackColorFilterStep(step);
  const SurfBuildStep packed = PackColorFilterStep(s);
  if ((packed.w[2] & 0xFFFF) != (step.w[2] & 0xFFFF)) abort();
  for (int i = 3; i < 6; ++i)
    if (packed.w[i] != step.w[i]) abort();
  const uint8_t* sizes = in + sizeof step;
  const int32_t w = 1 + sizes[0] % 9, h = 1 + sizes[1] % 7;
  DXGLcreateSurf(1, w, h, 0);
  DXGLcreateSurf(2, 1 + sizes[2] % 9, 1 + sizes[3] % 7, 0);
  SurfRecord* pic = GetSurf(1);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * 4; ++x) pic->store[y * pic->pitch + x] = static_cast<uint8_t>(in[(x + y) % n] + x);
  Progress.SavedSurfaceList[0] = 2;  // surface 1 is listed: its filter steps are recorded
  ApplyColorFilter(1, 1, s);
  ApplyColorFilter(2, 1, s);
  // Blur: the table of the picture, then boxes with mask parameters from the input.
  DXGLcreateSurf(3, 4 * (w + 1), h + 1, 0);
  DXGLcreateSurf(4, w, h, 0);
  int32_t params[kBlurMaskParams];
  std::memcpy(params, sizes + 4, sizeof params);
  params[0] = 2;  // the other surface is the mask
  if (ApplyBlur(1, 3, 1, nullptr) != 1 || ApplyBlur(2, 4, 3, params + 4) != 1) abort();
  ApplyBlur(3, 4, 3, params);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  ResetGraphicsState();
  ResetProgressState();
  ResetEffects();
  switch (data[0] % 3) {
    case 0: Palette(data + 1, size - 1); break;
    case 1: SlotRecord(data + 1, size - 1); break;
    default: FilterStep(data + 1, size - 1); break;
  }
  ResetEffects();
  ResetGraphicsState();
  return 0;
}
