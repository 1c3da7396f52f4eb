// The font table shared by both peers: glyph masks cached per font as row
// spans, drawn into 32-bit pictures with clipping; the box font.
#include "platform/fonts.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/fonts_backend.h"

namespace {

// The largest cell a font may have; bigger requests make no font.
constexpr int32_t kMaxFontSize = 8192;
constexpr int32_t kNeverFits = 0x3FFFFFFF;

struct Span {
  int16_t x0, x1;  // [x0, x1) from the mask's left
};

// A picture of one bit a pixel: rows of whole 64-bit words, the high bit of a
// row's first word its leftmost pixel. Reused, so building a glyph allocates
// only while the scratch grows.
struct BitRows {
  int32_t width = 0, height = 0, words = 0;
  std::vector<uint64_t> bits;
  void Resize(int32_t w, int32_t h) {
    width = w;
    height = h;
    words = (w + 63) / 64;
    bits.assign(static_cast<size_t>(words) * h, 0);
  }
  uint64_t* Row(int32_t r) { return bits.data() + static_cast<size_t>(r) * words; }
  const uint64_t* Row(int32_t r) const { return bits.data() + static_cast<size_t>(r) * words; }
};

void SetBits(uint64_t* row, int32_t x0, int32_t x1) {
  for (int32_t x = x0; x < x1;) {
    const int32_t word = x >> 6, bit = x & 63, n = std::min(64 - bit, x1 - x);
    const uint64_t ones = n == 64 ? ~0ull : ((1ull << n) - 1) << (64 - bit - n);
    row[word] |= ones;
    x += n;
  }
}

// ORs the row `in`, moved right by `shift` pixels, into `out`.
void OrShifted(uint64_t* out, int32_t outWords, const uint64_t* in, int32_t inWords, int32_t shift) {
  const int32_t wordShift = shift >> 6, bitShift = shift & 63;
  for (int32_t k = 0; k < inWords; ++k) {
    const int32_t at = k + wordShift;
    if (at < outWords) out[at] |= in[k] >> bitShift;
    if (bitShift && at + 1 < outWords) out[at + 1] |= in[k] << (64 - bitShift);
  }
}

// A glyph as runs of set pixels per row, placed relative to the cell's top-left.
struct GlyphMask {
  int32_t left, top;
  int32_t width, height;
  int32_t advance;
  uint32_t firstRow;  // rows[firstRow + r] .. rows[firstRow + r + 1]: the spans of row r
};

// Glyph masks of one font, looked up by an open-addressed table.
class GlyphStore {
 public:
  const GlyphMask* Find(uint64_t key) const {
    if (slots_.empty()) return nullptr;
    size_t mask = slots_.size() - 1;
    for (size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i].key == kEmpty) return nullptr;
      if (slots_[i].key == key) return &masks_[slots_[i].index];
    }
  }

  // Adds a glyph from rows of bits (high bit of a row's first word = its
  // leftmost pixel), placed at (left, top) from the cell's top-left.
  const GlyphMask* AddFromBits(uint64_t key, const BitRows& b, int32_t left, int32_t top, int32_t advance) {
    GlyphMask m{left, top, b.width, b.height, advance, static_cast<uint32_t>(rows_.size())};
    // Room for the most spans the rows can hold, so that the loop below
    // never reallocates (the stores grow geometrically).
    const size_t most = static_cast<size_t>(b.height) * (b.width / 2 + 1);
    if (spans_.capacity() - spans_.size() < most) spans_.reserve(std::max(spans_.capacity() * 2, spans_.size() + most));
    for (int32_t r = 0; r < b.height; ++r) {
      rows_.push_back(static_cast<uint32_t>(spans_.size()));
      const uint64_t* row = b.Row(r);
      for (int32_t k = 0; k < b.words; ++k) {
        // Runs within one word; a run that reaches the word's end joins the
        // next word's first run.
        uint64_t v = row[k];
        while (v) {
          const int32_t start = std::countl_zero(v);
          const uint64_t rest = ~(v << start);
          const int32_t length = rest == 0 ? 64 - start : std::countl_zero(rest);
          const int32_t x0 = k * 64 + start, x1 = x0 + length;
          if (start == 0 && k > 0 && !spans_.empty() && spans_.size() > rows_.back() && spans_.back().x1 == x0) {
            spans_.back().x1 = static_cast<int16_t>(x1);
          } else {
            spans_.push_back(Span{static_cast<int16_t>(x0), static_cast<int16_t>(x1)});
          }
          if (start + length >= 64) break;
          v &= ~0ull >> (start + length);
        }
      }
    }
    rows_.push_back(static_cast<uint32_t>(spans_.size()));
    return Insert(key, m);
  }

  // The glyph's rows as bits again (for spreading it).
  void ToBits(const GlyphMask& m, BitRows* out) const {  // the same rows as were added
    out->Resize(m.width, m.height);
    for (int32_t r = 0; r < m.height; ++r)
      for (const Span* s = RowBegin(m, r); s != RowEnd(m, r); ++s) SetBits(out->Row(r), s->x0, s->x1);
  }

  // A box: one span per row.
  const GlyphMask* AddBox(uint64_t key, int32_t left, int32_t top, int32_t w, int32_t h, int32_t advance) {
    if (w <= 0 || h <= 0) w = h = 0;
    GlyphMask m{left, top, w, h, advance, static_cast<uint32_t>(rows_.size())};
    for (int32_t r = 0; r < h; ++r) {
      rows_.push_back(static_cast<uint32_t>(spans_.size()));
      spans_.push_back(Span{0, static_cast<int16_t>(w)});
    }
    rows_.push_back(static_cast<uint32_t>(spans_.size()));
    return Insert(key, m);
  }

  // A store that has grown past its bounds starts over (a font drawn in very
  // many sizes of outline); the caller then renders anew.
  void MakeRoom() {
    if (masks_.size() < kMaxMasks && spans_.size() < kMaxSpans) return;
    slots_.clear();
    masks_.clear();
    rows_.clear();
    spans_.clear();
  }

  const Span* RowBegin(const GlyphMask& m, int32_t r) const { return spans_.data() + rows_[m.firstRow + r]; }
  const Span* RowEnd(const GlyphMask& m, int32_t r) const { return spans_.data() + rows_[m.firstRow + r + 1]; }

 private:
  static constexpr uint64_t kEmpty = ~0ull;
  static constexpr size_t kMaxMasks = 1 << 16;
  static constexpr size_t kMaxSpans = 1 << 23;
  struct Slot {
    uint64_t key;
    uint32_t index;
  };
  static size_t Hash(uint64_t k) {
    k ^= k >> 29;
    k *= 0xBF58476D1CE4E5B9ull;
    k ^= k >> 32;
    return static_cast<size_t>(k);
  }
  const GlyphMask* Insert(uint64_t key, const GlyphMask& m) {
    if (masks_.empty()) {
      // A font that draws at all draws a page: room for about one up front.
      masks_.reserve(1024);
      rows_.reserve(1024 * 48);
      if (spans_.capacity() < 1024 * 96) spans_.reserve(1024 * 96);
    }
    if ((masks_.size() + 1) * 2 > slots_.size()) Grow();
    masks_.push_back(m);
    Place(key, static_cast<uint32_t>(masks_.size() - 1));
    return &masks_.back();
  }
  void Place(uint64_t key, uint32_t index) {
    size_t mask = slots_.size() - 1;
    size_t i = Hash(key) & mask;
    while (slots_[i].key != kEmpty) i = (i + 1) & mask;
    slots_[i] = Slot{key, index};
  }
  void Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 256 : old.size() * 2, Slot{kEmpty, 0});
    for (const Slot& s : old)
      if (s.key != kEmpty) Place(s.key, s.index);
  }

  std::vector<Slot> slots_;
  std::vector<GlyphMask> masks_;
  std::vector<uint32_t> rows_;
  std::vector<Span> spans_;
};

