// The colour filter: three tone curves applied channel by channel or from
// the grey value, blended with the picture by a strength.
#include <algorithm>

#include "base/debug_log.h"
#include "effects/filters.h"
#include "effects/surface_pixels.h"
#include "graphics/graphics_state.h"

namespace {

int32_t ClampByte(int32_t v) { return std::clamp(v, 0, 255); }

// The twelve values of a preset: c0 | c1 | c2.
constexpr int32_t kMonochromeCurves[kColorCurveValues] = {255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255};
// Each group of four is pivot, low, mid, high as ColorCurve reads them. ColFilterSettings pairs
// the presets with grey mode, so the groups serve red, green and blue in turn: at full strength a
// grey of 128 becomes red 128, green 105, blue 90.
constexpr int32_t kSepiaCurves[kColorCurveValues] = {255, 0, 255, 255, 128, 0, 105, 255, 128, 0, 90, 255};
// These are the values of the settings' mode field, which the build step stores as a byte; the
// kColFilter values passed to ColFilterSettings are separate requests.
constexpr int32_t kFilterFromGrey = 1;
constexpr int32_t kFilterPerChannel = 0;

// (strength x curve + (255 - strength) x base) / 255 for every base value.
void BlendTable(uint32_t* out, const int32_t* curve, int32_t strength, int shift) {
  // Strength and curve values must already lie in 0 to 255: then the mix fits one byte and the
  // shifted entries can be ORed without touching a neighbouring channel. With strength 128, a
  // curve result of 105 at v = 128 gives (13440 + 16256) / 255 = 116.
  for (int32_t v = 0; v < 256; ++v) {
    const int32_t mixed = (strength * ColorCurve(curve, v) + (255 - strength) * v) / 255;
    out[v] = static_cast<uint32_t>(mixed) << shift;
  }
}

}  // namespace

// Two straight segments meet at the pivot: low to mid up to it, mid to high above it. For 128, 0,
// 105, 255, v = 64 gives 52 and v = 192 gives 105 + 150 x 64 / 127 = 180.
int32_t ColorCurve(const int32_t* c, int32_t v) {
  const int64_t pivot = c[0], low = c[1], mid = c[2], high = c[3];
  // A pivot of 0 skips this segment, which avoids dividing by zero; v = 0 then yields mid from the
  // last line.
  if (pivot >= 1 && v <= pivot) return static_cast<int32_t>(low + (mid - low) * v / pivot);
  // pivot 255 reaches here only for v > 255, which no byte has.
  if (pivot == 255) return static_cast<int32_t>(mid);
  return static_cast<int32_t>(mid + (high - mid) * (v - pivot) / (255 - pivot));
}

// Reverses PackColorFilterStep: strength is the low byte of word 2, mode the byte above it, and
// the curve values follow from word 3, four to a word, lowest byte first. Value 5, for instance,
// sits in bits 8 to 15 of word 4.
ColorFilterSettings UnpackColorFilterStep(const SurfBuildStep& step) {
  ColorFilterSettings s{};
  s.strength = step.w[2] & 0xFF;
  s.mode = (step.w[2] >> 8) & 0xFF;
  for (int i = 0; i < kColorCurveValues; ++i)
    s.curves[i] = static_cast<int32_t>((static_cast<uint32_t>(step.w[3 + i / 4]) >> (8 * (i % 4))) & 0xFF);
  return s;
}

// The step starts zeroed because the curve bytes are ORed in one at a time. Strength and curves
// are clamped, whereas mode is cut to its low byte.
SurfBuildStep PackColorFilterStep(const ColorFilterSettings& s) {
  SurfBuildStep step{};
  step.w[2] = static_cast<int32_t>(static_cast<uint32_t>(ClampByte(s.strength)) |
                                   ((static_cast<uint32_t>(s.mode) & 0xFF) << 8));
  for (int i = 0; i < kColorCurveValues; ++i)
    step.w[3 + i / 4] = static_cast<int32_t>(static_cast<uint32_t>(step.w[3 + i / 4]) |
                                             (static_cast<uint32_t>(ClampByte(s.curves[i])) << (8 * (i % 4))));
  return step;
}

