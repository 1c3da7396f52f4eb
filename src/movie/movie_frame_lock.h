// The movie slots as drawing a Chr needs them: a playing movie writes its
// pictures into the surface bound to its slot under the slot's frame lock,
// which the drawing holds while it reads that surface.
#pragma once
#include <cstdint>

// The lowest slot that is in use, running and bound to the surface; -1 if none.
int FindMovieBySurface(int32_t surfaceId);
// Nothing for a slot without a frame lock (or outside 0 to 7).
void EnterMovieFrameLock(int slot);
void LeaveMovieFrameLock(int slot);