struct FontRecord {
  bool box = false;
  bool neverFits = false;
  int32_t boxWidth = 0;
  PlatformTextMetrics metrics{};
  RealFont* real = nullptr;
  GlyphStore glyphs;
};

struct FontLayer {
  std::vector<std::unique_ptr<FontRecord>> fonts;  // handle = index + 1
  bool boxFont = false;
  bool testFacesOn = false;
  std::vector<PlatformFace> testFaces;
  BitRows bits, spread;  // scratch for building masks
  // Which glyph `bits` holds as rendered (a spread made right after it
  // starts from there).
  const void* bitsFont = nullptr;
  uint32_t bitsCodePoint = 0;
};

FontLayer& Layer() {
  static FontLayer layer;
  return layer;
}

FontRecord* FindFont(int32_t handle) {
  FontLayer& l = Layer();
  if (handle <= 0 || static_cast<size_t>(handle) > l.fonts.size()) return nullptr;
  return l.fonts[handle - 1].get();
}

bool IsHalfWidth(uint32_t cp) { return cp < 0x100 || (cp >= 0xFF61 && cp <= 0xFF9F); }

const GlyphMask* GlyphFor(FontRecord& f, uint32_t cp) {
  const uint64_t key = cp;
  if (const GlyphMask* m = f.glyphs.Find(key)) return m;
  f.glyphs.MakeRoom();
  if (f.box) {
    int32_t advance = IsHalfWidth(cp) ? f.boxWidth : 2 * f.boxWidth;
    return f.glyphs.AddBox(key, 1, 1, advance - 2, f.metrics.height - 2, advance);
  }
  RenderedGlyph g{};
  if (!f.real || !RealRenderGlyph(f.real, cp, &g)) return f.glyphs.AddBox(key, 0, 0, 0, 0, 0);
  BitRows& bits = Layer().bits;
  const int32_t w = std::max(g.width, 0), h = std::max(g.rows, 0);
  bits.Resize(w, h);
  Layer().bitsFont = &f;
  Layer().bitsCodePoint = cp;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* src = g.pitch >= 0 ? g.buffer + static_cast<ptrdiff_t>(r) * g.pitch
                                      : g.buffer + static_cast<ptrdiff_t>(h - 1 - r) * -g.pitch;
    uint64_t* dst = bits.Row(r);
    if (g.pixelMode == 1) {
      // Mono rows are already bits, high bit first: eight bytes a word.
      const int32_t bytes = (w + 7) / 8;
      for (int32_t k = 0; k < bytes; ++k) dst[k >> 3] |= static_cast<uint64_t>(src[k]) << (56 - 8 * (k & 7));
      if (w & 63) dst[bits.words - 1] &= ~0ull << (64 - (w & 63));
    } else {
      for (int32_t c = 0; c < w; ++c)
        if (src[c] >= 128) dst[c >> 6] |= 1ull << (63 - (c & 63));
    }
  }
  return f.glyphs.AddFromBits(key, bits, g.left, g.top, g.advance);
}

