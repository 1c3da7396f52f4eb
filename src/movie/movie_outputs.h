// What the movie slots drive outside themselves: the game's drawing switch,
// the bound surfaces, the presenter's movie windows and the mixer, and the
// masters they read. Kept in one place so the slots' logic does not depend
// on how each is reached.
#pragma once
#include <cstdint>

struct MoviePlayer;

// NoDrawFlag of the composition.
void MovieSetNoDraw(int32_t on);
int32_t MovieNoDraw();

// The pixels of a surface (B,G,R,A; pitch in pixels); false when the id
// names no surface.
bool MovieSurfacePixels(int32_t id, uint32_t** pixels, int* width, int* height, int* pitch);

// The slot's movie window: `pixels` (width x height, packed) at (x, y) of
// the 800 x 600 picture, drawn by the presenter over every present.
void MovieShowWindow(int slot, const uint32_t* pixels, int width, int height, int x, int y);
void MovieHideWindow(int slot);
// After a frame in which the game presented nothing: present the windows.
void MoviePresentWindows();

// A mixer voice outside the 32 channels that plays the player's sound (a
// movie without sound plays silence, so it is timed the same way); -1 when
// there is no sound device (the player is then timed by the clock).
int MovieOpenVoice(MoviePlayer* player);
// Volume in hundredths of a dB (-10000 to 0), balance -10000 to 10000.
void MovieSetVoiceLevel(int voice, int32_t volume, int32_t balance);
void MovieCloseVoice(int voice);

// The SE or BGM pair of master volumes.
void MovieMasters(bool se, int32_t* left, int32_t* right);

// True while the sound device is the headless one: the players then wait
// for their decode threads, so runs repeat exactly.
bool MovieDeviceIsHeadless();
