// The headless device's pull: output advances by the engine's time, in
// slices of 8 ms (352.8 frames, the fraction carried), each followed by the
// track pass, as the real device's thread would run it. The real device is
// tended instead.
#include "platform/audio.h"
#include "platform/movie.h"
#include "sound/channels.h"
#include "sound/sound.h"
#include "sound/sound_state.h"
#include "sound/sound_sync.h"

void AdvanceSoundOutput(uint32_t ms) {
  if (!PlatformAudioIsHeadless()) {
    // The real device runs by itself; it is only closed while silent.
    PlatformAudioTend();
    return;
  }
  // A movie's picture is timed by what was heard before this pass.
  MovieBeginSoundPass();
  const uint64_t target = Sound.OutputMs + ms;
  while (Sound.OutputMs < target) {
    uint64_t slice = target - Sound.OutputMs;
    if (slice > uint64_t(kSoundThreadPeriodMs)) slice = kSoundThreadPeriodMs;
    Sound.OutputMs += slice;
    const uint64_t end = Sound.OutputMs * kAudioOutputRate / 1000;
    // The threads the mixer reads from first do what they were given (fill
    // the rings, follow the loop jumps), so a run gives the same bytes twice.
    WaitForSoundThreadsIdle(kSoundPullWaitMs);
    PlatformAudioRender(nullptr, static_cast<uint32_t>(end - Sound.OutputFrames));
    Sound.OutputFrames = end;
    WaitForSoundThreadsIdle(kSoundPullWaitMs);
    if (Sound.SoundLayerReady) {
      DSLtrackPass();
      ++Sound.TrackPasses;
    }
  }
}