const GlyphMask* SpreadFor(FontRecord& f, uint32_t cp, const PlatformOffset* offsets, int count, uint32_t spreadKey) {
  const uint64_t key = (static_cast<uint64_t>(spreadKey) + 1) << 32 | cp;
  if (const GlyphMask* m = f.glyphs.Find(key)) return m;
  f.glyphs.MakeRoom();
  const GlyphMask* base = GlyphFor(f, cp);
  if (!base) return nullptr;
  const GlyphMask b = *base;  // the store may move while adding
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < count; ++i) {
    minX = std::min(minX, offsets[i].dx);
    maxX = std::max(maxX, offsets[i].dx);
    minY = std::min(minY, offsets[i].dy);
    maxY = std::max(maxY, offsets[i].dy);
  }
  if (count <= 0 || b.width == 0 || b.height == 0 || maxX - minX > 1024 || maxY - minY > 1024)
    return f.glyphs.AddBox(key, 0, 0, 0, 0, b.advance);
  FontLayer& l = Layer();
  if (l.bitsFont != &f || l.bitsCodePoint != cp || l.bits.width != b.width || l.bits.height != b.height)
    f.glyphs.ToBits(b, &l.bits);
  l.spread.Resize(b.width + maxX - minX, b.height + maxY - minY);
  for (int i = 0; i < count; ++i) {
    const int32_t ox = offsets[i].dx - minX, oy = offsets[i].dy - minY;
    for (int32_t r = 0; r < b.height; ++r)
      OrShifted(l.spread.Row(r + oy), l.spread.words, l.bits.Row(r), l.bits.words, ox);
  }
  return f.glyphs.AddFromBits(key, l.spread, b.left + minX, b.top + minY, b.advance);
}

