#include "platform/present.h"

#include <SDL.h>

#include <algorithm>

#include "platform/input_events.h"

namespace {

// The present path: the window's own surface, filled by the blitters below
// and shown by the rectangles that changed; a renderer's streaming texture
// only where the window has no surface of its own.
enum class Path { None, Surface, Renderer };
Path g_path = Path::None;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_rendererVsync = -1;  // as last set on the renderer

int g_width = 0, g_height = 0;
bool g_needWhole = true;  // the window shows nothing of the picture yet
// What the last present drew into: the window's surface (its pixels move
// when it is made again) and where the picture lay in it.
const SDL_Surface* g_lastSurface = nullptr;
const void* g_lastSurfacePixels = nullptr;
PlatformPlacement g_lastPlacement{0, 0, 0, 0};

bool g_preferRenderer = false;  // test seam
bool g_recording = false;
bool g_failNext = false;
std::vector<RecordedPresent> g_recorded;
std::vector<uint32_t> g_shown;  // the picture as recorded presents left it
uint64_t g_presentCount = 0;
uint64_t g_pacedCount = 0;
bool g_modesInjected = false;
std::vector<PlatformDisplayMode> g_injectedModes;

// The picture with the movie windows over it, where a window shows; and a
// row of the scaled picture on its way into a surface of another format.
std::vector<uint32_t> g_composed;
std::vector<uint32_t> g_row;
// For scaling: the source column of each column of the placed picture.
std::vector<int32_t> g_columnMap;
int32_t g_columnMapWidth = 0, g_columnMapSource = 0;

struct MovieWindow {
  bool shown = false;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0, x = 0, y = 0;
};
MovieWindow g_windows[kPresenterWindowCount];
bool g_windowsChanged = false;
PlatformRect g_windowsDirty{0, 0, 0, 0};  // picture area the windows changed

SDL_Window* MainWindow() { return reinterpret_cast<SDL_Window*>(PlatformMainWindow()); }

bool Empty(const PlatformRect& r) { return r.left >= r.right || r.top >= r.bottom; }

PlatformRect Unite(const PlatformRect& a, const PlatformRect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Cut to the picture, in 64 bits: a rectangle may lie anywhere.
PlatformRect ClipToPicture(const PlatformRect& in, int32_t width, int32_t height) {
  PlatformRect r{std::max<int32_t>(in.left, 0), std::max<int32_t>(in.top, 0), std::min<int32_t>(in.right, width),
                 std::min<int32_t>(in.bottom, height)};
  if (Empty(r)) return {0, 0, 0, 0};
  return r;
}

PlatformRect WindowRect(const MovieWindow& w) {
  const int64_t right = int64_t{w.x} + w.width, bottom = int64_t{w.y} + w.height;
  return {w.x, w.y, static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX)),
          static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX))};
}

const uint32_t* Row(const uint32_t* pixels, int32_t pitchBytes, int32_t y) {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) +
                                           static_cast<size_t>(y) * static_cast<size_t>(pitchBytes));
}
uint32_t* Row(uint32_t* pixels, int32_t pitchBytes, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                     static_cast<size_t>(y) * static_cast<size_t>(pitchBytes));
}

// Draws the movie windows over the part r of a picture.
void DrawWindowsInto(uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height, const PlatformRect& r) {
  for (const MovieWindow& w : g_windows) {
    if (!w.shown) continue;
    const int64_t left = std::max<int64_t>({w.x, 0, r.left}), top = std::max<int64_t>({w.y, 0, r.top});
    const int64_t right = std::min<int64_t>({int64_t{w.x} + w.width, width, r.right});
    const int64_t bottom = std::min<int64_t>({int64_t{w.y} + w.height, height, r.bottom});
    if (left >= right || top >= bottom) continue;
    for (int64_t y = top; y < bottom; ++y) {
      uint32_t* row = Row(pixels, pitchBytes, static_cast<int32_t>(y));
      const uint32_t* src = w.pixels.data() + static_cast<size_t>(y - w.y) * w.width + (left - w.x);
      std::copy(src, src + (right - left), row + left);
    }
  }
}

bool AnyWindowIn(const PlatformRect& r) {
  for (const MovieWindow& w : g_windows) {
    if (!w.shown) continue;
    const PlatformRect wr = WindowRect(w);
    if (wr.left < r.right && r.left < wr.right && wr.top < r.bottom && r.top < wr.bottom) return true;
  }
  return false;
}

