#include "platform/present.h"

#include <SDL.h>

#include <algorithm>

namespace {
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_width = 0, g_height = 0;
bool g_vsync = true;
bool g_needWhole = true;  // a new texture holds nothing yet
bool g_recording = false;
bool g_failNext = false;
std::vector<RecordedPresent> g_recorded;
std::vector<uint32_t> g_shown;  // the picture as recorded presents left it
uint64_t g_presentCount = 0;
bool g_modesInjected = false;
std::vector<PlatformDisplayMode> g_injectedModes;

struct MovieWindow {
  bool shown = false;
  std::vector<uint32_t> pixels;
  int32_t width = 0, height = 0, x = 0, y = 0;
  SDL_Texture* texture = nullptr;
  int32_t textureWidth = 0, textureHeight = 0;
  bool uploaded = false;
};
MovieWindow g_windows[kPresenterWindowCount];
bool g_windowsChanged = false;

void DropWindowTextures() {
  for (MovieWindow& w : g_windows) {
    if (w.texture) SDL_DestroyTexture(w.texture);
    w.texture = nullptr;
    w.uploaded = false;
  }
}

// Over the page just drawn: each shown window, its texture made or filled
// when its picture changed.
void RenderWindows() {
  for (MovieWindow& w : g_windows) {
    if (!w.shown || w.width <= 0 || w.height <= 0) continue;
    if (!w.texture || w.textureWidth != w.width || w.textureHeight != w.height) {
      if (w.texture) SDL_DestroyTexture(w.texture);
      w.texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w.width, w.height);
      w.textureWidth = w.width;
      w.textureHeight = w.height;
      w.uploaded = false;
      if (!w.texture) continue;
      SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
    }
    if (!w.uploaded) {
      SDL_UpdateTexture(w.texture, nullptr, w.pixels.data(), w.width * 4);
      w.uploaded = true;
    }
    SDL_Rect dest{w.x, w.y, w.width, w.height};
    SDL_RenderCopy(g_renderer, w.texture, nullptr, &dest);
  }
}

bool ClipToImage(const PlatformRect& in, SDL_Rect* out) {
  int32_t l = std::max<int32_t>(in.left, 0), t = std::max<int32_t>(in.top, 0);
  int32_t r = std::min<int32_t>(in.right, g_width), b = std::min<int32_t>(in.bottom, g_height);
  if (l >= r || t >= b) return false;
  *out = {l, t, r - l, b - t};
  return true;
}

// Keeps the present with the picture the screen shows after it: the earlier
// picture where nothing was uploaded (black before the first), with the
// movie windows over it.
void Record(const PlatformPresentFrame& f, const SDL_Rect* uploaded) {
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
  if (g_shown.size() != static_cast<size_t>(f.width) * static_cast<size_t>(f.height))
    g_shown.assign(static_cast<size_t>(f.width) * static_cast<size_t>(f.height), 0xFF000000u);
  if (uploaded) {
    for (int32_t y = uploaded->y; y < uploaded->y + uploaded->h; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(f.pixels) +
                                                              static_cast<size_t>(y) * f.pitchBytes);
      std::copy(row + uploaded->x, row + uploaded->x + uploaded->w,
                g_shown.begin() + static_cast<size_t>(y) * f.width + uploaded->x);
    }
  }
  rec.screen = g_shown;
  // The movie windows are drawn over the page on the screen.
  PlatformDrawPresenterOverlays(rec.screen.data(), rec.width * 4, rec.width, rec.height);
  g_recorded.push_back(std::move(rec));
}
}  // namespace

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
  SDL_Window* window = reinterpret_cast<SDL_Window*>(PlatformMainWindow());
  if (!window || width <= 0 || height <= 0) return false;
  uint32_t flags = g_vsync ? SDL_RENDERER_PRESENTVSYNC : 0;
  g_renderer = SDL_CreateRenderer(window, -1, flags);
  if (!g_renderer) g_renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (!g_renderer) return false;
  // The picture keeps its own coordinates at any window size; full screen
  // scales it with the aspect kept and black bands.
  SDL_RenderSetLogicalSize(g_renderer, width, height);
  // XRGB: the fourth byte of the picture, which holds blended alpha values,
  // never shows.
  g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!g_texture) {
    PlatformPresentRelease();
    return false;
  }
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  g_width = width;
  g_height = height;
  g_needWhole = true;
  return true;
}

