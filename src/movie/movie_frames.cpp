#include "movie/movie_frames.h"

// No slot writes into a surface until the movie slots are built.
int FindMovieBySurface(int32_t) { return -1; }
void EnterMovieFrameLock(int) {}
void LeaveMovieFrameLock(int) {}