// The picture to show inside r: the screen image itself, or, where movie
// windows lie over it, a copy with them drawn in.
const uint32_t* SourceFor(const PlatformPresentFrame& f, const PlatformRect& r, int32_t* pitchBytes) {
  *pitchBytes = f.pitchBytes;
  if (!AnyWindowIn(r)) return f.pixels;
  g_composed.resize(static_cast<size_t>(f.width) * static_cast<size_t>(f.height));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const uint32_t* src = Row(f.pixels, f.pitchBytes, y);
    std::copy(src + r.left, src + r.right, g_composed.begin() + static_cast<size_t>(y) * f.width + r.left);
  }
  DrawWindowsInto(g_composed.data(), f.width * 4, f.width, f.height, r);
  *pitchBytes = f.width * 4;
  return g_composed.data();
}

// The window columns or rows [begin, end) of a placement of length placed
// that show source cells [lo, hi) of a source of length source (nearest
// cell: window cell d shows source cell floor(d * source / placed)).
void PlacedSpan(int32_t lo, int32_t hi, int32_t source, int32_t placed, int32_t* begin, int32_t* end) {
  auto first = [&](int64_t s) { return static_cast<int32_t>((s * placed + source - 1) / source); };
  *begin = first(lo);
  *end = first(hi);
}

// Whether a surface keeps its pixels as ours are: 32 bits, blue, green and
// red in the three low bytes (the fourth is never shown).
bool SameLayout(const SDL_Surface* s) {
  return s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
}

void WriteRow(SDL_Surface* s, int32_t x, int32_t y, const uint32_t* row, int32_t count) {
  uint8_t* dst = static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch +
                 static_cast<size_t>(x) * s->format->BytesPerPixel;
  if (SameLayout(s)) {
    std::copy(row, row + count, reinterpret_cast<uint32_t*>(dst));
  } else {
    SDL_ConvertPixels(count, 1, SDL_PIXELFORMAT_RGB888, row, count * 4, s->format->format, dst, s->pitch);
  }
}

void FillBlack(SDL_Surface* s, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  SDL_Rect r{x, y, w, h};
  SDL_FillRect(s, &r, SDL_MapRGB(s->format, 0, 0, 0));
}

// The part r of the picture into the surface at its placement: copied where
// it keeps its size, else scaled, each window pixel taking the nearest
// picture pixel. Returns the surface rectangle it drew (cut to the surface).
// With copy false the pixels are there already (PlatformPresentDirectRows):
// only the rectangle is worked out.
SDL_Rect BlitToSurface(SDL_Surface* s, const uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height,
                       const PlatformPlacement& p, const PlatformRect& r, bool copy = true) {
  int32_t x0, x1, y0, y1;
  PlacedSpan(r.left, r.right, width, p.width, &x0, &x1);
  PlacedSpan(r.top, r.bottom, height, p.height, &y0, &y1);
  // Cut to the surface, which the library may have made of another size.
  const int32_t cx0 = std::max(p.x + x0, 0), cx1 = std::min(p.x + x1, s->w);
  const int32_t cy0 = std::max(p.y + y0, 0), cy1 = std::min(p.y + y1, s->h);
  if (cx0 >= cx1 || cy0 >= cy1) return SDL_Rect{0, 0, 0, 0};
  const bool unscaled = p.width == width && p.height == height;
  if (unscaled) {
    if (copy) {
      for (int32_t y = cy0; y < cy1; ++y)
        WriteRow(s, cx0, y, Row(pixels, pitchBytes, y - p.y) + (cx0 - p.x), cx1 - cx0);
    }
    return SDL_Rect{cx0, cy0, cx1 - cx0, cy1 - cy0};
  }
  if (g_columnMapWidth != p.width || g_columnMapSource != width) {
    g_columnMap.resize(static_cast<size_t>(p.width));
    for (int32_t d = 0; d < p.width; ++d)
      g_columnMap[d] = static_cast<int32_t>(int64_t{d} * width / p.width);
    g_columnMapWidth = p.width;
    g_columnMapSource = width;
  }
  g_row.resize(static_cast<size_t>(cx1 - cx0));
  int32_t lastSource = -1;
  for (int32_t y = cy0; y < cy1; ++y) {
    const int32_t sy = static_cast<int32_t>(int64_t{y - p.y} * height / p.height);
    if (sy != lastSource) {
      const uint32_t* src = Row(pixels, pitchBytes, sy);
      for (int32_t x = cx0; x < cx1; ++x) g_row[x - cx0] = src[g_columnMap[x - p.x]];
      lastSource = sy;
    }
    WriteRow(s, cx0, y, g_row.data(), cx1 - cx0);
  }
  return SDL_Rect{cx0, cy0, cx1 - cx0, cy1 - cy0};
}

