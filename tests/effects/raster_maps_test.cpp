// Raster tables, parameter maps and axis maps in the data block slots,
// through their script commands: the column operations as one table (the
// random ones against RandomA's seam), rows through registers, the maps'
// entries and cells, the axis map's header byte for byte, and everything a
// command must refuse.
#include <gtest/gtest.h>

#include <vector>

#include "effects/data_blocks.h"
#include "effects/param_maps.h"
#include "effects/raster_tables.h"
#include "effects/raster_commands.h"
#include "effects_fixture.h"
#include "script/random.h"
#include "script/registers.h"
#include "support/operands.h"

namespace {

class RasterMaps : public EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    for (int32_t& r : RegisterFile) r = -7;
  }
  // Column col (0 dx, 1 dy, 2 tag) of the slot's table.
  static std::vector<int> Column(int32_t slot, int col) {
    std::vector<int> v;
    const DataBlockView t = ViewDataBlock(slot);
    for (int64_t r = 0; r < RstExRowCount(t); ++r) {
      const RstExRow row = RstExRowOrZero(t, r);
      v.push_back(col == 0 ? row.dx : col == 1 ? row.dy : row.tag);
    }
    return v;
  }
  static void SetColumn(int32_t slot, int col, const std::vector<int>& values) {
    for (size_t r = 0; r < values.size(); ++r) {
      RstExRow row = RstExRowOrZero(ViewDataBlock(slot), static_cast<int64_t>(r));
      (col == 0 ? row.dx : col == 1 ? row.dy : row.tag) = static_cast<int16_t>(values[r]);
      ASSERT_TRUE(RstExSetRow(slot, static_cast<int64_t>(r), row));
    }
  }
  static int16_t Cell(const DataBlockView& m, int64_t offset) {
    int16_t v = 0;
    EXPECT_TRUE(m.Read(offset, &v)) << offset;
    return v;
  }
};

// The values RandomA would give for a run of counts, the state put back.
std::vector<uint32_t> Draws(const std::vector<uint32_t>& counts) {
  const uint32_t saved = RandomAState;
  std::vector<uint32_t> out;
  for (uint32_t n : counts) out.push_back(RandomA(n));
  RandomAState = saved;
  return out;
}

