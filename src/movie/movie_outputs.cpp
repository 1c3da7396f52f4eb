#include "movie/movie_outputs.h"

#include "platform/clock.h"
#include "platform/movie.h"

// Until the graphics core and the mixer are reached from here, these keep
// what the slots hand over where the tests can see it.
namespace movie_outputs_stand_in {
int32_t noDraw = 0;
}

void MovieSetNoDraw(int32_t on) { movie_outputs_stand_in::noDraw = on; }
int32_t MovieNoDraw() { return movie_outputs_stand_in::noDraw; }

bool MovieSurfacePixels(int32_t, uint32_t**, int*, int*, int*) { return false; }

void MovieShowWindow(int, const uint32_t*, int, int, int, int) {}
void MovieHideWindow(int) {}
void MoviePresentWindows() {}

int MovieOpenVoice(MoviePlayer* player) {
  MovieUseClock(player, PlatformTicksMs);
  return -1;
}
void MovieSetVoiceLevel(int, int32_t, int32_t) {}
void MovieCloseVoice(int) {}

void MovieMasters(bool, int32_t* left, int32_t* right) {
  *left = 100;
  *right = 100;
}

bool MovieDeviceIsHeadless() { return PlatformIsManualClock(); }