PlatformPlacement CurrentPlacement(int32_t* clientWidth, int32_t* clientHeight) {
  PlatformGetClientSize(clientWidth, clientHeight);
  return PlatformPlacePicture(*clientWidth, *clientHeight, g_width, g_height);
}

// written: the dirty part is in the surface already.
bool PresentToSurface(const PlatformPresentFrame& f, PlatformRect dirty, bool whole, bool written, PlatformRect* sent) {
  SDL_Window* window = MainWindow();
  SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!s) return false;
  int32_t cw, ch;
  const PlatformPlacement p = CurrentPlacement(&cw, &ch);
  // A new surface or another placement shows everything again, bands too.
  if (s != g_lastSurface || s->pixels != g_lastSurfacePixels || p.x != g_lastPlacement.x ||
      p.y != g_lastPlacement.y || p.width != g_lastPlacement.width || p.height != g_lastPlacement.height)
    whole = true;
  if (whole) dirty = {0, 0, f.width, f.height};
  if (Empty(dirty)) return true;  // nothing changed: nothing goes to the system
  if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return false;
  if (whole) {
    // The bands around the picture, black.
    FillBlack(s, 0, 0, s->w, p.y);
    FillBlack(s, 0, p.y + p.height, s->w, s->h - (p.y + p.height));
    FillBlack(s, 0, p.y, p.x, p.height);
    FillBlack(s, p.x + p.width, p.y, s->w - (p.x + p.width), p.height);
  }
  SDL_Rect drawn;
  if (written && !whole) {
    drawn = BlitToSurface(s, f.pixels, f.pitchBytes, f.width, f.height, p, dirty, false);
  } else {
    int32_t pitch;
    const uint32_t* source = SourceFor(f, dirty, &pitch);
    drawn = BlitToSurface(s, source, pitch, f.width, f.height, p, dirty);
  }
  if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
  if (whole) drawn = SDL_Rect{0, 0, s->w, s->h};
  g_lastSurface = s;
  g_lastSurfacePixels = s->pixels;
  g_lastPlacement = p;
  if (drawn.w <= 0 || drawn.h <= 0) return true;
  *sent = {drawn.x, drawn.y, drawn.x + drawn.w, drawn.y + drawn.h};
  return SDL_UpdateWindowSurfaceRects(window, &drawn, 1) == 0;
}

// Where the window has no surface of its own: the picture goes through a
// streaming texture, and the renderer waits for the vertical blank when
// asked, except headless, where nothing would be shown for the wait.
bool MakeRenderer() {
  SDL_Window* window = MainWindow();
  if (!window) return false;
  g_renderer = SDL_CreateRenderer(window, -1, 0);
  if (!g_renderer) g_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_renderer) return false;
  // XRGB: the fourth byte of the picture, which holds blended alpha values,
  // never shows.
  g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, g_width, g_height);
  if (!g_texture) return false;
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  g_rendererVsync = -1;
  return true;
}

bool PresentToRenderer(const PlatformPresentFrame& f, PlatformRect dirty, bool whole, PlatformRect* sent) {
  if (whole) dirty = {0, 0, f.width, f.height};
  if (Empty(dirty)) return true;
  const int vsync = f.vsync && !PlatformUsingDummyDrivers() ? 1 : 0;
  if (vsync != g_rendererVsync) {
    SDL_RenderSetVSync(g_renderer, vsync);
    g_rendererVsync = vsync;
  }
  int32_t pitch;
  const uint32_t* source = SourceFor(f, dirty, &pitch);
  SDL_Rect r{dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top};
  const uint8_t* start =
      reinterpret_cast<const uint8_t*>(Row(source, pitch, r.y)) + static_cast<size_t>(r.x) * 4;
  if (SDL_UpdateTexture(g_texture, &r, start, pitch) != 0) return false;
  int32_t cw, ch;
  const PlatformPlacement p = CurrentPlacement(&cw, &ch);
  SDL_Rect dest{p.x, p.y, p.width, p.height};
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  if (SDL_RenderCopy(g_renderer, g_texture, nullptr, &dest) != 0) return false;
  SDL_RenderPresent(g_renderer);
  *sent = {0, 0, cw, ch};
  if (vsync) ++g_pacedCount;
  return true;
}

