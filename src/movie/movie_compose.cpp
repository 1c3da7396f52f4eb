#include "movie/movie_compose.h"

#include <algorithm>
#include <cstring>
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
    // Each tap reads two neighbours: the last column is its left neighbour
    // weighed fully right (a source one pixel wide reads one).
    if (tap.index >= sourceSize - 1) {
      tap.index = sourceSize >= 2 ? sourceSize - 2 : 0;
      tap.weight = sourceSize >= 2 ? 256 : 0;
    }
  }
}

// The layer's place in target pixels (it may reach outside: that part is cut).
void PlaceLayer(const MovieLayer& layer, int width, int height, int* left, int* top, int* right, int* bottom) {
  auto at = [](float f, int size) {
    float v = f * static_cast<float>(size);
    if (!(v > -1e7f)) v = -1e7f;
    if (!(v < 1e7f)) v = 1e7f;
    return static_cast<int>(v < 0 ? v - 0.5f : v + 0.5f);
  };
  *left = at(layer.rect.left, width);
  *right = at(layer.rect.right, width);
  *top = at(layer.rect.top, height);
  *bottom = at(layer.rect.bottom, height);
}

// Blue and red in one word, green and alpha in another: two 8-bit lanes
// in 16-bit fields, so one multiply weighs two channels.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t w) {
  uint32_t iw = 256 - w;
  uint32_t rb = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
  uint32_t ga = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w)) & 0xFF00FF00u;
  return rb | ga;
}

// out = a + (b - a) * w / 256 over n pixels, four at a time (the
// compiler's vectors: 16 bytes widened to 16-bit lanes).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));

void LerpRows(uint32_t* out, const uint32_t* a, const uint32_t* b, uint32_t w, size_t n) {
  size_t i = 0;
  const Lanes16 wv = Lanes16{} + static_cast<uint16_t>(w);
  const Lanes16 iwv = Lanes16{} + static_cast<uint16_t>(256 - w);
  for (; i + 4 <= n; i += 4) {
    Bytes16 pa, pb;
    std::memcpy(&pa, a + i, 16);
    std::memcpy(&pb, b + i, 16);
    Lanes16 mix = (__builtin_convertvector(pa, Lanes16) * iwv + __builtin_convertvector(pb, Lanes16) * wv) >> 8;
    Bytes16 r = __builtin_convertvector(mix, Bytes16);
    std::memcpy(out + i, &r, 16);
  }
  for (; i < n; ++i) out[i] = Lerp(a[i], b[i], w);
}

typedef uint32_t Words4 __attribute__((vector_size(16)));

// One row scaled across: the weights of four targets at a time, each
// repeated for the four channels.
struct RowScaler {
  std::vector<Tap> taps;
  std::vector<uint16_t> weights;
  void Build(int targetStart, int targetEnd, int placeStart, int placeSize, int sourceSize) {
    BuildTaps(taps, targetStart, targetEnd, placeStart, placeSize, sourceSize);
    weights.resize(taps.size() * 4);
    for (size_t i = 0; i < taps.size(); ++i)
      for (int c = 0; c < 4; ++c) weights[i * 4 + c] = static_cast<uint16_t>(taps[i].weight);
  }
  void Scale(uint32_t* out, const uint32_t* row, int sourceWidth) const {
    size_t n = taps.size(), i = 0;
    if (sourceWidth < 2) {
      std::fill_n(out, n, row[0]);
      return;
    }
    const Tap* t = taps.data();
    const Lanes16 full = Lanes16{} + static_cast<uint16_t>(256);
    for (; i + 4 <= n; i += 4, t += 4) {
      Words4 av = {row[t[0].index], row[t[1].index], row[t[2].index], row[t[3].index]};
      Words4 bv = {row[t[0].index + 1], row[t[1].index + 1], row[t[2].index + 1], row[t[3].index + 1]};
      Lanes16 wv;
      std::memcpy(&wv, &weights[i * 4], sizeof wv);
      Lanes16 mix = (__builtin_convertvector((Bytes16)av, Lanes16) * (full - wv) +
                     __builtin_convertvector((Bytes16)bv, Lanes16) * wv) >> 8;
      Bytes16 r = __builtin_convertvector(mix, Bytes16);
      std::memcpy(out + i, &r, 16);
    }
    for (; i < n; ++i, ++t) out[i] = Lerp(row[t->index], row[t->index + 1], t->weight);
  }
};

