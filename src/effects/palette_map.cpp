// Extended mode 19: a picture recoloured through a palette. Bits cut out of
// each source pixel pick an entry, and the entry is mixed over the
// destination with the weights, inverse weights and tone offsets DrawChr
// passes, in 16-bit lanes: x = (c x ((w + 1) >> 1)) >> 7 and
// y = (d x ((v + 1) >> 1)) >> 7 (low 16 bits of each product, shifts
// arithmetic), then x + y and the offset added with signed 16-bit
// saturation, the sum saturated to 0..255.
#include <algorithm>
#include <cstring>

#include "effects/data_blocks.h"
#include "effects/effects_view.h"
#include "effects/ext_draw_frame.h"
#include "graphics/graphics_state.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

int16_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xFFFF)); }
// (w + 1) >> 1 in a 16-bit lane.
int16_t HalfWeight(int32_t w) {
  return static_cast<int16_t>(static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(Low16(w)) + 1u)) >> 1);
}
int16_t MulLow(int32_t byte, int16_t w) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(byte * w) & 0xFFFF));
}
int32_t Sat16(int32_t v) { return std::clamp(v, -32768, 32767); }

struct PaletteStage {
  const uint32_t* entries;  // the usable entries, at least one
  const uint32_t* byEntry;  // when the mask keeps to one byte: the entry each value of it picks
  int64_t last;             // the highest usable index
  uint32_t mask, shift;
  int64_t base;
  uint32_t key;
  int16_t w[4], v[4], offset[4];  // (weight + 1) >> 1, (inverse + 1) >> 1, the tone offsets
  bool plain;                     // the mix gives the entry itself
};

// The entry a source pixel picks: through the table of byte ByteAt (0 to 3)
// when the mask keeps to that byte, else worked out; Clamp is false when
// every masked value lands inside the usable entries.
template <int ByteAt, bool Clamp>
inline uint32_t EntryOf(uint32_t s, const PaletteStage& ps) {
  if (ByteAt >= 0) return ps.byEntry[(s >> (8 * (ByteAt & 3))) & 0xFF];
  int64_t i = ps.base + static_cast<int64_t>((s & ps.mask) >> ps.shift);
  if (Clamp) i = std::clamp<int64_t>(i, 0, ps.last);
  uint32_t e;
  std::memcpy(&e, ps.entries + i, 4);  // a block of bytes: no alignment is promised
  return e;
}

inline uint32_t MixPortable(uint32_t c, uint32_t d, const PaletteStage& ps) {
  uint32_t out = 0;
  for (int ch = 0; ch < 4; ++ch) {
    const int32_t cb = static_cast<int32_t>((c >> (8 * ch)) & 0xFF), db = static_cast<int32_t>((d >> (8 * ch)) & 0xFF);
    const int32_t x = MulLow(cb, ps.w[ch]) >> 7, y = MulLow(db, ps.v[ch]) >> 7;
    const int32_t sum = Sat16(Sat16(x + y) + ps.offset[ch]);
    out |= static_cast<uint32_t>(std::clamp(sum, 0, 255)) << (8 * ch);
  }
  return out;
}

template <bool Key, int ByteAt, bool Clamp, bool Plain>
void PortableRow(uint32_t* dst, const uint32_t* src, int32_t n, const PaletteStage& stage) {
  // A copy of the stage: the stores into dst cannot change it, so its
  // fields stay in registers.
  const PaletteStage ps = stage;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t c = EntryOf<ByteAt, Clamp>(src[i], ps);
    if (Key && c == ps.key) continue;
    dst[i] = Plain ? c : MixPortable(c, dst[i], ps);
  }
}

using PaletteRowKernel = void (*)(uint32_t* dst, const uint32_t* src, int32_t n, const PaletteStage& ps);

#if defined(__SSE2__)
// Four entries at a time through the lanes; the entries are gathered one by
// one (a palette has no order a vector load could use).
template <bool Key, int ByteAt, bool Clamp>
void Sse2Row(uint32_t* dst, const uint32_t* src, int32_t n, const PaletteStage& stage) {
  const PaletteStage ps = stage;
  const __m128i zero = _mm_setzero_si128();
  const __m128i w = _mm_setr_epi16(ps.w[0], ps.w[1], ps.w[2], ps.w[3], ps.w[0], ps.w[1], ps.w[2], ps.w[3]);
  const __m128i v = _mm_setr_epi16(ps.v[0], ps.v[1], ps.v[2], ps.v[3], ps.v[0], ps.v[1], ps.v[2], ps.v[3]);
  const __m128i off = _mm_setr_epi16(ps.offset[0], ps.offset[1], ps.offset[2], ps.offset[3], ps.offset[0],
                                     ps.offset[1], ps.offset[2], ps.offset[3]);
  const __m128i key = _mm_set1_epi32(static_cast<int32_t>(ps.key));
  auto half = [&](__m128i c16, __m128i d16) {
    const __m128i x = _mm_srai_epi16(_mm_mullo_epi16(c16, w), 7);
    const __m128i y = _mm_srai_epi16(_mm_mullo_epi16(d16, v), 7);
    return _mm_adds_epi16(_mm_adds_epi16(x, y), off);
  };
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_setr_epi32(static_cast<int32_t>(EntryOf<ByteAt, Clamp>(src[i], ps)),
                                     static_cast<int32_t>(EntryOf<ByteAt, Clamp>(src[i + 1], ps)),
                                     static_cast<int32_t>(EntryOf<ByteAt, Clamp>(src[i + 2], ps)),
                                     static_cast<int32_t>(EntryOf<ByteAt, Clamp>(src[i + 3], ps)));
    __m128i* dp = reinterpret_cast<__m128i*>(dst + i);
    const __m128i d = _mm_loadu_si128(dp);
    __m128i r = _mm_packus_epi16(half(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(d, zero)),
                                 half(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(d, zero)));
    if (Key) {
      const __m128i keep = _mm_cmpeq_epi32(c, key);
      r = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, r));
    }
    _mm_storeu_si128(dp, r);
  }
  PortableRow<Key, ByteAt, Clamp, false>(dst + i, src + i, n - i, ps);
}
#endif

