// The picture of a movie slot: its streams, each scaled into its place in
// the window with its alpha, over black.
#pragma once
#include <cstdint>

#include "movie/movie.h"

struct MovieLayer {
  const uint32_t* pixels;  // B,G,R,A rows of `width`, packed
  int width, height;
  MovieMixerRect rect;  // fractions of the target
  float alpha;          // 0 to 1
};

// Composes into target (width x height, pitch in pixels), alpha 255.
void ComposeMovieLayers(uint32_t* target, int width, int height, int pitch, const MovieLayer* layers, int count);