// Keeps the present with the picture the screen shows after it: the earlier
// picture where nothing was shown anew (black before the first), with the
// movie windows over it.
void Record(const PlatformPresentFrame& f, const PlatformRect& shown) {
  RecordedPresent rec;
  rec.hasUnion = f.hasUnion;
  rec.unionRect = f.unionRect;
  rec.count = f.count;
  rec.offsetX = f.offsetX;
  rec.offsetY = f.offsetY;
  rec.vsync = f.vsync;
  rec.changed = f.changed;
  rec.width = f.width;
  rec.height = f.height;
  rec.placement = CurrentPlacement(&rec.clientWidth, &rec.clientHeight);
  rec.paced = false;
  rec.sent = {0, 0, 0, 0};
  if (g_shown.size() != static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
    g_shown.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0xFF000000u);
  for (int32_t y = shown.top; y < shown.bottom; ++y) {
    const uint32_t* row = Row(f.pixels, f.pitchBytes, y);
    std::copy(row + shown.left, row + shown.right, g_shown.begin() + static_cast<size_t>(y) * f.width + shown.left);
  }
  rec.screen = g_shown;
  PlatformDrawPresenterOverlays(rec.screen.data(), rec.width * 4, rec.width, rec.height);
  g_recorded.push_back(std::move(rec));
}

}  // namespace

PlatformPlacement PlatformPlacePicture(int32_t clientWidth, int32_t clientHeight, int32_t width, int32_t height) {
  if (clientWidth <= 0 || clientHeight <= 0 || width <= 0 || height <= 0) return {0, 0, width, height};
  // The largest size of the picture's aspect that fits, in 64 bits.
  int64_t w = clientWidth, h = int64_t{clientWidth} * height / width;
  if (h > clientHeight) {
    h = clientHeight;
    w = int64_t{clientHeight} * width / height;
  }
  return {static_cast<int32_t>((clientWidth - w) / 2), static_cast<int32_t>((clientHeight - h) / 2),
          static_cast<int32_t>(w), static_cast<int32_t>(h)};
}

int PlatformListDisplayModes(PlatformDisplayMode* out, int max) {
  if (g_modesInjected) {
    int n = std::min<int>(max, static_cast<int>(g_injectedModes.size()));
    for (int i = 0; i < n; ++i) out[i] = g_injectedModes[i];
    return n;
  }
  if (max < 1) return 0;
  out[0] = PlatformDisplayMode{800, 600, 60, 32};
  return 1;
}

void PlatformInjectDisplayModes(const PlatformDisplayMode* modes, int count) {
  g_modesInjected = count >= 0;
  g_injectedModes.assign(modes, modes + (count > 0 ? count : 0));
}

bool PlatformPresentInit(int width, int height) {
  PlatformPresentRelease();
  SDL_Window* window = MainWindow();
  if (!window || width <= 0 || height <= 0) return false;
  g_width = width;
  g_height = height;
  g_needWhole = true;
  g_lastSurface = nullptr;
  g_lastSurfacePixels = nullptr;
  if (!g_preferRenderer && SDL_GetWindowSurface(window)) {
    g_path = Path::Surface;
    return true;
  }
  if (!MakeRenderer()) {
    PlatformPresentRelease();
    return false;
  }
  g_path = Path::Renderer;
  return true;
}

void PlatformPresentRelease() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_texture = nullptr;
  g_renderer = nullptr;
  g_path = Path::None;
  g_lastSurface = nullptr;
  g_lastSurfacePixels = nullptr;
}

bool PlatformPresentReady() { return g_path != Path::None; }

uint32_t* PlatformPresentDirectRows(int32_t width, int32_t height, int32_t* pitchBytes) {
  if (g_path != Path::Surface || g_needWhole || g_failNext || g_windowsChanged || width != g_width ||
      height != g_height)
    return nullptr;
  for (const MovieWindow& w : g_windows)
    if (w.shown) return nullptr;
  SDL_Window* window = MainWindow();
  SDL_Surface* s = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!s || s != g_lastSurface || s->pixels != g_lastSurfacePixels || SDL_MUSTLOCK(s) || !SameLayout(s))
    return nullptr;
  int32_t cw, ch;
  const PlatformPlacement p = CurrentPlacement(&cw, &ch);
  if (p.x != g_lastPlacement.x || p.y != g_lastPlacement.y || p.width != g_lastPlacement.width ||
      p.height != g_lastPlacement.height || p.width != width || p.height != height)
    return nullptr;
  if (p.x < 0 || p.y < 0 || int64_t{p.x} + width > s->w || int64_t{p.y} + height > s->h) return nullptr;
  *pitchBytes = s->pitch;
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + static_cast<size_t>(p.y) * s->pitch +
                                     static_cast<size_t>(p.x) * 4);
}

