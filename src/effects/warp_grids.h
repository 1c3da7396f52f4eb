// Warp grids: a block of {int16 width, int16 height} and width x height
// points {int16 dx, int16 dy}, row by row, in a data block slot. Point
// (i, j) stands for the position (16 i, 16 j) of the warped picture; the
// grid warp mode reads the points at every draw, so filling a grid again
// with a moved phase animates the warp. Width and height are read as
// unsigned 16-bit; every reader first checks that the header's points fit
// the slot's byte size, so a block of another kind reads as no grid.
#pragma once
#include <cstdint>

#include "effects/data_blocks.h"

// A grid of width x height points (0 to 65535 each), all (0, 0). Null with
// the slot kept for a size outside that range or a block past 32 bits
// (logged), and as AllocDataBlock otherwise.
uint8_t* AllocPDiv16Grid(int64_t slot, int64_t width, int64_t height);

struct PDiv16GridView {
  DataBlockView block;
  int64_t width = 0, height = 0;

  bool Holds(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  int64_t Offset(int64_t x, int64_t y) const { return 4 + 4 * (y * width + x); }
  void Get(int64_t x, int64_t y, int16_t* dx, int16_t* dy) const {
    block.Read(Offset(x, y), dx);
    block.Read(Offset(x, y) + 2, dy);
  }
  void Put(int64_t x, int64_t y, int32_t dx, int32_t dy) const {
    block.Write(Offset(x, y), static_cast<int16_t>(dx));
    block.Write(Offset(x, y) + 2, static_cast<int16_t>(dy));
  }
};
// The slot's grid: false (logged with `who`) for a slot without a block or
// one whose header's points do not fit its byte size.
bool ViewPDiv16Grid(int64_t slot, const char* who, PDiv16GridView* out);

// Point (x, y) set by mode: 16 polar ((cos(angle) x radius) >> 16,
// (sin(angle) x radius) >> 16); 32 the vector (dx, dy) turned by angle and
// lengthened by radius, then as 16; any other (dx, dy). Results keep their
// low 16 bits. False for no grid or a point outside it (logged).
bool SetPDiv16Point(int64_t slot, int64_t x, int64_t y, int32_t mode, int32_t dx, int32_t dy, int32_t angle,
                    int32_t radius);

// The grid filled by generator op with its values v[0] to v[11] (V1 to V12):
// 0 wave, 1 random jitter, 16 ripple, 17 and 18 twist, 19 swirl, 20 pulse,
// 128 a tilted plane seen in perspective; any other op changes nothing. A
// ripple of wavelength 0 (V5) and a pulse of radius 0 (V4) leave the grid
// as it was (logged).
void FillPDiv16Grid(int64_t slot, int32_t op, const int32_t* v);
