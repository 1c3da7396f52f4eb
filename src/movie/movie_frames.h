// What the graphics layer asks of the movie slots: which slot writes its
// frames into a surface, the frame lock held while such a surface is read,
// and the per-frame event poll the composition runs.
#pragma once
#include <cstdint>

// The movie slot whose frames go into the surface, or -1.
int FindMovieBySurface(int32_t surfaceId);
void EnterMovieFrameLock(int slot);
void LeaveMovieFrameLock(int slot);

// Runs the movie events of this frame; 1 when they ask for a full redraw.
int PollMovieEvents();