TEST_F(RasterMaps, ColumnOperations) {
  constexpr uint32_t kSeed = 0x1234567;
  // Noise of +-3 on 4 rows; a shuffle of 6 rows; one bump of amplitude 100
  // and width 4 on 8 rows (its centre the first draw).
  RandomAState = kSeed;
  const std::vector<uint32_t> noise = Draws({7, 7, 7, 7});
  const std::vector<uint32_t> shuffle = Draws({6, 6, 6, 6, 6, 6});
  const std::vector<uint32_t> bump = Draws({8, 1, 1});
  std::vector<int> shuffled{1, 2, 3, 4, 5, 6};
  for (int j = 0; j < 6; ++j) std::swap(shuffled[j], shuffled[shuffle[j]]);
  std::vector<int> bumped(8, 0);
  const int centre = static_cast<int>(bump[0]);
  const int rise[4] = {0, 100, 0, -100};  // the sine over the bump's width of 4 rows
  for (int j = centre - 2; j < centre + 2; ++j)
    if (j >= 0 && j < 8) bumped[j] = rise[j - centre + 2];

  struct Case {
    const char* what;
    int32_t code, first, last;
    std::vector<int32_t> v;  // V1 ...
    std::vector<int> before, after;
    int draws;  // RandomA draws made
  };
  const Case cases[] = {
      {"ramp from V1 to V2", kRstExRamp, 0, 4, {10, 20}, {0, 0, 0, 0}, {10, 12, 15, 17}, 0},
      {"ramp adds", kRstExRamp, 1, 3, {4, 4}, {1, 1, 1, 1}, {1, 5, 5, 1}, 0},
      {"square wave", kRstExSquare, 0, 4, {5, 0, 16384}, {0, 0, 0, 0}, {5, 5, -5, -5}, 0},
      {"square wave, phase from V2", kRstExSquare, 0, 2, {5, 32768, 32768}, {0, 0}, {-5, 5}, 0},
      {"triangle wave", kRstExTriangle, 0, 8, {100, 0, 8192}, std::vector<int>(8, 0),
       {0, 50, 100, 50, 0, -50, -100, -50}, 0},
      {"sine wave", kRstExSine, 0, 4, {1000, 0, 16384}, {0, 0, 0, 0}, {0, 1000, 0, -1000}, 0},
      {"noise", kRstExNoise, 0, 4, {3}, {0, 0, 0, 0},
       {int(noise[0]) - 3, int(noise[1]) - 3, int(noise[2]) - 3, int(noise[3]) - 3}, 4},
      {"shuffle", kRstExShuffle, 0, 6, {}, {1, 2, 3, 4, 5, 6}, shuffled, 6},
      {"one bump, a whole sine over its width", kRstExBumps, 0, 8, {100, 101, 4, 5, 1}, std::vector<int>(8, 0),
       bumped, 3},
      {"no bumps", kRstExBumps, 0, 8, {100, 101, 4, 5, 0}, std::vector<int>(8, 0), std::vector<int>(8, 0), 0},
      {"scale by 32768 halves toward zero", kRstExScale, 0, 4, {32768}, {7, -7, 1, -1}, {3, -3, 0, 0}, 0},
      {"clear", kRstExClear, 1, 3, {}, {9, 9, 9, 9}, {9, 0, 0, 9}, 0},
      {"an unknown code", 17, 0, 4, {5, 5, 5}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {"first at last", kRstExClear, 2, 2, {}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {"first past last", kRstExClear, 3, 1, {}, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
      {"values wrap in 16 bits", kRstExRamp, 0, 1, {40000, 0}, {0}, {40000 - 65536}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Operands().Ints({3, static_cast<int32_t>(c.before.size())}).Run(RunRstExAlloc);
    SetColumn(3, 0, c.before);
    // Each draw moves the state on once, whatever its count.
    RandomAState = kSeed;
    for (int i = 0; i < c.draws; ++i) RandomA(2);
    const uint32_t drawn = RandomAState;
    RandomAState = kSeed;
    Operands o;
    o.Ints({3, c.code, c.first, c.last});
    for (int32_t v : c.v) o.Int(v);
    o.Run(RunRstExAuto);
    EXPECT_EQ(Column(3, 0), c.after);
    EXPECT_EQ(RandomAState, drawn);
  }
}

TEST_F(RasterMaps, OneCodePerColumnInOrder) {
  Operands().Ints({0, 4}).Run(RunRstExAlloc);
  SetColumn(0, 2, {7, 7, 7, 7});
  // A ramp on dx, a sine on dy, nothing on tag.
  Operands().Ints({0, kRstExRamp + kRstExSine * 256, 0, 4, 1000, 1000, 16384}).Run(RunRstExAuto);
  EXPECT_EQ(Column(0, 0), (std::vector<int>{1000, 1000, 1000, 1000}));
  std::vector<int> sine;  // V2 is the sine's phase too
  for (int j = 0; j < 4; ++j) sine.push_back(static_cast<int>((int64_t{FixedSin(1000 + 16384 * j)} * 1000) / 65536));
  EXPECT_EQ(Column(0, 1), sine);
  EXPECT_EQ(Column(0, 2), (std::vector<int>{7, 7, 7, 7}));
  // Clear all three at once; operands left out count as 0.
  Operands().Ints({0, 0xFFFFFF, 0, 4}).Run(RunRstExAuto);
  for (int col = 0; col < 3; ++col) EXPECT_EQ(Column(0, col), std::vector<int>(4, 0)) << col;
}

TEST_F(RasterMaps, AllocationKeepsOrClearsRows) {
  Operands().Ints({5, 100}).Run(RunRstExAlloc);
  RstExRow row{1, 2, 3};
  ASSERT_TRUE(RstExSetRow(5, 99, row));
  Operands().Ints({5, 100, 0}).Run(RunRstExAlloc);  // the same size: kept
  EXPECT_EQ(Column(5, 2)[99], 3);
  Operands().Ints({5, 101, 0}).Run(RunRstExAlloc);  // another size: a new table
  EXPECT_EQ(Column(5, 2).size(), 101u);
  EXPECT_EQ(Column(5, 2)[99], 0);
  ASSERT_TRUE(RstExSetRow(5, 0, row));
  Operands().Ints({5, 101}).Run(RunRstExAlloc);  // realloc by default: cleared
  EXPECT_EQ(Column(5, 0)[0], 0);
  // A palette of 600 bytes is kept as a 100-row table when asked to keep.
  ASSERT_NE(AllocDataBlock(6, 600), nullptr);
  const uint8_t* palette = ViewDataBlock(6).bytes;
  Operands().Ints({6, 100, 0}).Run(RunRstExAlloc);
  EXPECT_EQ(ViewDataBlock(6).bytes, palette);
  // Refused, the table kept: a negative count, 6n past 32 bits.
  for (int32_t lines : {-1, 715827883}) {
    log_.clear();
    Operands().Ints({5, lines}).Run(RunRstExAlloc);
    EXPECT_TRUE(Logged("cannot be made")) << lines;
    EXPECT_EQ(ViewDataBlock(5).size, 606u) << lines;
  }
}

TEST_F(RasterMaps, RowsThroughRegisters) {
  Operands().Ints({2, 3}).Run(RunRstExAlloc);
  RegisterFile[10] = 0x12345;  // low 16 bits 0x2345
  RegisterFile[11] = -1;
  RegisterFile[12] = 40000;  // -25536 in 16 bits
  Operands().Ints({2, 1, 10, 11, 12}).Run(RunRstExSet);
  Operands().Ints({2, 1, 20, 21, 22}).Run(RunRstExGet);
  EXPECT_EQ(RegisterFile[20], 0x2345);
  EXPECT_EQ(RegisterFile[21], -1);
  EXPECT_EQ(RegisterFile[22], -25536);
  Operands().Ints({2, 1, -1, 30, -1}).Run(RunRstExGet);  // negative registers skip their values
  EXPECT_EQ(RegisterFile[30], -1);
  EXPECT_EQ(RegisterFile[29], -7);
  EXPECT_EQ(RegisterFile[31], -7);

  struct Case {
    const char* what;
    RunHandler handler;
    std::vector<int32_t> operands;
  };
  const Case refused[] = {
      {"get a line past the table", RunRstExGet, {2, 3, 40, 41, 42}},
      {"get a negative line", RunRstExGet, {2, -1, 40, 41, 42}},
      {"get from a slot past the table", RunRstExGet, {32, 0, 40, 41, 42}},
      {"get from an empty slot", RunRstExGet, {9, 0, 40, 41, 42}},
      {"get into a register past the file", RunRstExGet, {2, 1, 40, 41, 5000}},
      {"set a line past the table", RunRstExSet, {2, 3, 10, 11, 12}},
      {"set from a register past the file", RunRstExSet, {2, 0, 10, 11, 5000}},
      {"set from a negative register", RunRstExSet, {2, 0, -1, 11, 12}},
      {"auto past the rows", RunRstExAuto, {2, kRstExClear, 0, 4}},
      {"auto before the rows", RunRstExAuto, {2, kRstExClear, -1, 2}},
      {"auto on an empty slot", RunRstExAuto, {9, kRstExClear, 0, 1}},
  };
  for (const Case& c : refused) {
    log_.clear();
    Operands o;
    for (int32_t v : c.operands) o.Int(v);
    o.Run(c.handler);
    EXPECT_FALSE(log_.empty()) << c.what;
    EXPECT_EQ(RegisterFile[40], -7) << c.what;
    EXPECT_EQ(RegisterFile[41], -7) << c.what;
    EXPECT_EQ(Column(2, 0), (std::vector<int>{0, 0x2345, 0})) << c.what;
  }
}

TEST_F(RasterMaps, ParameterMapEntries) {
  Operands().Ints({0, 4, 1, 2, 2, 1}).Run(RunPrmMapCtrl);
  const DataBlockView m = ViewDataBlock(4);
  ASSERT_EQ(m.size, 32u * 8u);
  struct Case {
    int64_t index;
    int weight, dx, dy;
  };
  const Case cases[] = {
      {19, 0, 3, 0},    // i 1, j 0, k 3: the last fall-off step
      {22, 141, -1, 1}, // i 1, j 1 (a third of a turn), k 2: 2 x (-0.5, 0.866)
      {23, 0, -1, 2},   // k 3: 3 x (-0.5, 0.866), truncated
      {31, 0, 2, 0},    // j 3 = 2^b - 1: 2 pi in single precision is a little past a whole turn: 2.99999...
      {21, 226, 0, 0},  // k 1: (255 x 9 - 255) / 3 / 3
  };
  for (const Case& c : cases) {
    PrmMapEntry e;
    ASSERT_TRUE(ReadPrmMapEntry(m, c.index, &e)) << c.index;
    EXPECT_EQ(e.weight, c.weight) << c.index;
    EXPECT_EQ(e.dx, c.dx) << c.index;
    EXPECT_EQ(e.dy, c.dy) << c.index;
  }
  for (int64_t i = 0; i < 32; i += 4) {  // every k = 0: weight 255 at (0, 0)
    PrmMapEntry e;
    ASSERT_TRUE(ReadPrmMapEntry(m, i, &e));
    EXPECT_EQ(e.weight, 255) << i;
    EXPECT_EQ(e.dx, 0) << i;
    EXPECT_EQ(e.dy, 0) << i;
    EXPECT_EQ(m.bytes[i * 8] | m.bytes[i * 8 + 1] | m.bytes[i * 8 + 2], 0) << i;
  }
  // The divisors that c = 0 and b = 0 make zero: the weight is 255 and the
  // direction 0, their values at k = 0 and j = 0.
  Operands().Ints({0, 4, 2, 0, 0, 1}).Run(RunPrmMapCtrl);
  for (int64_t i = 0; i < 4; ++i) {
    PrmMapEntry e;
    ASSERT_TRUE(ReadPrmMapEntry(ViewDataBlock(4), i, &e));
    EXPECT_EQ(e.weight, 255) << i;
  }
  Operands().Ints({0, 4, 1, 0, 1, -1}).Run(RunPrmMapCtrl);  // e = -1: offsets the other way
  PrmMapEntry e;
  ASSERT_TRUE(ReadPrmMapEntry(ViewDataBlock(4), 3, &e));
  EXPECT_EQ(e.weight, 0);
  EXPECT_EQ(e.dx, -1);
  EXPECT_EQ(e.dy, 0);
}

TEST_F(RasterMaps, ParameterMapsRefusedAndReleased) {
  ASSERT_NE(AllocDataBlock(4, 12), nullptr);  // a palette of 3 entries
  struct Case {
    const char* what;
    std::vector<int32_t> operands;
  };
  const Case refused[] = {
      {"a negative exponent", {0, 4, -1, 2, 2, 1}},
      {"exponents past 28", {0, 4, 10, 10, 9, 1}},
      {"e = 0", {0, 4, 1, 1, 1, 0}},
      {"e left out", {0, 4, 1, 1, 1}},
  };
  for (const Case& c : refused) {
    log_.clear();
    Operands o;
    for (int32_t v : c.operands) o.Int(v);
    o.Run(RunPrmMapCtrl);
    EXPECT_FALSE(log_.empty()) << c.what;
    EXPECT_EQ(ViewDataBlock(4).size, 12u) << c.what;
  }
  Operands().Ints({7, 4}).Run(RunPrmMapCtrl);  // another op: nothing
  EXPECT_EQ(ViewDataBlock(4).size, 12u);
  Operands().Ints({255, 4}).Run(RunPrmMapCtrl);  // release whatever the slot holds
  EXPECT_TRUE(ViewDataBlock(4).Empty());
  EXPECT_EQ(DataBlockSlotAt(4)->byteSize, 0u);
}

TEST_F(RasterMaps, AxisMapHeaderAndCells) {
  Operands().Ints({kAxisMapPolar, 1, 5, 5, 10, 8}).Run(RunAxisMapCtrl);
  const DataBlockView m = ViewDataBlock(1);
  // The header: sizes, then the byte offsets of the cells (20), the x array
  // (20 + 4 x 25) and the y array (120 + 4 x 10); 32 bytes of y array.
  ASSERT_EQ(m.size, 192u);
  const uint8_t header[20] = {5, 0, 5, 0, 10, 0, 8, 0, 20, 0, 0, 0, 120, 0, 0, 0, 160, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(m.bytes, m.bytes + 20), std::vector<uint8_t>(header, header + 20));
  AxisMapHeader h;
  ASSERT_TRUE(ReadAxisMapHeader(m, &h));
  auto cell = [&](int col, int row, int part) { return Cell(m, 20 + 4 * (row * 5 + col) + 2 * part); };
  EXPECT_EQ(cell(2, 2, 0), 0);  // the centre
  EXPECT_EQ(cell(2, 2, 1), 0);
  EXPECT_EQ(cell(3, 2, 0), 1);  // right of it: distance 1, angle 0
  EXPECT_EQ(cell(3, 2, 1), 0);
  EXPECT_EQ(cell(2, 3, 0), 1);  // below: angle 16383, 16383 x 8 >> 16 = 1
  EXPECT_EQ(cell(2, 3, 1), 1);
  EXPECT_EQ(cell(1, 2, 1), 3);  // left: half a turn truncates to 32767, x 8 >> 16
  EXPECT_EQ(cell(0, 0, 0), 2);  // the corner: trunc(sqrt(8))
  for (int64_t at = 120; at < 192; at += 2) EXPECT_EQ(Cell(m, at), 0) << at;  // the arrays start at zero

  Operands().Ints({kAxisMapTunnel, 1, 3, 3, 8, 8}).Run(RunAxisMapCtrl);
  const DataBlockView t = ViewDataBlock(1);
  EXPECT_EQ(Cell(t, 20 + 4 * 4 + 2), 7);  // the centre's depth: 8 limited to 7
  EXPECT_EQ(Cell(t, 20 + 4 * 5 + 2), 7);  // distance 1: 640000 / 80008 = 7
  EXPECT_EQ(Cell(t, 20 + 4 * 7), 1);      // below: angle 16383, x 8 >> 16

  Operands().Ints({kAxisMapRotation, 1, 4, 4, 8, 8}).Run(RunAxisMapCtrl);
  const DataBlockView r = ViewDataBlock(1);
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(Cell(r, 20 + 4 * j), 4 + j) << j;          // row 0: the ray at angle 0
    EXPECT_EQ(Cell(r, 20 + 4 * j + 2), 4) << j;
    EXPECT_EQ(Cell(r, 20 + 4 * (4 + j)), 4) << j;        // row 1: a quarter turn
    EXPECT_EQ(Cell(r, 20 + 4 * (4 + j) + 2), 4 + j) << j;
  }
  // Operands left out are 0: a map of no cells and no arrays.
  Operands().Ints({kAxisMapPolar, 1}).Run(RunAxisMapCtrl);
  EXPECT_EQ(ViewDataBlock(1).size, 20u);
}

TEST_F(RasterMaps, AxisMapArrays) {
  Operands().Ints({kAxisMapPolar, 1, 2, 2, 8, 4}).Run(RunAxisMapCtrl);
  const int64_t xArray = 20 + 16, yArray = xArray + 32;
  auto values = [&](int64_t at, int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(Cell(ViewDataBlock(1), at + 4 * i));
    return v;
  };
  Operands().Ints({272, 1, 2, 10, 5, 50}).Run(RunAxisMapCtrl);  // a ramp into the x array's first values
  EXPECT_EQ(values(xArray, 8), (std::vector<int>{10, 10, 10, 23, 36, 50, 50, 50}));
  EXPECT_EQ(values(xArray + 2, 8), std::vector<int>(8, 0));
  Operands().Ints({273, 1, 3, 7, 3, 9}).Run(RunAxisMapCtrl);  // c = a: 0 / 0 at i = a writes b
  EXPECT_EQ(values(xArray + 2, 8), (std::vector<int>{7, 7, 7, 7, 9, 9, 9, 9}));
  Operands().Ints({258, 1, -3}).Run(RunAxisMapCtrl);  // a constant into the y array's first values
  EXPECT_EQ(values(yArray, 4), std::vector<int>(4, -3));
  Operands().Ints({291, 1, 1000, 1}).Run(RunAxisMapCtrl);  // one period over the y array's second values
  EXPECT_EQ(values(yArray + 2, 4), (std::vector<int>{0, 1000, 0, -1000}));
  Operands().Ints({304, 1, 1000, 1, 16384, 2}).Run(RunAxisMapCtrl);  // decaying over e = 2 entries
  EXPECT_EQ(values(xArray, 8), (std::vector<int>{1000, (FixedSin(8192 + 16384) * 500) >> 16, 0, 0, 0, 0, 0, 0}));
  // Ops outside the families change nothing; so do array ops on a block
  // that is no whole axis map.
  const std::vector<uint8_t> before(ViewDataBlock(1).bytes, ViewDataBlock(1).bytes + ViewDataBlock(1).size);
  for (int32_t op : {260, 271, 308, 2, 17}) Operands().Ints({op, 1, 5, 5, 5, 5}).Run(RunAxisMapCtrl);
  EXPECT_EQ(std::vector<uint8_t>(ViewDataBlock(1).bytes, ViewDataBlock(1).bytes + ViewDataBlock(1).size), before);
  ASSERT_NE(AllocDataBlock(2, 68), nullptr);  // 68 bytes of zeros: a header that claims no cells
  log_.clear();
  Operands().Ints({256, 2, 5}).Run(RunAxisMapCtrl);
  EXPECT_TRUE(Logged("holds no axis map"));
  EXPECT_EQ(Cell(ViewDataBlock(2), 20), 0);
}

TEST_F(RasterMaps, AxisMapSizesRefused) {
  ASSERT_NE(AllocDataBlock(3, 8), nullptr);
  for (const std::vector<int32_t>& o : std::vector<std::vector<int32_t>>{
           {0, 3, 32768, 1, 1, 1}, {0, 3, 1, -1, 1, 1}, {16, 3, 1, 1, 40000, 1}, {1, 3, 1, 1, 1, -5},
           {0, 3, 32767, 32767, 32767, 32767}}) {
    log_.clear();
    Operands ops;
    for (int32_t v : o) ops.Int(v);
    ops.Run(RunAxisMapCtrl);
    EXPECT_FALSE(log_.empty()) << o[2];
    EXPECT_EQ(ViewDataBlock(3).size, 8u) << o[2];
  }
}

}  // namespace