// Clip rectangle and picture bounds, in 64 bits so that far pens cannot wrap.
struct Bounds {
  int64_t left, top, right, bottom;
};

bool ClipTo(const PlatformPixels& t, PlatformRect clip, Bounds* out) {
  if (!t.pixels || t.width <= 0 || t.height <= 0 || t.pitch < t.width) return false;
  out->left = std::max<int64_t>(clip.left, 0);
  out->top = std::max<int64_t>(clip.top, 0);
  out->right = std::min<int64_t>(clip.right, t.width);
  out->bottom = std::min<int64_t>(clip.bottom, t.height);
  return out->left < out->right && out->top < out->bottom;
}

void FillMask(const GlyphStore& store, const GlyphMask& m, const PlatformPixels& t, const Bounds& c, int64_t ox,
              int64_t oy, uint32_t value) {
  if (ox >= c.left && oy >= c.top && ox + m.width <= c.right && oy + m.height <= c.bottom) {
    // Wholly inside: no span needs cutting.
    uint32_t* row = t.pixels + static_cast<size_t>(oy) * t.pitch + ox;
    for (int32_t r = 0; r < m.height; ++r, row += t.pitch)
      for (const Span* s = store.RowBegin(m, r); s != store.RowEnd(m, r); ++s)
        for (int32_t x = s->x0; x < s->x1; ++x) row[x] = value;
    return;
  }
  const int64_t r0 = std::max<int64_t>(0, c.top - oy), r1 = std::min<int64_t>(m.height, c.bottom - oy);
  for (int64_t r = r0; r < r1; ++r) {
    uint32_t* row = t.pixels + static_cast<size_t>(oy + r) * t.pitch;
    for (const Span* s = store.RowBegin(m, static_cast<int32_t>(r)); s != store.RowEnd(m, static_cast<int32_t>(r)); ++s) {
      const int64_t x0 = std::max(ox + s->x0, c.left), x1 = std::min(ox + s->x1, c.right);
      for (int64_t x = x0; x < x1; ++x) row[x] = value;
    }
  }
}

void FillBox(const PlatformPixels& t, const Bounds& c, int64_t x, int64_t y, int64_t w, int64_t h, uint32_t value) {
  const int64_t x0 = std::max(x, c.left), x1 = std::min(x + w, c.right);
  const int64_t y0 = std::max(y, c.top), y1 = std::min(y + h, c.bottom);
  for (int64_t r = y0; r < y1; ++r) {
    uint32_t* row = t.pixels + static_cast<size_t>(r) * t.pitch;
    for (int64_t q = x0; q < x1; ++q) row[q] = value;
  }
}

const PlatformFace* FindTestFace(const char* name) {
  for (const PlatformFace& f : Layer().testFaces)
    if (std::strncmp(f.faceName, name, kFaceNameSize) == 0) return &f;
  return nullptr;
}

}  // namespace

void PlatformEnumerateFaces(std::vector<PlatformFace>* out) {
  out->clear();
  FontLayer& l = Layer();
  if (l.testFacesOn) {
    *out = l.testFaces;
    return;
  }
  RealEnumerateFaces(out);
}

