// Movie slots.
#pragma once
#include <cstdint>

#include "movie/movie_frames.h"

// Set while a movie is being released (focus changes then leave the display alone).
extern int32_t MovieReleasing;

void InitMovies();
void ReleaseAllMovies();
// Slot -1: every playing movie.
void ReleaseMovie(int32_t slot);
void SuspendMovies();
void ResumeMovies();
int AnyMoviePlaying();