void PlatformPresentRelease() {
  DropWindowTextures();
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_texture = nullptr;
  g_renderer = nullptr;
}

bool PlatformPresentReady() { return g_renderer && g_texture; }

bool PlatformPresentScreen(const PlatformPresentFrame& f) {
  if (!f.pixels) return false;
  ++g_presentCount;
  g_windowsChanged = false;
  if (g_failNext) {
    g_failNext = false;
    if (g_recording) Record(f, nullptr);
    return false;
  }
  const bool ready = PlatformPresentReady();
  if (ready && f.vsync != g_vsync) {
    g_vsync = f.vsync;
    SDL_RenderSetVSync(g_renderer, f.vsync ? 1 : 0);
  }
  // What is uploaded: everything into a new texture (or a picture of another
  // size), else the part that changed.
  SDL_Rect r{0, 0, f.width, f.height};
  const bool whole = !ready || g_needWhole || f.width != g_width || f.height != g_height;
  const bool upload = whole || ClipToImage(f.changed, &r);
  if (g_recording) Record(f, upload ? &r : nullptr);
  if (!ready) return false;
  if (upload) {
    const uint8_t* start = reinterpret_cast<const uint8_t*>(f.pixels) + static_cast<size_t>(r.y) * f.pitchBytes +
                           static_cast<size_t>(r.x) * 4;
    if (SDL_UpdateTexture(g_texture, whole ? nullptr : &r, start, f.pitchBytes) != 0) return false;
    g_needWhole = false;
  }
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  if (SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr) != 0) return false;
  RenderWindows();
  SDL_RenderPresent(g_renderer);
  return true;
}

void PlatformSetMovieWindow(int slot, const uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (slot < 0 || slot >= kPresenterWindowCount || !pixels || width <= 0 || height <= 0) return;
  MovieWindow& w = g_windows[slot];
  w.pixels.assign(pixels, pixels + static_cast<size_t>(width) * static_cast<size_t>(height));
  w.width = width;
  w.height = height;
  w.x = x;
  w.y = y;
  w.shown = true;
  w.uploaded = false;
  g_windowsChanged = true;
}

void PlatformRemoveMovieWindow(int slot) {
  if (slot < 0 || slot >= kPresenterWindowCount || !g_windows[slot].shown) return;
  MovieWindow& w = g_windows[slot];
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
  for (const MovieWindow& w : g_windows) {
    if (!w.shown) continue;
    // Cut to the picture, in 64 bits: a window may lie anywhere.
    int64_t left = std::max<int64_t>(w.x, 0), top = std::max<int64_t>(w.y, 0);
    int64_t right = std::min<int64_t>(int64_t{w.x} + w.width, width);
    int64_t bottom = std::min<int64_t>(int64_t{w.y} + w.height, height);
    if (left >= right || top >= bottom) continue;
    for (int64_t y = top; y < bottom; ++y) {
      uint32_t* row = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitchBytes);
      const uint32_t* src = w.pixels.data() + static_cast<size_t>(y - w.y) * w.width + (left - w.x);
      std::copy(src, src + (right - left), row + left);
    }
  }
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

void PlatformFailNextPresent() { g_failNext = true; }

bool PlatformPictureToWindow(int32_t x, int32_t y, int* wx, int* wy) {
  if (!g_renderer) return false;
  SDL_RenderLogicalToWindow(g_renderer, static_cast<float>(x), static_cast<float>(y), wx, wy);
  return true;
}

bool PlatformWindowToPicture(int wx, int wy, float* x, float* y) {
  if (!g_renderer) return false;
  SDL_RenderWindowToLogical(g_renderer, wx, wy, x, y);
  return true;
}
