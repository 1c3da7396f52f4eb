// Writes small MPEG-1 movies (mpeg1video + MP2 in an MPEG-1 system stream):
// fixtures for the tests, the benchmark's clip and the demo's opening movie.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MovieRecipe {
  int width = 160;
  int height = 120;
  // One of MPEG-1's rates: 24, 25, 30, 50 or 60.
  int framesPerSecond = 25;
  int frameCount = 25;
  // Frame n is filled with colours[n % size] (0x00RRGGBB); empty: black.
  std::vector<uint32_t> colours;
  // A sine tone on both sides for the length of the picture; 0 Hz: no sound.
  int toneHz = 0;
  int toneAmplitude = 8000;  // of 32767
  // A right side of its own (0: the same as the left).
  int toneHzRight = 0;
  // Video bits per second (0: the encoder's default for the size).
  int videoBitRate = 0;
};

// Encodes into `out`; false with the reason in `error`.
bool WriteMovie(const MovieRecipe& recipe, std::vector<uint8_t>* out, std::string* error);
// Encodes into a file of that (host) path, replacing it.
bool WriteMovieFile(const MovieRecipe& recipe, const char* hostPath, std::string* error);