// A preset replaces the caller's curves and forces grey mode; other requests keep the low four
// bits as the mode. Null curves stay all zero, a curve that maps every value to 0.
ColorFilterSettings ColFilterSettings(int32_t strength, int32_t mode, const int32_t* curves) {
  ColorFilterSettings s{};
  s.strength = strength;
  const int32_t* values = curves;
  if (mode == kColFilterMonochrome || mode == kColFilterSepia) {
    s.mode = kFilterFromGrey;
    values = mode == kColFilterMonochrome ? kMonochromeCurves : kSepiaCurves;
  } else {
    s.mode = mode & 15;
  }
  if (values) std::copy(values, values + kColorCurveValues, s.curves);
  return s;
}

int ApplyColorFilter(int32_t dst, int32_t src, const ColorFilterSettings& given) {
  // Values outside a byte would write bytes over 255 and could not be
  // recorded as the bytes the build log keeps: all are clamped first.
  ColorFilterSettings s = given;
  s.strength = ClampByte(s.strength);
  for (int32_t& v : s.curves) v = ClampByte(v);
  {
    SurfacePixels to(dst);
    SurfacePixels from(src);
    if (!to || !from) return 0;
    // Only the top left area common to both surfaces is processed.
    const int64_t w = std::min(to.Width(), from.Width());
    const int64_t h = std::min(to.Height(), from.Height());
    if (s.mode == kFilterPerChannel) {
      // Here c0 drives blue and c2 red, the reverse of the grey branch.
      uint32_t blue[256], green[256], red[256];
      BlendTable(blue, s.curves, s.strength, 0);
      BlendTable(green, s.curves + 4, s.strength, 8);
      BlendTable(red, s.curves + 8, s.strength, 16);
      for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* p = in + 4 * x;
          // The pixel is read whole before its bytes are written, so dst and src may be the same
          // surface. The fourth byte of the destination is left as it was.
          const uint32_t c = blue[p[0]] | green[p[1]] | red[p[2]];
          uint8_t* q = out + 4 * x;
          q[0] = static_cast<uint8_t>(c);
          q[1] = static_cast<uint8_t>(c >> 8);
          q[2] = static_cast<uint8_t>(c >> 16);
        }
      }
    } else if (s.mode == kFilterFromGrey) {
      // From grey: red through c0, green c1, blue c2, one table over the
      // channel sum (0 to 765).
      uint32_t red[256], green[256], blue[256];
      BlendTable(red, s.curves, s.strength, 16);
      BlendTable(green, s.curves + 4, s.strength, 8);
      BlendTable(blue, s.curves + 8, s.strength, 0);
      uint32_t bySum[766];
      // Dividing the sum by 3 truncates: 10 + 20 + 31 = 61 looks up grey 20.
      for (int sum = 0; sum < 766; ++sum) bySum[sum] = red[sum / 3] | green[sum / 3] | blue[sum / 3];
      for (int64_t y = 0; y < h; ++y) {
        const uint8_t* in = from.Row(y);
        uint8_t* out = to.Row(y);
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* p = in + 4 * x;
          const uint32_t c = bySum[p[0] + p[1] + p[2]];
          uint8_t* q = out + 4 * x;
          q[0] = static_cast<uint8_t>(c);
          q[1] = static_cast<uint8_t>(c >> 8);
          q[2] = static_cast<uint8_t>(c >> 16);
        }
      }
    }
  }
  // Only a filter applied to a surface in place is recorded, and none while DeviceRebuilding is
  // set. The clamped settings are what gets packed.
  if (dst == src && !Graphics.DeviceRebuilding) {
    const int place = FindSavedSurfacePlace(dst);
    if (place >= 0 && !AppendSurfBuildStep(place, kBuildStepFilterKey, PackColorFilterStep(s)))
      DebugLog(0, kLogPicture, "ColFilter: surface %d has four build steps; this filter is not recorded\n", dst);
  }
  return 1;
}