template <bool Key, int ByteAt, bool Clamp>
PaletteRowKernel PickKernel(BlitPath path, bool plain) {
  if (plain) return PortableRow<Key, ByteAt, Clamp, true>;
#if defined(__SSE2__)
  if (path == BlitPath::Sse2) return Sse2Row<Key, ByteAt, Clamp>;
#else
  (void)path;
#endif
  return PortableRow<Key, ByteAt, Clamp, false>;
}

template <bool Key>
PaletteRowKernel PickKernel(BlitPath path, int byteAt, bool clamp, bool plain) {
  switch (byteAt) {
    case 0: return PickKernel<Key, 0, false>(path, plain);
    case 1: return PickKernel<Key, 1, false>(path, plain);
    case 2: return PickKernel<Key, 2, false>(path, plain);
    case 3: return PickKernel<Key, 3, false>(path, plain);
    default: return clamp ? PickKernel<Key, -1, true>(path, plain) : PickKernel<Key, -1, false>(path, plain);
  }
}

}  // namespace

int BlitPaletteMap(int32_t dst, const GfxRect* dstRect, const GfxRect* clip, const int32_t* inverseWeights,
                   int32_t src, const GfxRect* srcRect, const GfxRect* srcBounds, const int32_t* weights, int32_t,
                   int32_t, int32_t, int32_t* params, const int32_t* toneOffsets, int32_t, uint32_t colourKey) {
  // This mode reports 1 whatever it could draw.
  if (!dstRect || !srcRect || !srcBounds) return 1;
  const int32_t* p = FrameParams(params);
  FrameWalk walk;
  if (!FrameCutWalk(*dstRect, *srcRect, srcBounds, clip, &walk)) return 1;
  SurfRecord* ss = FrameSurface(src);
  SurfRecord* ds = FrameSurface(dst);
  if (!ss || !ds || !FrameKeepToSurfaces(*ss, *ds, &walk)) return 1;
  // Indexes are held inside the entries the palette has as well as the P2
  // it is said to have: no usable entry, nothing drawn.
  const DataBlockView palette = ViewDataBlock(p[0]);
  const int64_t usable = std::min<int64_t>(p[1], palette.size / 4);
  if (palette.Empty() || usable <= 0) return 1;
  uint8_t* sp = DXGLlockSurfRecord(ss, 1);
  uint8_t* dp = DXGLlockSurfRecord(ds, 1);
  if (!sp || !dp) return 0;

  PaletteStage ps{};
  ps.entries = reinterpret_cast<const uint32_t*>(palette.bytes);
  ps.last = usable - 1;
  ps.mask = static_cast<uint32_t>(p[2]);
  ps.shift = static_cast<uint32_t>(p[3]) & 31;
  ps.base = p[4];
  ps.key = colourKey;
  static const int32_t kZero[4] = {0, 0, 0, 0};
  const int32_t* wt = weights ? weights : kZero;
  const int32_t* inv = inverseWeights ? inverseWeights : kZero;
  const int32_t* off = toneOffsets ? toneOffsets : kZero;
  ps.plain = true;
  for (int ch = 0; ch < 4; ++ch) {
    ps.w[ch] = HalfWeight(wt[ch]);
    ps.v[ch] = HalfWeight(inv[ch]);
    ps.offset[ch] = Low16(off[ch]);
    // x = c, y = 0 and no offset: the entry itself.
    ps.plain = ps.plain && ps.w[ch] == 128 && ps.v[ch] == 0 && ps.offset[ch] == 0;
  }
  const bool clamps = ps.base < 0 || ps.base + static_cast<int64_t>(ps.mask >> ps.shift) > ps.last;
  // A mask that keeps to one byte of the pixel (the common one picks by the
  // blue byte) makes the entry a function of that byte: looked up once for
  // each of its 256 values.
  int byteAt = -1;
  for (int k = 0; k < 4 && byteAt < 0; ++k)
    if ((ps.mask & ~(0xFFu << (8 * k))) == 0) byteAt = k;
  uint32_t byEntry[256];
  if (byteAt >= 0) {
    for (uint32_t v = 0; v < 256; ++v) {
      const int64_t i = std::clamp<int64_t>(ps.base + static_cast<int64_t>(((v << (8 * byteAt)) & ps.mask) >> ps.shift), 0, ps.last);
      std::memcpy(&byEntry[v], palette.bytes + 4 * i, 4);
    }
    ps.byEntry = byEntry;
  }
  const bool keyed = colourKey != kNoColourKey;
  const BlitPath path = FramePath(ds, ss);
  const PaletteRowKernel kernel = keyed ? PickKernel<true>(path, byteAt, clamps, ps.plain)
                                        : PickKernel<false>(path, byteAt, clamps, ps.plain);
  const int32_t n = static_cast<int32_t>(walk.dst.right - walk.dst.left);
  for (int64_t y = 0; y < walk.dst.bottom - walk.dst.top; ++y)
    kernel(FramePixel(dp, ds->pitch, walk.dst.left, walk.dst.top + y),
           FramePixel(sp, ss->pitch, walk.src.left, walk.src.top + y), n, ps);
  return 1;
}