int32_t PlatformCreateFont(const PlatformFontRequest& request) {
  FontLayer& l = Layer();
  if (request.height <= 0 || request.height > kMaxFontSize || request.width < 0 || request.width > kMaxFontSize)
    return 0;
  auto f = std::make_unique<FontRecord>();
  if (l.boxFont || l.testFacesOn) {
    char name[kFaceNameSize];
    std::memcpy(name, request.faceName, kFaceNameSize);
    name[kFaceNameSize - 1] = '\0';
    if (l.testFacesOn) {
      const PlatformFace* face = FindTestFace(name);
      if (!face) return 0;
      f->neverFits = face->boxNeverFits;
    }
    f->box = true;
    f->boxWidth = request.width > 0 ? request.width : std::max(1, request.height / 2);
    PlatformTextMetrics& m = f->metrics;
    m.height = request.height;
    m.ascent = request.height - request.height / 5;
    m.descent = request.height - m.ascent;
    m.aveCharWidth = f->boxWidth;
    m.maxCharWidth = f->neverFits ? kNeverFits : 2 * f->boxWidth;
    m.weight = request.weight;
  } else {
    f->real = RealCreateFont(request, &f->metrics);
    if (!f->real) return 0;
  }
  for (size_t i = 0; i < l.fonts.size(); ++i) {
    if (!l.fonts[i]) {
      l.fonts[i] = std::move(f);
      return static_cast<int32_t>(i + 1);
    }
  }
  l.fonts.push_back(std::move(f));
  return static_cast<int32_t>(l.fonts.size());
}

void PlatformDeleteFont(int32_t handle) {
  FontRecord* f = FindFont(handle);
  if (!f) return;
  if (Layer().bitsFont == f) Layer().bitsFont = nullptr;
  if (f->real) RealDeleteFont(f->real);
  Layer().fonts[handle - 1].reset();
}

int PlatformGetTextMetrics(int32_t handle, PlatformTextMetrics* out) {
  FontRecord* f = FindFont(handle);
  if (!f || !out) return 0;
  *out = f->metrics;
  return 1;
}

int32_t PlatformFontCount() {
  int32_t n = 0;
  for (const auto& f : Layer().fonts) n += f != nullptr;
  return n;
}

int32_t PlatformDrawGlyph(int32_t handle, uint32_t codePoint, const PlatformPixels& target, PlatformRect clip,
                          int32_t x, int32_t y, uint32_t colour, const uint32_t* box) {
  FontRecord* f = FindFont(handle);
  if (!f) return 0;
  const GlyphMask* m = GlyphFor(*f, codePoint);
  if (!m) return 0;
  Bounds c;
  if (ClipTo(target, clip, &c)) {
    if (box) FillBox(target, c, x, y, m->advance, f->metrics.height, *box & 0x00FFFFFFu);
    FillMask(f->glyphs, *m, target, c, static_cast<int64_t>(x) + m->left, static_cast<int64_t>(y) + m->top,
             colour & 0x00FFFFFFu);
  }
  return m->advance;
}

void PlatformDrawGlyphSpread(int32_t handle, uint32_t codePoint, const PlatformPixels& target, PlatformRect clip,
                             int32_t x, int32_t y, uint32_t colour, const PlatformOffset* offsets, int count,
                             uint32_t key) {
  FontRecord* f = FindFont(handle);
  if (!f || !offsets || count <= 0) return;
  Bounds c;
  if (!ClipTo(target, clip, &c)) return;
  const GlyphMask* m = SpreadFor(*f, codePoint, offsets, count, key);
  if (!m) return;
  FillMask(f->glyphs, *m, target, c, static_cast<int64_t>(x) + m->left, static_cast<int64_t>(y) + m->top,
           colour & 0x00FFFFFFu);
}

void PlatformWarmUpFonts() {
  if (!Layer().boxFont && !Layer().testFacesOn) RealWarmUp();
}

void PlatformFinishFontWarmUp() { RealFinishWarmUp(); }

void PlatformShutdownFonts() {
  FontLayer& l = Layer();
  for (size_t i = 0; i < l.fonts.size(); ++i) PlatformDeleteFont(static_cast<int32_t>(i + 1));
  l.fonts.clear();
  l.bits = BitRows();
  l.spread = BitRows();
  RealShutdown();
}

void PlatformUseBoxFont(bool on) { Layer().boxFont = on; }
bool PlatformUsesBoxFont() { return Layer().boxFont; }

void PlatformUseTestFaces(const std::vector<PlatformFace>* faces) {
  FontLayer& l = Layer();
  l.testFacesOn = faces != nullptr;
  l.testFaces = faces ? *faces : std::vector<PlatformFace>();
}
