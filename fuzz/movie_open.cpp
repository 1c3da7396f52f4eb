// The movie player's open and first pictures and sound on any bytes: as a
// first stream (MPEG-1 containers) or a further one (AVI and ASF too).
// fuzz-sources: src/platform/movie.cpp
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/movie.h"

namespace {
struct Bytes {
  const uint8_t* data;
  int64_t size;
};
// Copies only what is left from the offset and returns that count: with 10 bytes, a request for 6
// at offset 8 yields 2, and one at offset 10 yields 0.
int64_t ReadAt(void* context, int64_t offset, void* buffer, int64_t count) {
  const Bytes* b = static_cast<const Bytes*>(context);
  if (offset < 0 || offset >= b->size) return 0;
  int64_t n = count < b->size - offset ? count : b->size - offset;
  std::memcpy(buffer, b->data + offset, static_cast<size_t>(n));
  return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initialiser runs once per process, so both settings hold for every later input.
  static bool setUp = [] {
    SetMovieWaitForDecode(true);
    SetMovieDecodeWaitBound(300);
    return true;
  }();
  (void)setUp;
  if (size < 1) return 0;
  MovieContainers containers = (data[0] & 1) ? MovieContainers::MpegAviAsf : MovieContainers::Mpeg;
  // Offsets count from the second input byte, since the first only picks the containers.
  Bytes bytes{data + 1, static_cast<int64_t>(size - 1)};
  MovieSource source;
  source.context = &bytes;
  source.size = bytes.size;
  source.readAt = ReadAt;
  std::mutex lock;
  std::string error;
  MoviePlayer* player = OpenMoviePlayer(source, containers, &lock, &error);
  if (!player) return 0;
  int w = 0, h = 0;
  MovieVideoSize(player, &w, &h);
  MovieRun(player);
  std::vector<int16_t> sound(2 * 706);
  // Volatile keeps the compiler from dropping the pixel reads below.
  volatile uint32_t sum = 0;
  for (int step = 0; step < 12; ++step) {
    MovieReadSound(player, sound.data(), 706);
    MovieFrame frame;
    MovieTakeFrame(player, &frame);
    // Touches the first and last pixel, index 11 for a 4 by 3 frame, to show that the whole
    // picture is readable.
    if (frame.pixels) sum = sum + frame.pixels[0] + frame.pixels[static_cast<size_t>(frame.width) * frame.height - 1];
    MovieTakeCompletion(player);
    // Seeks once, leaving steps 7 to 11 to read sound and frames afterwards.
    if (step == 6) MovieSeek(player, 40 * 10000);
  }
  CloseMoviePlayer(player);
  return 0;
}
