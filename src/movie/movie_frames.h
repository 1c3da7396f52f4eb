// What the graphics layer asks of the movie slots: which slot writes its
// frames into a surface, the frame lock held while such a surface is read,
// and the per-frame event poll the composition runs.
#pragma once
#include <cstdint>

// The lowest slot that is in use, running and bound to the surface (its
// frames are written there), or -1.
int FindMovieBySurface(int32_t surfaceId);
// The slot's frame lock: the movie writes its bound surface and its decode
// threads queue their frames under it. Nothing for a slot without one.
void EnterMovieFrameLock(int slot);
void LeaveMovieFrameLock(int slot);

// Runs the movie events of this frame (the due pictures into the windows
// and bound surfaces, ends looped or released); 1 when a slot runs
// unpaused, which asks for a full redraw.
int PollMovieEvents();
