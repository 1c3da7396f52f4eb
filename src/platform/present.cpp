#include "platform/present.h"

#include <SDL.h>

#include <algorithm>

namespace {
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_texture = nullptr;
int g_width = 0, g_height = 0;
bool g_vsync = true;
bool g_recording = false;
std::vector<RecordedPresent> g_recorded;
std::vector<uint32_t> g_shown;  // the picture as recorded presents left it
uint64_t g_presentCount = 0;

bool ClipRect(const PlatformRect& in, SDL_Rect* out) {
  int32_t l = std::max<int32_t>(in.left, 0), t = std::max<int32_t>(in.top, 0);
  int32_t r = std::min<int32_t>(in.right, g_width), b = std::min<int32_t>(in.bottom, g_height);
  if (l >= r || t >= b) return false;
  *out = {l, t, r - l, b - t};
  return true;
}
}  // namespace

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
  g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, width, height);
  if (!g_texture) {
    PlatformPresentRelease();
    return false;
  }
  SDL_SetTextureBlendMode(g_texture, SDL_BLENDMODE_NONE);
  g_width = width;
  g_height = height;
  return true;
}

void PlatformPresentRelease() {
  if (g_texture) SDL_DestroyTexture(g_texture);
  if (g_renderer) SDL_DestroyRenderer(g_renderer);
  g_texture = nullptr;
  g_renderer = nullptr;
}

bool PlatformPresentReady() { return g_renderer && g_texture; }

void PlatformPresentPage(const uint32_t* pixels, int pitchBytes, const PlatformRect* rects, int count) {
  if (!pixels) return;
  bool whole = rects == nullptr || count <= 0;
  ++g_presentCount;
  RecordedPresent* rec = nullptr;
  if (g_recording) {
    // What the screen shows after this present: the earlier picture where
    // nothing was uploaded.
    g_recorded.emplace_back();
    rec = &g_recorded.back();
    rec->whole = whole;
    if (!whole) rec->rects.assign(rects, rects + count);
    rec->width = g_width;
    rec->height = g_height;
    g_shown.resize(static_cast<size_t>(g_width) * g_height, 0xFF000000u);
  }
  const bool ready = PlatformPresentReady();
  const SDL_Rect all{0, 0, g_width, g_height};
  for (int i = 0; i < (whole ? 1 : count); ++i) {
    SDL_Rect r = all;
    if (!whole && !ClipRect(rects[i], &r)) continue;
    const uint8_t* start = reinterpret_cast<const uint8_t*>(pixels) + r.y * pitchBytes + r.x * 4;
    if (rec) {
      for (int y = 0; y < r.h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(start + y * pitchBytes);
        std::copy(row, row + r.w, g_shown.begin() + static_cast<size_t>(r.y + y) * g_width + r.x);
      }
    }
    if (ready) SDL_UpdateTexture(g_texture, whole ? nullptr : &r, start, pitchBytes);
  }
  if (rec) rec->pixels = g_shown;
  if (!ready) return;
  SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
  SDL_RenderClear(g_renderer);
  SDL_RenderCopy(g_renderer, g_texture, nullptr, nullptr);
  SDL_RenderPresent(g_renderer);
}

void PlatformSetVsync(bool on) {
  if (on == g_vsync) return;
  g_vsync = on;
  if (g_renderer) SDL_RenderSetVSync(g_renderer, on ? 1 : 0);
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
