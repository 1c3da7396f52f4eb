/*
 * Drives the map screen's marker code through RunEvtCtrl, the way a script would, and checks what
 * it leaves in registers, EvtMapMarkers and the sprite records. Categories, places and events are
 * defined first and events entered in list 2; sub-command 240 then builds the markers, 241 steps a
 * phase word and draws, and 242 finds the pointed marker and reports a choice. That order matters,
 * since 241 and 242 act on the markers 240 built. The pure rules (phase lengths, alpha, glide,
 * reveal, cell animation) are also called directly with worked numbers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/reset.h"
#include "effects/effects_state.h"
#include "effects/effects_view.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "progress/global_save.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "script/registers.h"
#include "simulation/evt_ctrl.h"
#include "simulation/evt_lists.h"
#include "simulation/evt_map.h"
#include "simulation/evt_tables.h"
#include "support/operands.h"

namespace {

// The first number is the sub-command. Later ones are often register numbers, not values: {241,
// 350, ...} reads its phase word from RegisterFile[350] and writes the next one back.
void Evt(std::initializer_list<int32_t> ops) { Operands().Ints(ops).Run(RunEvtCtrl); }

// The tables, registers and input records are global, so they are reset both before and after each
// test; otherwise one test's events or pressed buttons would reach the next.
class EvtMapTest : public ::testing::Test {
 protected:
  void SetUp() override { Clean(); }
  void TearDown() override { Clean(); }
  static void Clean() {
    ResetEventTables();
    ResetEventLists();
    ResetChrTable();
    ResetGraphicsState();
    ResetEffects();
    ResetProgressState();
    ResetRecord(InputLayer);
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    // At 0 this value counts as a skip request, and a counted phase would end at its first step,
    // so the timing tests need it at 1.
    SetGlobalValue(25, 1);
  }
  // A failed ASSERT leaves this helper only, not the calling test, which then goes on without the
  // surface.
  static void MakeSurf(int32_t id, int32_t w, int32_t h, uint32_t colour) {
    ASSERT_EQ(DXGLcreateSurf(id, w, h, 0), 1);
    DXGLfillRect(id, nullptr, colour);
  }
  // Writes straight into the surface's store without a bounds check: the surface must exist and
  // hold (x, y). The pitch is the byte distance between rows.
  static void SetPx(int32_t id, int32_t x, int32_t y, uint32_t v) {
    SurfRecord* s = Graphics.SurfTable[id];
    std::memcpy(s->store + static_cast<size_t>(y) * s->pitch + static_cast<size_t>(x) * 4, &v, 4);
  }
  // Sub-command 2 takes a whole row, so the pairs given are padded with {0, 0} up to
  // kEvtMarkerPairs. Steps of 0 hold a cell, so {{2, 4}} shows cell 2 and then stays on cell 0.
  static void Category(int32_t id, std::vector<EvtMarkerPair> row0) {
    Operands().Ints({1, id}).Str("c").Run(RunEvtCtrl);
    Operands o;
    o.Ints({2, id, 0});
    row0.resize(kEvtMarkerPairs, EvtMarkerPair{0, 0});
    for (const EvtMarkerPair& p : row0) o.Ints({p.cell, p.steps});
    o.Run(RunEvtCtrl);
  }
  // The rules are three pairs of divisor and wanted quotient, for red, green and blue. The default
  // pairs want -1, which no channel value divided by 1 gives, so no colour points at such a place.
  // The second position, (x + 80, y - 40), is where the highlight glides to.
  static void Place(int32_t id, int32_t x, int32_t y, int32_t depth, std::vector<int32_t> rules = {1, -1, 1, -1, 1, -1}) {
    Operands o;
    o.Ints({3, id}).Str("p").Ints({x, y, depth, x + 80, y - 40, 0});
    for (int32_t r : rules) o.Int(r);
    o.Run(RunEvtCtrl);
  }
  static void Event(int32_t id, int32_t place, int32_t category, int32_t markerLimit) {
    Operands()
        .Int(4)
        .Str("e")
        .Ints({id, -1, 2, 0, place, category, -1, 0, 0, 0, markerLimit, 0, 0, 0})
        .Run(RunEvtCtrl);
    // Enters the event in list 2. Markers are built in the order of entry, so the order of Event
    // calls decides which marker an event gets and which marker limit takes effect first.
    Evt({25, 2, id});
  }
  // Pictures 500 (four 8 x 8 cells), 501, 502, 503 (4 x 4 hit picture).
  static void Pictures() {
    MakeSurf(500, 32, 8, 0xFF0000FFu);
    // The anchor (4, 8) is the middle of the cell's foot, so a marker at (700, 300) covers x 696
    // to 703 and y 292 to 299. Cell n starts at source x 8n.
    const CellRect cells[] = {{0, 0, 8, 8, 4, 8}, {8, 0, 8, 8, 4, 8}, {16, 0, 8, 8, 4, 8}, {24, 0, 8, 8, 4, 8}};
    ASSERT_EQ(DXGLsetCellTable(500, cells, 4, 1), 1);
    MakeSurf(501, 32, 8, 0xFFFFFFFFu);
    MakeSurf(502, 800, 600, 0xFF102030u);
    // As large as the 800 x 600 backdrop, so a pointer position is also the pixel looked up here.
    // Tests colour single pixels.
    MakeSurf(503, 800, 600, 0);
  }
  static void Mouse(int32_t x, int32_t y) {
    MousePosition.x = x;
    MousePosition.y = y;
    CursorPosition = CursorPoint{x, y};
  }
  // The phase is the high half and t the low half: Word(0x100, 60) is 0x100003C. A t of 0x10000 or
  // more would spill into the phase.
  static int32_t Word(uint32_t phase, uint32_t t) { return static_cast<int32_t>((phase << 16) | t); }
};

TEST_F(EvtMapTest, PhaseLengthsNextsAndRestingPhases) {
  struct Case {
    uint32_t phase, length, next;
  };
  const Case counted[] = {{0, 0, 1},         {2, 0, 3},         {4, 0, 3},         {0x100, 90, 0x101},
                          {0x102, 0, 0x103}, {0x104, 0, 0x103}, {0x200, 30, 0x201}, {0x202, 10, 0x203},
                          {0x204, 0, 0x203}, {0x205, 0, 0x203}, {0x300, 0, 0x301}, {0x302, 0, 0x303},
                          {0x304, 0, 0x303}, {0x400, 0, 0x401}, {0x402, 0, 0x403}, {0x404, 0, 0x403}};
  for (const Case& c : counted) {
    SCOPED_TRACE(c.phase);
    int32_t w = Word(c.phase, 0);
    int calls = 0;
    // Runs until the phase changes, so the table may hold counted phases only; a resting one would
    // never leave the loop. A length of 0 still takes one call.
    do {
      w = NextMapPhaseWord(w, false);
      ++calls;
    } while (static_cast<uint32_t>(w) >> 16 == c.phase);
    EXPECT_EQ(calls, c.length > 0 ? static_cast<int>(c.length) : 1);
    EXPECT_EQ(w, Word(c.next, 0));
  }
  for (uint32_t resting : {1u, 3u, 0x101u, 0x103u, 0x201u, 0x203u, 0x301u, 0x303u, 0x401u, 0x403u, 0x777u})
    EXPECT_EQ(NextMapPhaseWord(Word(resting, 7), true), Word(resting, 7)) << resting;
  // A phase started at t = 75 ends at the fifteenth call; a skip at once.
  int32_t w = Word(0x100, 75);
  // Fourteen calls bring t from 75 to 89; the next would make it 90, the phase's length, and gives
  // 0x101 with t back at 0.
  for (int i = 0; i < 14; ++i) w = NextMapPhaseWord(w, false);
  EXPECT_EQ(w, Word(0x100, 89));
  EXPECT_EQ(NextMapPhaseWord(w, false), Word(0x101, 0));
  EXPECT_EQ(NextMapPhaseWord(Word(0x100, 3), true), Word(0x101, 0));
  // P x 0x10000 past 32 bits: only the low word is kept.
  EXPECT_EQ(NextMapPhaseWord(Word(0xFFFF, 4), false), Word(0xFFFF, 4));
}

TEST_F(EvtMapTest, SkipRequests) {
  EXPECT_FALSE(IsSkipRequested());
  LogicalButtons[kButtonsPressed] = 0x100;
  EXPECT_TRUE(IsSkipRequested());
  LogicalButtons[kButtonsPressed] = 0;
  SkipFlags |= kSkipFlagActive;
  EXPECT_TRUE(IsSkipRequested());
  SkipFlags &= ~kSkipFlagActive;
  SetGlobalValue(25, 0);
  EXPECT_TRUE(IsSkipRequested());
  // Through sub-command 241: phase 0x100 ends at once.
  RegisterFile[350] = Word(0x100, 3);
  // Global value 25 is still 0 from above, and that is the request that ends the phase here at t =
  // 3 of 90.
  Evt({241, 350, 0, 0, 0, -1});
  EXPECT_EQ(RegisterFile[350], Word(0x101, 0));
}

TEST_F(EvtMapTest, BackdropGlideAndRevealRules) {
  // The values fit 255 x s² / 45², truncated: 30 gives 113 and 44 gives 243.
  const int32_t alphas[][2] = {{0, 0}, {30, 113}, {44, 243}};
  for (const auto& a : alphas) EXPECT_EQ(MapBackdropAlpha(a[0]), a[1]) << a[0];
  for (int32_t s = 0; s <= 8; ++s) {
    const MapGlidePoint g = MapGlide(100, -20, 180, 60, s);
    EXPECT_EQ(g.x, (100 * (8 - s) + 180 * s) / 8) << s;
    EXPECT_EQ(g.y, (-20 * (8 - s) + 60 * s) / 8) << s;
    EXPECT_FLOAT_EQ(g.scale, s * 0.125f) << s;
  }
  EXPECT_EQ(MapGlide(-7, 0, 0, 0, 1).x, -6);  // toward zero
  // Both weighted terms are 4 x 0x7FFFFFFF, so the sum before the division by 8 needs more than 32
  // bits.
  EXPECT_EQ(MapGlide(0x7FFFFFFF, 0, 0x7FFFFFFF, 0, 4).x, 0x7FFFFFFF);
  struct Reveal {
    uint32_t phase, t;
    int32_t delay;
    bool chosen;
    int32_t offset;
  };
  // In 0x200 the offset stays at the full 30 until the delay, then falls to 0 over fifteen steps:
  // at t = 15 five have passed, leaving 30 x 10 / 15 = 20. In 0x202 it grows by 30 x t / 8, and a
  // chosen marker stays whole.
  const Reveal reveals[] = {
      {0x200, 0, 10, false, 30},  {0x200, 9, 10, false, 30}, {0x200, 10, 10, false, 30},
      {0x200, 15, 10, false, 20}, {0x200, 24, 10, false, 2}, {0x200, 25, 10, false, 0},
      {0x202, 0, 0, false, 0},    {0x202, 4, 0, false, 15},  {0x202, 8, 0, false, 30},
      {0x202, 4, 0, true, 0},     {0x203, 0, 0, false, 30},  {0x203, 0, 0, true, 0},
      {0x100, 5, 0, false, 0},
  };
  for (const Reveal& r : reveals)
    EXPECT_EQ(MapRevealOffset(r.phase, r.t, r.delay, 30, r.chosen), r.offset) << r.phase << ' ' << r.t;
}

TEST_F(EvtMapTest, CellAnimationLoopsHoldsAndStaysInTheRow) {
  EvtCategory c{};
  // Steps count by their size, so 6 with -4 lasts four calls like 7 with 4. The cell -3 is a jump
  // from column 3 back to column 0 and uses up no call. A fresh marker shows its first cell one
  // call less than its steps, hence three 5s.
  c.rows[0][0] = {5, 4};
  c.rows[0][1] = {6, -4};
  c.rows[0][2] = {7, 4};
  c.rows[0][3] = {-3, 0};
  EvtMapMarker m{};
  std::vector<int32_t> cells;
  for (int i = 0; i < 13; ++i) cells.push_back(AnimateMarkerCell(m, c));
  EXPECT_EQ(cells, (std::vector<int32_t>{5, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 5, 5}));
  // Steps 0 hold the cell.
  EvtCategory hold{};
  hold.rows[1][0] = {9, 0};
  EvtMapMarker h{};
  h.row = 1;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AnimateMarkerCell(h, hold), 9);
  // Past the sixteenth pair without a jump back: column 0 again; a jump
  // below 0 stops at 0; a restored column outside the row starts at 0.
  EvtCategory run{};
  for (int k = 0; k < kEvtMarkerPairs; ++k) run.rows[0][k] = {k, 1};
  EvtMapMarker r{};
  // Each pair lasts one step, so the next call already leaves the last column.
  r.column = 15;
  EXPECT_EQ(AnimateMarkerCell(r, run), 0);
  // From column 1 the jump would land on -8, which stops at 0.
  run.rows[0][1] = {-9, 1};
  EXPECT_EQ(AnimateMarkerCell(r, run), 0);
  r.column = 99;
  // Made equal to the row, so that a row change cannot be what brings column 99 back into range.
  r.previousRow = 0;
  AnimateMarkerCell(r, run);
  EXPECT_GE(r.column, 0);
  EXPECT_LT(r.column, kEvtMarkerPairs);
}

TEST_F(EvtMapTest, RankingExamples) {
  RegisterFile[360] = 5, RegisterFile[361] = 9, RegisterFile[362] = 9, RegisterFile[363] = -1000000;
  Evt({248, 370, 360, 4, 0});
  // Indexes come out by falling value, equal values by lower index, and -1000000 is left out as
  // -1. With 0x20 below, index 1 drops out and the rest move up.
  EXPECT_EQ(std::vector<int32_t>(RegisterFile + 370, RegisterFile + 374), (std::vector<int32_t>{1, 2, 0, -1}));
  Evt({248, 370, 360, 4, 0x20});
  EXPECT_EQ(std::vector<int32_t>(RegisterFile + 370, RegisterFile + 374), (std::vector<int32_t>{2, 0, -1, -1}));
  RegisterFile[380] = 77;
  Evt({248, 380, 360, 0, 0});
  EXPECT_EQ(RegisterFile[380], 77);
  RegisterFile[388] = 77;
  Evt({248, 380, 360, 20, 0});
  EXPECT_EQ(RegisterFile[388], 77);  // at most eight
}

TEST_F(EvtMapTest, BuildOneMarkerAPlaceWithinTheLimits) {
  Pictures();
  Category(1, {{0, 4}});
  Category(2, {{2, 4}});
  Place(7, 100, 200, 40);
  Place(8, 300, 200, 41);
  Place(9, 500, 200, 42);
  // Three entries at place 7; the first category's event has no sprite.
  Event(1, 7, 2, 10);
  Event(2, 7, 2, 10);
  Event(3, 7, 2, 10);
  Event(4, 8, 1, 3);
  Event(5, 9, 2, 10);
  Event(6, 55, 99, 10);  // undefined place and category
  Event(7, 60, 2, 10);
  Evt({240});
  // Markers 0 to 3 are fixed and events start at 4. Seven events give four: events 2 and 3 share
  // place 7 with event 1, and event 4's limit of 3, counting its own marker, is used up before
  // event 7.
  ASSERT_EQ(EvtMapMarkerCount, 4 + 4);
  EXPECT_EQ(EvtMapMarkers[4].kind, kMarkerEvent + 0);
  EXPECT_EQ(EvtMapMarkers[4].eventIndex, 0);
  EXPECT_EQ(EvtMapMarkers[5].eventIndex, 3);
  EXPECT_EQ(EvtMapMarkers[6].eventIndex, 4);  // limit 3: two markers after it at most
  EXPECT_EQ(EvtMapMarkers[7].eventIndex, 5);
  ChrRecord* m0 = ChrAt(520);
  ASSERT_NE(m0, nullptr);
  EXPECT_EQ(m0->sourceSurface, 500);
  // Cell 2 of 8 pixels' width; the sprite of marker 4 + n is 520 + n.
  EXPECT_EQ(m0->sourceX, 16);
  EXPECT_EQ(m0->x, 100);
  EXPECT_EQ(m0->priority, 40);
  EXPECT_EQ(m0->extDrawMode, 3);
  const int32_t* p = ExtDrawSlotParams(m0->extDrawSlot);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 501);
  EXPECT_EQ(p[1], 1);
  EXPECT_EQ(ChrAt(521), nullptr);  // first category: no sprite
  ASSERT_NE(ChrAt(502), nullptr);
  EXPECT_EQ(ChrAt(502)->sourceWidth, 800);
  EXPECT_EQ(ChrAt(515)->priority, 951);
  EXPECT_EQ(ChrAt(516)->priority, 950);

  // Marker limit 1 ends the building after its own marker; an undefined
  // category and place make a marker without a sprite, indexes the counts.
  Evt({16, 2});
  Event(6, 55, 99, 1);
  Event(5, 9, 2, 10);
  Evt({240});
  ASSERT_EQ(EvtMapMarkerCount, 5);
  // Undefined ones get the count itself, one past the last valid index, so an index must be
  // compared with the count before it is used on a table.
  EXPECT_EQ(EvtMapMarkers[4].categoryIndex, EvtTables.categoryCount);
  EXPECT_EQ(EvtMapMarkers[4].placeIndex, EvtTables.placeCount);
  // The first build had a sprite here. Building again removes it, so a pointer such as m0 must not
  // be kept across 240.
  EXPECT_EQ(ChrAt(520), nullptr);
  EXPECT_EQ(ChrAt(521), nullptr);
}

TEST_F(EvtMapTest, PointingHighlightHandOverAndChoice) {
  Pictures();
  Category(1, {{0, 4}});
  Category(2, {{1, 4}});
  // Red 0x30 / 16 = 3 points at place 7; green 0x40 / 0 is off (logged);
  // blue 0x50 / 8 = 10 points at place 9.
  Place(7, 100, 100, 10, {16, 3, -1, -1, -1, -1});
  Place(8, 600, 500, 20, {1, -1, 0, 0x40, -1, -1});
  Place(9, 700, 300, 30, {-1, -1, -1, -1, 8, 10});
  Place(10, 650, 100, 30, {-1, -1, 16, 14, -1, -1});
  Event(1, 7, 1, 10);  // no sprite: colour only
  Event(2, 8, 1, 10);
  Event(3, 9, 2, 10);  // a sprite over the colour
  Event(4, 10, 1, 10);
  Evt({240});
  ChrRecord* hit = ChrAt(503);
  ASSERT_NE(hit, nullptr);
  // The expected quotients fit a pixel read as one less as a whole number, with the borrow running
  // through the lower channels: 0x310000 becomes 0x30FFFF, red 0x30 / 16 = 3, and 0x00F000 becomes
  // 0x00EFFF, green 0xEF / 16 = 14.
  SetPx(503, 10, 10, 0xFF310000u);  // read back as red 0x30 with the default key
  SetPx(503, 20, 10, 0xFF004000u);
  SetPx(503, 30, 10, 0xFF000051u);
  SetPx(503, 40, 10, 0xFF00F000u);  // green 0xEF: place 10's rule
  // The control word is set anew for each call: 0 only points, 0x100 also lets a released button
  // choose, and bits 24-31 stop the pointing.
  auto point = [&](int32_t x, int32_t y, int32_t control) {
    Mouse(x, y);
    RegisterFile[351] = control;
    Evt({242, 351, 352, 353, 354, 355, 356});
  };
  // The animation row of each event marker: 1 while it is pointed at, otherwise 0.
  auto rows = [] {
    std::vector<int32_t> v;
    for (int i = 4; i < EvtMapMarkerCount; ++i) v.push_back(EvtMapMarkers[i].row);
    return v;
  };
  point(40, 10, 0);
  EXPECT_EQ(rows(), (std::vector<int32_t>{0, 0, 0, 1}));
  point(10, 10, 0);  // red before green: place 10's green 0xFF / 16 is 15
  EXPECT_EQ(rows(), (std::vector<int32_t>{1, 0, 0, 0}));
  EXPECT_EQ(EvtMapMarkers[2].state, 0x100);
  EXPECT_EQ(EvtMapMarkers[2].placeIndex, 0);
  EXPECT_EQ(RegisterFile[352], -1);
  point(20, 10, 0);  // divisor 0: no rule
  EXPECT_EQ(rows(), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(EvtMapMarkers[2].placeIndex, -1);
  // Marker 2 is the arriving highlight and marker 3 the leaving one, which takes over its place
  // and step. Only 241 moves the glide and none has run, so the step is still 0.
  EXPECT_EQ(EvtMapMarkers[3].state, 0x300);
  EXPECT_EQ(EvtMapMarkers[3].placeIndex, 0);
  EXPECT_EQ(EvtMapMarkers[3].step, 0);  // it had not glided yet
  EXPECT_EQ(EvtMapMarkers[3].placeIndex, 0);
  point(30, 10, 0);
  EXPECT_EQ(rows(), (std::vector<int32_t>{0, 0, 1, 0}));
  // The sprite of marker 6 (8 x 8, anchor 4, 8, at 700, 300) wins over a colour.
  SetPx(503, 700, 296, 0xFF310000u);
  point(700, 296, 0);
  EXPECT_EQ(rows(), (std::vector<int32_t>{0, 0, 1, 0}));
  // Bits 24-31 set: nothing pointed, the highlight leaves.
  point(700, 296, 0x1000000);
  EXPECT_EQ(rows(), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(EvtMapMarkers[2].placeIndex, -1);
  EXPECT_EQ(RegisterFile[351], 0x1000000);
  // The choice: W = 0x100 and the decide button released.
  LogicalButtons[kButtonsReleased] = 0x10;
  // The release stays set, so this call and the later one at (10, 10) both choose.
  point(700, 296, 0x100);
  EXPECT_EQ(RegisterFile[352], kMarkerEvent + 2);
  EXPECT_EQ(RegisterFile[353], 2);
  EXPECT_EQ(RegisterFile[354], 6);
  EXPECT_EQ(RegisterFile[355], 700);
  EXPECT_EQ(RegisterFile[356], 300);
  // A chosen marker without a sprite: no marker, x or y.
  point(10, 10, 0x100);
  EXPECT_EQ(RegisterFile[353], 0);
  EXPECT_EQ(RegisterFile[354], -1);
  EXPECT_EQ(RegisterFile[355], -1);
}

TEST_F(EvtMapTest, StepsBeforeTheMarkersAreBuiltDoNothing) {
  // A phase that would hand over the highlight, with a marker given as chosen, though 240 has not
  // run: the word must still count and the choice still come back as -1.
  RegisterFile[350] = Word(0x202, 0);
  Evt({241, 350, 0, 0, 0, 3});
  Evt({242, 351, 352, 353, 354, 355, 356});
  EXPECT_EQ(RegisterFile[350], Word(0x202, 1));
  EXPECT_EQ(RegisterFile[352], -1);
}

TEST_F(EvtMapTest, PhasesDriveTheBackdropHighlightAndReveal) {
  Pictures();
  Category(1, {{0, 4}});
  Category(2, {{1, 4}});
  Place(7, 100, 100, 10, {16, 3, -1, -1, -1, -1});
  Event(1, 7, 2, 10);
  Evt({240});
  ChrRecord* back = ChrAt(502);
  ChrRecord* marker = ChrAt(520);
  ASSERT_NE(marker, nullptr);
  RegisterFile[350] = Word(0x100, 60);
  Evt({241, 350, 0, 0, 0, -1});
  EXPECT_EQ(back->shown, 1);
  EXPECT_EQ(back->alpha, 113);
  EXPECT_EQ(back->blendMode, 1);
  EXPECT_EQ(back->priority, 999999);
  EXPECT_EQ(marker->shown, 1);
  // The step is drawn with the t it was given, 60, and counted afterwards.
  EXPECT_EQ(RegisterFile[350], Word(0x100, 61));
  RegisterFile[350] = Word(0x100, 75);  // u = 45
  Evt({241, 350, 0, 0, 0, -1});
  EXPECT_EQ(back->blendMode, 0);
  EXPECT_EQ(back->alpha, 255);
  // The rise: hidden wholly until the delay has passed.
  RegisterFile[350] = Word(0x200, 0);
  Evt({241, 350, 0, 0, 0, -1});
  const int32_t delay = MapMarkerDelay(4);
  EXPECT_EQ(delay % 5, 0);
  EXPECT_LE(delay, 25);
  EXPECT_EQ(marker->sourceHeight, 0);
  // y goes down by the 8 hidden rows while the height shrinks by as much, so the foot stays at 100
  // and the marker seems to rise from it.
  EXPECT_EQ(marker->y, 108);
  // With a delay of 20 this t is 35, past the phase's 30 steps; the marker must be whole there
  // too.
  RegisterFile[350] = Word(0x200, static_cast<uint32_t>(delay + 15));
  Evt({241, 350, 0, 0, 0, -1});
  EXPECT_EQ(marker->sourceHeight, 8);
  EXPECT_EQ(marker->y, 100);
  // The highlight glides in eight steps to the second position.
  Mouse(100, 96);  // on the marker's sprite
  RegisterFile[351] = 0;
  Evt({242, 351, -1, -1, -1, -1, -1});
  ChrRecord* h = ChrAt(515);
  // Phase 0x201 rests, yet each call still moves the highlight one eighth of the way from (100,
  // 100) to (180, 60).
  for (int i = 0; i < 8; ++i) {
    RegisterFile[350] = Word(0x201, 0);
    Evt({241, 350, 0, 0, 0, -1});
  }
  EXPECT_EQ(EvtMapMarkers[2].state, 0x200);
  EXPECT_EQ(h->x, 180);
  EXPECT_EQ(h->y, 60);
  EXPECT_EQ(h->shown, 1);
  // 0x202 at t = 0 hands the place to the leaving highlight.
  RegisterFile[350] = Word(0x202, 0);
  Evt({241, 350, 0, 0, 0, 4});
  EXPECT_EQ(EvtMapMarkers[2].placeIndex, -1);
  EXPECT_EQ(EvtMapMarkers[3].state, 0x300);
  // The call that hands over does not move the highlight. The next one takes two steps off, so it
  // leaves twice as fast as it came.
  EXPECT_EQ(EvtMapMarkers[3].step, 8);
  Evt({241, 350, 0, 0, 0, 4});
  EXPECT_EQ(EvtMapMarkers[3].step, 6);
}

}  // namespace
