/*
 * Keeps a fixed table of cursors addressed by handle, hands their pictures to SDL, and steps the
 * current one's animation by the millisecond clock. Setting a cursor resets the shape record and
 * shows step 0; later animation calls move on from there through the shared current handle, step
 * index and step start. The shape record is filled in whether or not SDL video is running, so it
 * can be read without a display.
 */
#include "platform/cursor.h"

#include <SDL.h>

#include "platform/clock.h"

namespace {

constexpr int kMaxCursors = 64;
constexpr int32_t kArrowHandle = 1;

struct LoadedCursor {
  bool used = false;
  std::vector<PlatformCursorImage> images;
  std::vector<PlatformCursorStep> steps;
  std::vector<SDL_Cursor*> sdl;  // one per picture; null where SDL could not make it
};

// Indexed directly by handle, so entries 0 and 1 stay unused and loaded cursors take 2 to 65.
LoadedCursor g_cursors[kMaxCursors + 2];  // handle 1 is the arrow
SDL_Cursor* g_arrow = nullptr;
int32_t g_current = 0;
int32_t g_step = 0;
uint32_t g_stepStart = 0;
PlatformCursorShape g_shown = {};

LoadedCursor* Find(int32_t handle) {
  if (handle < 2 || handle >= kMaxCursors + 2 || !g_cursors[handle].used) return nullptr;
  return &g_cursors[handle];
}

SDL_Cursor* MakeSdlCursor(const PlatformCursorImage& img) {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
  // The surface only borrows the pixels, hence the const_cast; SDL copies them into the cursor, so
  // the surface can be freed right after.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(img.pixels.data()), img.width, img.height,
                                                      32, img.width * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_Cursor* c = SDL_CreateColorCursor(s, img.hotX, img.hotY);
  SDL_FreeSurface(s);
  return c;
}

void ShowStep(LoadedCursor* c, int32_t step) {
  g_step = step;
  // PlatformAnimateCursor replaces this start with the moment the step was due.
  g_stepStart = PlatformTicksMs();
  const int32_t image = c->steps.empty() ? 0 : c->steps[step].image;
  const PlatformCursorImage& img = c->images[image];
  g_shown.step = step;
  g_shown.width = img.width;
  g_shown.height = img.height;
  g_shown.hotX = img.hotX;
  g_shown.hotY = img.hotY;
  if (c->sdl[image]) {
    SDL_SetCursor(c->sdl[image]);
    SDL_ShowCursor(SDL_ENABLE);
  }
}

}  // namespace

int32_t PlatformCreateCursor(const std::vector<PlatformCursorImage>& images,
                             const std::vector<PlatformCursorStep>& steps) {
  if (images.empty()) return 0;
  for (const PlatformCursorImage& img : images) {
    // SDL will read height rows of width pixels, so the count must match exactly; the cast widens
    // the product before it can overflow an int.
    if (img.width <= 0 || img.height <= 0 || img.pixels.size() != static_cast<size_t>(img.width) * img.height)
      return 0;
  }
  for (const PlatformCursorStep& s : steps) {
    if (s.image < 0 || s.image >= static_cast<int32_t>(images.size())) return 0;
  }
  for (int32_t h = 2; h < kMaxCursors + 2; ++h) {
    if (g_cursors[h].used) continue;
    LoadedCursor& c = g_cursors[h];
    c.used = true;
    c.images = images;
    c.steps = steps;
    c.sdl.clear();
    // Null entries keep sdl parallel to images; such a picture still updates the shape record when
    // shown.
    for (const PlatformCursorImage& img : c.images) c.sdl.push_back(MakeSdlCursor(img));
    return h;
  }
  return 0;
}

void PlatformDestroyCursor(int32_t handle) {
  LoadedCursor* c = Find(handle);
  if (!c) return;
  // Done before the slot is emptied: the handle can be given out again, and g_current would then
  // name the new cursor with the old step.
  if (g_current == handle) PlatformSetCursor(0);
  for (SDL_Cursor* s : c->sdl)
    if (s) SDL_FreeCursor(s);
  *c = LoadedCursor{};
}

int32_t PlatformArrowCursor() { return kArrowHandle; }

void PlatformSetCursor(int32_t handle) {
  ++g_shown.sets;
  g_current = handle;
  g_shown.handle = handle;
  g_shown.arrow = handle == kArrowHandle;
  g_shown.step = 0;
  g_shown.width = g_shown.height = g_shown.hotX = g_shown.hotY = 0;
  g_shown.imageCount = g_shown.stepCount = 0;
  const bool video = SDL_WasInit(SDL_INIT_VIDEO) != 0;
  if (handle == kArrowHandle) {
    if (video) {
      if (!g_arrow) g_arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
      if (g_arrow) SDL_SetCursor(g_arrow);
      SDL_ShowCursor(SDL_ENABLE);
    }
    return;
  }
  LoadedCursor* c = Find(handle);
  if (!c) {
    g_current = 0;
    g_shown.handle = 0;
    if (video) SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  g_shown.imageCount = static_cast<int32_t>(c->images.size());
  g_shown.stepCount = static_cast<int32_t>(c->steps.size());
  ShowStep(c, 0);
}

void PlatformAnimateCursor() {
  LoadedCursor* c = Find(g_current);
  // With fewer than two steps there is nothing to move to.
  if (!c || c->steps.size() < 2) return;
  // Steps of no duration hold; a long pause passes several steps at once.
  for (size_t guard = 0; guard < c->steps.size(); ++guard) {
    const int32_t d = c->steps[g_step].durationMs;
    if (d <= 0) return;
    // Unsigned subtraction stays right when the clock wraps.
    const uint32_t elapsed = PlatformTicksMs() - g_stepStart;
    if (elapsed < static_cast<uint32_t>(d)) return;
    const uint32_t start = g_stepStart + static_cast<uint32_t>(d);
    ShowStep(c, (g_step + 1) % static_cast<int32_t>(c->steps.size()));
    // Counting from the due time keeps lateness from adding up. With steps of 100, 50 and 100 ms,
    // a call 170 ms in passes to step 1 (start 100), then step 2 (start 150), and stops there with
    // 20 ms elapsed.
    g_stepStart = start;
  }
}

bool PlatformCursorAnimates() {
  const LoadedCursor* c = Find(g_current);
  if (!c || c->steps.size() < 2) return false;
  for (const auto& step : c->steps)
    if (step.durationMs > 0) return true;
  return false;
}

void PlatformReleaseCursors() {
  for (int32_t h = 2; h < kMaxCursors + 2; ++h) {
    for (SDL_Cursor* s : g_cursors[h].sdl)
      if (s) SDL_FreeCursor(s);
    g_cursors[h] = LoadedCursor{};
  }
  if (g_arrow) SDL_FreeCursor(g_arrow);
  g_arrow = nullptr;
  g_current = 0;
}

PlatformCursorShape PlatformCursorShown() { return g_shown; }
