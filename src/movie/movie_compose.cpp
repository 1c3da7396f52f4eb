#include "movie/movie_compose.h"

#include <algorithm>
#include <vector>

namespace {

// Columns of the target map to two source columns and a weight of the
// second (0 to 256); the same for rows.
struct Tap {
  int32_t index;
  uint32_t weight;
};

void BuildTaps(std::vector<Tap>& taps, int targetStart, int targetEnd, int placeStart, int placeSize, int sourceSize) {
  taps.resize(static_cast<size_t>(std::max(targetEnd - targetStart, 0)));
  for (int t = targetStart; t < targetEnd; ++t) {
    // Pixel centres: target t covers source (t - start + 0.5) * s / p - 0.5.
    int64_t num = (int64_t{2} * (t - placeStart) + 1) * sourceSize - placeSize;  // in 1 / (2 * placeSize)
    int64_t den = int64_t{2} * placeSize;
    int64_t fixed = num * 256 / den;  // 8 fraction bits
    if (num < 0) fixed = 0;
    int64_t maxFixed = int64_t{sourceSize - 1} * 256;
    if (fixed > maxFixed) fixed = maxFixed;
    Tap& tap = taps[static_cast<size_t>(t - targetStart)];
    tap.index = static_cast<int32_t>(fixed >> 8);
    tap.weight = static_cast<uint32_t>(fixed & 255);
    if (tap.index >= sourceSize - 1) tap.weight = 0;
  }
}

// Blue and red in one word, green and alpha in another: two 8-bit lanes
// in 16-bit fields, so one multiply weighs two channels.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t iw = 256 - w;
  uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return rb | ga;
}

void ScaleRow(uint32_t* out, const uint32_t* row, const std::vector<Tap>& xs) {
  const Tap* tap = xs.data();
  for (size_t i = 0, n = xs.size(); i < n; ++i, ++tap) {
    const uint32_t* s = row + tap->index;
    out[i] = tap->weight ? Lerp(s[0], s[1], tap->weight) : s[0];
  }
}

void ComposeLayer(uint32_t* target, int width, int height, int pitch, const MovieLayer& layer) {
  if (!layer.pixels || layer.width <= 0 || layer.height <= 0 || !(layer.alpha > 0.0f)) return;
  // The layer's place in target pixels (it may reach outside: that part is cut).
  auto at = [](float f, int size) {
    float v = f * static_cast<float>(size);
    if (!(v > -1e7f)) v = -1e7f;
    if (!(v < 1e7f)) v = 1e7f;
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
  };
  int left = at(layer.rect.left, width), right = at(layer.rect.right, width);
  int top = at(layer.rect.top, height), bottom = at(layer.rect.bottom, height);
  if (right <= left || bottom <= top) return;
  int x0 = std::max(left, 0), x1 = std::min(right, width);
  int y0 = std::max(top, 0), y1 = std::min(bottom, height);
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t a = layer.alpha >= 1.0f ? 256u : static_cast<uint32_t>(layer.alpha * 256.0f + 0.5f);

  static std::vector<Tap> xs, ys;
  static std::vector<uint32_t> rowA, rowB, mixed;
  BuildTaps(xs, x0, x1, left, right - left, layer.width);
  BuildTaps(ys, y0, y1, top, bottom - top, layer.height);
  size_t w = static_cast<size_t>(x1 - x0);
  rowA.resize(w);
  rowB.resize(w);
  mixed.resize(w);
  int cachedA = -1, cachedB = -1;
  for (int y = y0; y < y1; ++y) {
    const Tap& ty = ys[static_cast<size_t>(y - y0)];
    int s0 = ty.index, s1 = ty.weight ? ty.index + 1 : ty.index;
    // Two scaled source rows stay cached: enlarging reuses them.
    if (cachedA != s0) {
      if (cachedB == s0) {
        std::swap(rowA, rowB);
        std::swap(cachedA, cachedB);
      } else {
        ScaleRow(rowA.data(), layer.pixels + static_cast<size_t>(s0) * layer.width, xs);
        cachedA = s0;
      }
    }
    if (s1 != s0 && cachedB != s1) {
      ScaleRow(rowB.data(), layer.pixels + static_cast<size_t>(s1) * layer.width, xs);
      cachedB = s1;
    }
    const uint32_t* src = rowA.data();
    if (s1 != s0) {
      for (size_t i = 0; i < w; ++i) mixed[i] = Lerp(rowA[i], rowB[i], ty.weight);
      src = mixed.data();
    }
    uint32_t* out = target + static_cast<size_t>(y) * pitch + x0;
    if (a >= 256) {
      for (size_t i = 0; i < w; ++i) out[i] = src[i] | 0xFF000000u;
    } else {
      for (size_t i = 0; i < w; ++i) out[i] = Lerp(out[i], src[i], a) | 0xFF000000u;
    }
  }
}

}  // namespace

void ComposeMovieLayers(uint32_t* target, int width, int height, int pitch, const MovieLayer* layers, int count) {
  if (!target || width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y) std::fill_n(target + static_cast<size_t>(y) * pitch, width, 0xFF000000u);
  for (int i = 0; i < count; ++i) ComposeLayer(target, width, height, pitch, layers[i]);
}