bool PlatformPresentScreen(const PlatformPresentFrame& f) {
  if (!f.pixels || f.width <= 0 || f.height <= 0) return false;
  ++g_presentCount;
  const PlatformRect windows = g_windowsChanged ? g_windowsDirty : PlatformRect{0, 0, 0, 0};
  g_windowsChanged = false;
  g_windowsDirty = {0, 0, 0, 0};
  const bool whole = g_needWhole || f.width != g_width || f.height != g_height;
  const PlatformRect dirty = whole ? PlatformRect{0, 0, f.width, f.height}
                                   : ClipToPicture(Unite(f.changed, windows), f.width, f.height);
  if (g_failNext) {
    g_failNext = false;
    if (g_recording) Record(f, PlatformRect{0, 0, 0, 0});
    return false;
  }
  if (g_recording) Record(f, ClipToPicture(whole ? dirty : f.changed, f.width, f.height));
  if (g_path == Path::None || f.width != g_width || f.height != g_height) return false;
  PlatformRect sent{0, 0, 0, 0};
  // Rows written into the surface stand for the frame's changes alone: a
  // movie window's change still goes the usual way.
  const bool written = f.rowsWritten && Empty(windows);
  const bool ok = g_path == Path::Surface ? PresentToSurface(f, dirty, whole, written, &sent)
                                          : PresentToRenderer(f, dirty, whole, &sent);
  if (ok) g_needWhole = false;
  if (g_recording) {
    g_recorded.back().sent = sent;
    g_recorded.back().paced = g_path == Path::Renderer && f.vsync && !PlatformUsingDummyDrivers() && !Empty(sent);
  }
  return ok;
}

void PlatformSetMovieWindow(int slot, const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (slot < 0 || slot >= kPresenterWindowCount || !pixels || width <= 0 || height <= 0) return;
  MovieWindow& w = g_windows[slot];
  if (w.shown) g_windowsDirty = Unite(g_windowsDirty, WindowRect(w));
  w.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  w.width = width;
  w.height = height;
  w.x = x;
  w.y = y;
  w.shown = true;
  g_windowsDirty = Unite(g_windowsDirty, WindowRect(w));
  g_windowsChanged = true;
}

void PlatformRemoveMovieWindow(int slot) {
  if (slot < 0 || slot >= kPresenterWindowCount || !g_windows[slot].shown) return;
  MovieWindow& w = g_windows[slot];
  g_windowsDirty = Unite(g_windowsDirty, WindowRect(w));
  w.shown = false;
  w.pixels.clear();
  w.pixels.shrink_to_fit();
  g_windowsChanged = true;
}

void PlatformRemoveMovieWindows() {
  for (int slot = 0; slot < kPresenterWindowCount; ++slot) PlatformRemoveMovieWindow(slot);
}

bool PlatformMovieWindowsChanged() { return g_windowsChanged; }

void PlatformDrawPresenterOverlays(uint32_t* pixels, int32_t pitchBytes, int32_t width, int32_t height) {
  if (!pixels) return;
  DrawWindowsInto(pixels, pitchBytes, width, height, PlatformRect{0, 0, width, height});
}

void PlatformRecordPresents(bool on) {
  g_recording = on;
  g_shown.clear();  // recording starts from a black screen
  if (!on) g_recorded.clear();
}

std::vector<RecordedPresent> PlatformTakePresents() {
  std::vector<RecordedPresent> out;
  out.swap(g_recorded);
  return out;
}

uint64_t PlatformPresentCount() { return g_presentCount; }
uint64_t PlatformPacedPresentCount() { return g_pacedCount; }

void PlatformFailNextPresent() { g_failNext = true; }
void PlatformPreferRenderer(bool on) { g_preferRenderer = on; }

bool PlatformPictureToWindow(int32_t x, int32_t y, int* wx, int* wy) {
  if (g_path == Path::None) return false;
  int32_t cw, ch;
  const PlatformPlacement p = CurrentPlacement(&cw, &ch);
  // The middle of the window pixels that show picture pixel (x, y).
  *wx = p.x + static_cast<int>((int64_t{2} * x + 1) * p.width / (int64_t{2} * g_width));
  *wy = p.y + static_cast<int>((int64_t{2} * y + 1) * p.height / (int64_t{2} * g_height));
  return true;
}

bool PlatformWindowToPicture(int wx, int wy, float* x, float* y) {
  if (g_path == Path::None) return false;
  int32_t cw, ch;
  const PlatformPlacement p = CurrentPlacement(&cw, &ch);
  *x = static_cast<float>(static_cast<double>(wx - p.x) * g_width / p.width);
  *y = static_cast<float>(static_cast<double>(wy - p.y) * g_height / p.height);
  return true;
}
