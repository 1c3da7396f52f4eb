// The coverage family of the pixel stage (fill, mask, gate, blur): every
// kernel of both paths against the oracle on random pixels, coverages and
// mask weights, at widths that leave every tail, from unaligned starts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/blit.h"
#include "graphics/chr.h"
#include "graphics/pixel_oracle.h"

namespace {

const BlitPath kPaths[] = {BlitPath::Sse2, BlitPath::Portable};
const int kWidths[] = {1, 3, 7, 17, 800};

const char* PathName(BlitPath p) { return p == BlitPath::Sse2 ? "SSE2" : "portable"; }

// A stage input of the variant, with random alpha, tone and offsets.
StageInput RandomInput(int variant, std::mt19937& rng) {
  StageInput in{};
  const int mode = (variant >> kVariantModeShift) & 3;
  in.blendMode = mode;
  in.drawModeBits = (variant & kVariantObjectAlpha) ? 0x10003 : 0x10001;
  in.alpha = mode == 0 ? 255 : mode == 1 ? static_cast<int32_t>(rng() % 255) : static_cast<int32_t>(rng() & 0xFF);
  in.tone = (variant & kVariantTone) ? static_cast<int32_t>(rng() % 255) : 255;
  for (int32_t& o : in.offsets) o = static_cast<int32_t>((rng() % 601) - 300u + (rng() & 0xFFFF0000u));
  in.key = 0xFFFFFF;
  return in;
}

// Random pixels with runs the kernels take whole: clear and opaque ones.
std::vector<uint32_t> RandomPixels(size_t n, std::mt19937& rng) {
  std::vector<uint32_t> v(n);
  for (uint32_t& p : v) p = rng();
  const size_t run = 16 + rng() % 24;
  for (size_t i = 0; i < std::min(n, run); ++i) v[i] &= 0x00FFFFFFu;
  for (size_t i = run; i < std::min(n, 2 * run); ++i) v[i] |= 0xFF000000u;
  for (size_t i = 0; i < n; i += 5) v[i] = (rng() & 1) ? (v[i] | 0xFF000000u) : (v[i] & 0xFFFFFFu);
  return v;
}

// Mask weights: one channel alone, small ones (no wrap) and large ones (wrap
// and saturation); gates that pass some, every and no mask value; a mask
// with a run of zeros.
void RandomMask(std::mt19937& rng, int round, int32_t* p, std::vector<uint32_t>* mask) {
  switch (round % 3) {
    case 0:
      p[0] = 0, p[1] = 0, p[2] = 0, p[3] = 0;
      p[rng() % 3] = 1;  // one channel alone
      break;
    case 1:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<int32_t>(rng() % 9) - 4;
      break;
    default:
      for (int i = 0; i < 4; ++i) p[i] = static_cast<int32_t>(rng());
      break;
  }
  // Thresholds of the gate around and outside 0..255.
  for (int i = 4; i < 7; ++i) p[i] = static_cast<int32_t>(rng() % 601) - 200;
  if (round % 4 == 3) p[6] = 300;
  if (round == 4) p[4] = -5, p[5] = 256;  // every k passes
  if (round == 5) p[4] = 9, p[5] = 9, p[6] = 256;  // none does
  for (size_t i = 0; i < std::min<size_t>(mask->size(), 40); ++i) (*mask)[i] &= 0xFF000000u;
}

struct Row {
  std::vector<uint32_t> src, dst, mask;
};

template <class Check>
void ForEveryVariantAndWidth(uint32_t seed, Check check) {
  std::mt19937 rng(seed);
  for (int variant = 0; variant < kPixelVariantCount; ++variant) {
    for (int round = 0; round < 6; ++round) {
      StageInput in = RandomInput(variant, rng);
      for (int width : kWidths) {
        for (int start = 0; start < 4; ++start) {
          Row row{RandomPixels(width + 8, rng), RandomPixels(width + 8, rng), RandomPixels(width + 8, rng)};
          if (variant & kVariantKey) {
            in.key = row.src[start + width / 2];
            if (width > 2) row.src[start] = in.key;
          }
          check(variant, round, in, width, start, row, rng);
        }
      }
    }
  }
}

TEST(CoverageKernels, FillOfEveryVariantMatchesTheOracle) {
  ForEveryVariantAndWidth(7001, [](int variant, int round, const StageInput& in, int width, int start, const Row& row,
                                   std::mt19937& rng) {
    uint32_t colour = rng();
    if (round == 0) colour |= 0xFF000000u;  // full coverage at A 255
    if (round == 1) colour &= 0x00FFFFFFu;  // none
    const ChrRecord chr = RecordOf(in);
    const PixelStage st = MakePixelStage(&chr, in.offsets, in.key);
    std::vector<uint32_t> want = row.dst;
    for (int i = 0; i < width; ++i) want[start + i] = OracleFill(row.dst[start + i], colour, in);
    for (BlitPath p : kPaths) {
      if (!BlitPathAvailable(p)) continue;
      std::vector<uint32_t> got = row.dst;
      GetFillRowKernel(p, variant)(got.data() + start, width, colour, st);
      ASSERT_EQ(got, want) << "variant " << variant << " width " << width << " start " << start << " " << PathName(p);
    }
  });
}

TEST(CoverageKernels, MaskAndGateOfEveryVariantMatchTheOracle) {
  ForEveryVariantAndWidth(7002, [](int variant, int round, const StageInput& in, int width, int start, const Row& row,
                                   std::mt19937& rng) {
    int32_t p[7];
    std::vector<uint32_t> mask = row.mask;
    RandomMask(rng, round, p, &mask);
    const ChrRecord chr = RecordOf(in);
    const PixelStage st = MakePixelStage(&chr, in.offsets, in.key);
    const MaskStage ms = MakeMaskStage(p, p[4], p[5], p[6]);
    std::vector<uint32_t> wantMask = row.dst, wantGate = row.dst;
    for (int i = 0; i < width; ++i) {
      const size_t j = start + i;
      wantMask[j] = OracleMask(row.dst[j], row.src[j], mask[j], in, p);
      wantGate[j] = OracleGate(row.dst[j], row.src[j], mask[j], in, p);
    }
    for (BlitPath path : kPaths) {
      if (!BlitPathAvailable(path)) continue;
      std::vector<uint32_t> got = row.dst;
      GetMaskRowKernel(path, variant)(got.data() + start, row.src.data() + start, mask.data() + start, width, st, ms);
      ASSERT_EQ(got, wantMask) << "mask variant " << variant << " width " << width << " start " << start << " "
                               << PathName(path);
      got = row.dst;
      GetGateRowKernel(path, variant)(got.data() + start, row.src.data() + start, mask.data() + start, width, st, ms);
      ASSERT_EQ(got, wantGate) << "gate variant " << variant << " width " << width << " start " << start << " "
                               << PathName(path);
    }
  });
}

TEST(CoverageKernels, BlurOfEveryVariantMatchesTheOracle) {
  ForEveryVariantAndWidth(7003, [](int variant, int, const StageInput& in, int width, int start, const Row& row,
                                   std::mt19937&) {
    const ChrRecord chr = RecordOf(in);
    const PixelStage st = MakePixelStage(&chr, in.offsets, in.key);
    std::vector<uint32_t> want = row.dst;
    for (int i = 0; i < width; ++i) want[start + i] = OracleBlurPixel(row.dst[start + i], row.src[start + i], in);
    for (BlitPath p : kPaths) {
      if (!BlitPathAvailable(p)) continue;
      std::vector<uint32_t> got = row.dst;
      GetBlurRowKernel(p, variant)(got.data() + start, row.src.data() + start, width, st);
      ASSERT_EQ(got, want) << "variant " << variant << " width " << width << " start " << start << " " << PathName(p);
    }
  });
}

// The mask value's wrap and saturation, by the routine's own arithmetic.
TEST(CoverageKernels, MaskValuesWrapAndSaturateInOrder) {
  struct Case {
    uint32_t mask;
    int32_t p[4];
    int32_t want;
  };
  const Case cases[] = {
      {0x000000C8, {200, 0, 0, 0}, 0},            // 200 x 200 = 40000 wraps to -25536
      {0x0000C8C8, {100, 100, 0, 0}, 255},        // 20000 + 20000 saturates at 32767
      {0x00C8C8C8, {100, 100, -200, 0}, 255},     // -40000 wraps to +25536: still 32767
      {0x00000000, {0, 0, 0, 255}, 255},          // the bias alone
      {0x00FFFFFF, {0, 0, 0, -255}, 0},
      {0x00000080, {1, 0, 0, 0}, 128},            // blue alone
      {0xFF000000, {1, 1, 1, 0}, 0},              // alpha plays no part
      {0x00000001, {0x10005, 0, 0, 0x10000}, 5},  // weights are their low 16 bits
  };
  for (const Case& c : cases) {
    const int32_t want = OracleMaskValue(c.mask, c.p);
    EXPECT_EQ(want, c.want) << std::hex << c.mask;
    // The gate at [k, k + 1) draws exactly the pixels of that k.
    const MaskStage ms = MakeMaskStage(c.p, want, want + 1, 256);
    ChrRecord chr{};
    chr.alpha = 255;
    chr.tone = 255;
    chr.drawModeBits = 0x10003;
    const PixelStage st = MakePixelStage(&chr, nullptr, 0xFFFFFF);
    for (BlitPath path : kPaths) {
      if (!BlitPathAvailable(path)) continue;
      uint32_t d = 0x11111111;
      const uint32_t s = 0x22222222;
      GetGateRowKernel(path, st.variant)(&d, &s, &c.mask, 1, st, ms);
      EXPECT_EQ(d, s) << std::hex << c.mask << " " << PathName(path);
    }
  }
}

}  // namespace
