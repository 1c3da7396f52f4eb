/*
 * Connects the movie slots to the shared Graphics and Sound state and to the platform's presenter
 * and mixer. Pictures go out through a slot's window or a bound surface's pixels, while sound is
 * pulled the other way: the mixer calls back into the player for each chunk. A voice id from
 * MovieOpenVoice is what the level and close calls take, and -1 passes through both harmlessly.
 */
#include "movie/movie_outputs.h"

#include "base/frame_clock.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/audio.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/present.h"
#include "sound/sound.h"

void MovieSetNoDraw(int32_t on) { Graphics.NoDrawFlag = on; }
int32_t MovieNoDraw() { return Graphics.NoDrawFlag; }

// The outputs are written only on success. The stored pitch is in bytes, so 3200 becomes 800
// pixels.
bool MovieSurfacePixels(int32_t id, uint32_t** pixels, int* width, int* height, int* pitch) {
  if (id < 0 || id >= kSurfaceCount) return false;
  SurfRecord* rec = Graphics.SurfTable[id];
  // The pixel store itself: a "DirectDraw" surface keeps it while unlocked.
  if (!rec || !rec->store || rec->bytesPerPixel != 4 || rec->width <= 0 || rec->height <= 0) return false;
  *pixels = reinterpret_cast<uint32_t*>(rec->store);
  *width = rec->width;
  *height = rec->height;
  *pitch = rec->pitch / 4;
  return true;
}

void MovieShowWindow(int slot, const uint32_t* pixels, int width, int height, int x, int y) {
  PlatformSetMovieWindow(slot, pixels, width, height, x, y);
}

void MovieHideWindow(int slot) { PlatformRemoveMovieWindow(slot); }

// Returns early when no window changed, so an idle frame costs no extra present.
void MoviePresentWindows() {
  if (!PlatformMovieWindowsChanged()) return;
  // The screen image as the last present left it, with the windows over it.
  const SurfRecord* screen = Graphics.SurfTable[kPrimarySurface];
  if (!screen || !screen->store) return;
  PlatformPresentFrame f{};
  f.pixels = reinterpret_cast<const uint32_t*>(screen->store);
  f.pitchBytes = screen->pitch;
  f.width = screen->width;
  f.height = screen->height;
  f.changed = PlatformRect{0, 0, 0, 0};
  f.hasUnion = true;
  f.unionRect = PlatformRect{0, 0, 0, 0};
  f.count = 0;
  f.offsetX = Graphics.ScreenOffset.dx;
  f.offsetY = Graphics.ScreenOffset.dy;
  f.vsync = VsyncWait != 0;
  if (!PlatformPresentScreen(f)) Graphics.DeviceLostFlag = 1;
}

namespace {
// Runs on the mixing thread with the mixer locked, so nothing reached from here may call the
// PlatformAudio functions.
void PullSound(void* user, int16_t* out, uint32_t frames) {
  MovieReadSound(static_cast<MoviePlayer*>(user), out, static_cast<int>(frames));
}
}  // namespace

// The mixer keeps the player pointer, so the voice must be closed before the player is freed.
int MovieOpenVoice(MoviePlayer* player) {
  int32_t id = Sound.SoundLayerReady ? PlatformAudioCreatePulledBuffer(PullSound, player) : 0;
  if (id <= 0) {
    // No sound device: the clock times the movie and its sound is dropped.
    MovieUseClock(player, PlatformTicksMs);
    return -1;
  }
  // A pulled buffer has no end, so it plays until stopped or released, whatever the looping flag.
  PlatformAudioPlay(id, true);
  return id;
}

void MovieSetVoiceLevel(int voice, int32_t volume, int32_t balance) {
  if (voice <= 0) return;
  PlatformAudioSetVolume(voice, volume);
  PlatformAudioSetPan(voice, balance);
}

void MovieCloseVoice(int voice) {
  if (voice > 0) PlatformAudioReleaseBuffer(voice);
}

// Masters lie in left, right pairs: class 1 would use entries 2 and 3.
void MovieMasters(bool se, int32_t* left, int32_t* right) {
  int c = se ? kSoundClassSe : kSoundClassBgm;
  *left = Sound.MasterVolume[2 * c];
  *right = Sound.MasterVolume[2 * c + 1];
}

bool MovieDeviceIsHeadless() { return PlatformAudioIsHeadless(); }