void ComposeLayer(uint32_t* target, int width, int height, int pitch, const MovieLayer& layer) {
  if (!layer.pixels || layer.width <= 0 || layer.height <= 0 || !(layer.alpha > 0.0f)) return;
  int left, top, right, bottom;
  PlaceLayer(layer, width, height, &left, &top, &right, &bottom);
  if (right <= left || bottom <= top) return;
  int x0 = std::max(left, 0), x1 = std::min(right, width);
  int y0 = std::max(top, 0), y1 = std::min(bottom, height);
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t a = layer.alpha >= 1.0f ? 256u : static_cast<uint32_t>(layer.alpha * 256.0f + 0.5f);

  static RowScaler xs;
  static std::vector<Tap> ys;
  static std::vector<uint32_t> rowA, rowB, mixed, wide;
  xs.Build(x0, x1, left, right - left, layer.width);
  BuildTaps(ys, y0, y1, top, bottom - top, layer.height);
  size_t w = static_cast<size_t>(x1 - x0);
  rowA.resize(w);
  rowB.resize(w);
  mixed.resize(w);
  wide.resize(static_cast<size_t>(layer.width));
  // Enlarging: source rows are scaled across once and kept, two at a time.
  // Shrinking: two source rows are mixed first (at the source's width, the
  // cheaper way round), then scaled across.
  bool enlarging = bottom - top >= layer.height;
  int cachedA = -1, cachedB = -1;
  const bool opaque = a >= 256;
  for (int y = y0; y < y1; ++y) {
    const Tap& ty = ys[static_cast<size_t>(y - y0)];
    int s0 = ty.index, s1 = ty.weight ? ty.index + 1 : ty.index;
    const uint32_t* row0 = layer.pixels + static_cast<size_t>(s0) * layer.width;
    uint32_t* out = target + static_cast<size_t>(y) * pitch + x0;
    // An opaque layer is written straight into the target.
    uint32_t* dst = opaque ? out : mixed.data();
    if (!enlarging) {
      if (s1 != s0) {
        LerpRows(wide.data(), row0, row0 + layer.width, ty.weight, static_cast<size_t>(layer.width));
        row0 = wide.data();
      }
      xs.Scale(dst, row0, layer.width);
    } else {
      if (cachedA != s0) {
        if (cachedB == s0) {
          std::swap(rowA, rowB);
          std::swap(cachedA, cachedB);
        } else {
          xs.Scale(rowA.data(), row0, layer.width);
          cachedA = s0;
        }
      }
      if (s1 != s0) {
        if (cachedB != s1) {
          xs.Scale(rowB.data(), row0 + layer.width, layer.width);
          cachedB = s1;
        }
        LerpRows(dst, rowA.data(), rowB.data(), ty.weight, w);
      } else {
        std::memcpy(dst, rowA.data(), w * 4);
      }
    }
    if (!opaque) LerpRows(out, out, mixed.data(), a, w);
    for (size_t i = 0; i < w; ++i) out[i] |= 0xFF000000u;
  }
}

}  // namespace

void ComposeMovieLayers(uint32_t* target, int width, int height, int pitch, const MovieLayer* layers, int count) {
  if (!target || width <= 0 || height <= 0) return;
  // Black under the layers, unless the first covers all of it.
  bool covered = false;
  if (count > 0 && layers[0].pixels && layers[0].width > 0 && layers[0].alpha >= 1.0f) {
    int l, t, r, b;
    PlaceLayer(layers[0], width, height, &l, &t, &r, &b);
    covered = l <= 0 && t <= 0 && r >= width && b >= height;
  }
  if (!covered)
    for (int y = 0; y < height; ++y) std::fill_n(target + static_cast<size_t>(y) * pitch, width, 0xFF000000u);
  for (int i = 0; i < count; ++i) ComposeLayer(target, width, height, pitch, layers[i]);
}
