// Every extended draw mode 0 to 47 on a slot, a Chr and three small
// surfaces taken from the input, both kernel paths: the slot's 19 words come
// from save files too, and no mode may read or write outside a surface.
// The data block slots the table modes read are filled too: slot 0 with a
// palette, 1 with a raster table and 2 with a parameter map.
// Input: 19 words P0 to P18; 16 words of the Chr's drawing fields; a clip
// rectangle (4 words, used when the first is odd); three sizes (a byte of
// width and one of height, 1 to 16 each); the blocks' sizes (a byte each:
// palette entries, raster rows, and the map's entries as a power of two,
// 0 to 12); then pixels and the blocks' bytes, cycled.
#include <cstdint>
#include <cstring>

#include "effects/data_blocks.h"
#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* d, size_t n) : d_(d), n_(n) {}
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  uint8_t Byte() { return at_ < n_ ? d_[at_++] : 0; }
  const uint8_t* Rest(size_t* n) const {
    *n = n_ - std::min(at_, n_);
    return d_ + std::min(at_, n_);
  }

 private:
  const uint8_t* d_;
  size_t n_, at_ = 0;
};

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  uint32_t slot[kExtDrawParamCount];
  for (uint32_t& w : slot) w = in.Word();
  ChrRecord chr = NewChrRecord();
  chr.shown = 1;
  chr.sourceSurface = 1;
  chr.x = static_cast<int32_t>(in.Word());
  chr.y = static_cast<int32_t>(in.Word());
  chr.sourceX = static_cast<int32_t>(in.Word());
  chr.sourceY = static_cast<int32_t>(in.Word());
  chr.sourceWidth = static_cast<int32_t>(in.Word());
  chr.sourceHeight = static_cast<int32_t>(in.Word());
  chr.anchorX = static_cast<int32_t>(in.Word());
  chr.anchorY = static_cast<int32_t>(in.Word());
  chr.scaleX = FloatOf(in.Word());
  chr.scaleY = FloatOf(in.Word());
  chr.alpha = static_cast<int32_t>(in.Word());
  chr.blendMode = static_cast<int32_t>(in.Word());
  chr.tone = static_cast<int32_t>(in.Word());
  chr.toneColour = in.Word();
  chr.colourKey = in.Word();
  chr.drawModeBits = in.Word();
  GfxRect clip;
  clip.left = static_cast<int32_t>(in.Word());
  clip.top = static_cast<int32_t>(in.Word());
  clip.right = static_cast<int32_t>(in.Word());
  clip.bottom = static_cast<int32_t>(in.Word());
  const bool withClip = (clip.left & 1) != 0;
  int32_t sizes[3][2];
  for (auto& s : sizes) {
    s[0] = 1 + in.Byte() % 16;
    s[1] = 1 + in.Byte() % 16;
  }
  const uint64_t blockSizes[3] = {4u * in.Byte(), 6u * in.Byte(), 8u << (in.Byte() % 13)};
  size_t restSize;
  const uint8_t* rest = in.Rest(&restSize);

  ResetGraphicsState();
  ResetEffects();
  for (int i = 0; i < 3; ++i) {
    const int32_t id = i + 1;
    if (DXGLcreateSurf(id, sizes[i][0], sizes[i][1], kSurfHeap) != 1) continue;
    SurfRecord* s = GetSurf(id);
    for (int32_t y = 0; y < s->height; ++y) {
      for (int32_t x = 0; x < s->width; ++x) {
        uint32_t v = 0;
        if (restSize) {
          const size_t at = (static_cast<size_t>(i) * 256 + static_cast<size_t>(y) * 16 + x) * 4;
          for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(rest[(at + b) % restSize]) << (8 * b);
        }
        std::memcpy(s->store + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * 4, &v, 4);
      }
    }
  }
  for (int slot = 0; slot < 3; ++slot) {
    uint8_t* block = AllocDataBlock(slot, blockSizes[slot]);
    for (uint64_t i = 0; block && restSize && i < blockSizes[slot]; ++i)
      block[i] = rest[(3 * 1024 + static_cast<size_t>(slot) * 4096 + i) % restSize];
  }
  chr.extDrawSlot = AllocExtDrawSlot(5);
  std::memcpy(ExtDrawSlotParams(chr.extDrawSlot), slot, sizeof slot);
  for (BlitPath path : {BlitPath::Sse2, BlitPath::Portable}) {
    SetBlitPath(path);
    for (int32_t m = 0; m < kExtDrawModeCount; ++m) {
      chr.extDrawMode = m + 1;
      // Onto the page, and onto its own source.
      DrawChrRecord(2, chr, withClip ? &clip : nullptr);
      DrawChrRecord(1, chr, nullptr);
    }
  }
  SetBlitPath(kDefaultBlitPath);
  ResetEffects();
  ResetGraphicsState();
  return 0;
}
