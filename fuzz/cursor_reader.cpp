// Reads the input as a cursor file: an icon or cursor directory, or an
// animation of them. An accepted file must hold what the reader promises:
// one to 64 pictures of 1 to 256 pixels a side with their pixels, hot spots
// inside them, and steps that name existing pictures.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "shell/cursor_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(data, data + size);
  CursorFileImage img;
  if (!DecodeCursorFile(file.data(), file.size(), &img)) {
    if (!img.images.empty() || !img.steps.empty()) abort();
    return 0;
  }
  if (img.images.empty() || img.images.size() > static_cast<size_t>(kCursorFileMaxFrames)) abort();
  if (img.steps.size() > static_cast<size_t>(kCursorFileMaxSteps)) abort();
  for (const PlatformCursorImage& i : img.images) {
    if (i.width < 1 || i.height < 1 || i.width > kCursorFileMaxSide || i.height > kCursorFileMaxSide) abort();
    if (i.pixels.size() != static_cast<size_t>(i.width) * i.height) abort();
    if (i.hotX < 0 || i.hotY < 0 || i.hotX >= i.width || i.hotY >= i.height) abort();
  }
  for (const PlatformCursorStep& s : img.steps) {
    if (s.image < 0 || static_cast<size_t>(s.image) >= img.images.size()) abort();
  }
  return 0;
}
