#include "movie/movie.h"

int32_t MovieReleasing = 0;

void InitMovies() {}
void ReleaseAllMovies() {}
void ReleaseMovie(int32_t) {}
void SuspendMovies() {}
void ResumeMovies() {}
int PollMovieEvents() { return 0; }
int AnyMoviePlaying() { return 0; }
