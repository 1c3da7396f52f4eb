/*
 * Builds, animates and hit-tests the map screen's markers, which share the EvtMapMarkers array and
 * refer to sprites by id. BuildMapMarkers fills the array from list 2; each StepMapMarkers call
 * then updates the sprites for the phase word in a register and advances that word.
 * PointMapMarkers finds the event marker under the mouse, starts or ends the highlight's glide,
 * which the next step carries out, and reports a decision through registers. RankRegisters stands
 * apart and only orders register values.
 */
#include "simulation/evt_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/arith.h"
#include "base/input_state.h"
#include "effects/effects_view.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/picture.h"
#include "graphics/surface.h"
#include "progress/global_save.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/random.h"
#include "script/registers.h"
#include "simulation/evt_tables.h"
#include "sound/sound_commands.h"

namespace {

constexpr int32_t kMaskDrawMode = 2;
constexpr int32_t kBackdropFadeDepth = 999999;
constexpr int32_t kHighlightDepth = 951;
constexpr int32_t kLeavingDepth = 950;
constexpr int32_t kMoveSoundChannel = 31;
constexpr int32_t kDecideButton = 0x10;
constexpr int32_t kMarkerAllowance = 10;

// Ticks each event marker waits before it rises in phase 0x200, indexed like EvtMapMarkers. They
// are not part of the stored block, so restoring one leaves them as they are.
int32_t MarkerDelays[kEvtMapMarkerMax] = {};

// A negative register number means "not given", and the result is dropped.
void Put(int32_t reg, int32_t value) {
  if (reg >= 0) SetRegister(reg, value);
}

// The count is a global that other code can set, so it is clamped before a loop uses it as the
// array's bound.
int32_t MarkerCount() { return std::clamp(EvtMapMarkerCount, 0, kEvtMapMarkerMax); }

// The marker's sprite, when its id is a sprite's and the Chr exists.
ChrRecord* SpriteOf(const EvtMapMarker& m) {
  return m.chr >= 0 && m.chr < kSpriteChrCount ? ChrAt(m.chr) : nullptr;
}

// Null stands for "no place": -1 and indexes beyond the defined places both end here, so callers
// test the pointer and not the index.
const EvtPlace* PlaceAt(int32_t index) {
  return index >= 0 && index < EvtTables.placeCount ? &EvtTables.places[index] : nullptr;
}
const EvtCategory* CategoryAt(int32_t index) {
  return index >= 0 && index < EvtTables.categoryCount ? &EvtTables.categories[index] : nullptr;
}

void SetShown(ChrRecord* c, bool show) {
  const int32_t v = show ? 1 : 0;
  // The sprite is marked as changed only when its visibility really flips.
  if (c->shown == v) return;
  c->shown = v;
  c->changed = 1;
}

void SetScales(ChrRecord* c, float s) { c->scaleX = c->scaleY = s; }

// The whole surface as the source rectangle, anchored at its centre.
void FitWholeSurface(ChrRecord* c, int32_t surface) {
  const SurfRecord* s = GetSurf(surface);
  // A surface that is not there gives an empty rectangle with its anchor at 0, 0.
  const int32_t w = s ? s->width : 0, h = s ? s->height : 0;
  c->sourceX = c->sourceY = 0;
  c->sourceWidth = w;
  c->sourceHeight = h;
  c->anchorX = w / 2;
  c->anchorY = h / 2;
  c->changed = 1;
}

void PlaceOnGlide(ChrRecord* c, const EvtPlace& p, int32_t step) {
  const MapGlidePoint g = MapGlide(p.x, p.y, p.secondX, p.secondY, step);
  c->x = g.x;
  c->y = g.y;
  SetScales(c, g.scale);
  c->changed = 1;
}

// Compares through MarkerKind because an event marker's kind also carries its number in the low
// byte. Null when there is none.
EvtMapMarker* FirstOfKind(int32_t kind) {
  const int32_t n = MarkerCount();
  for (int32_t i = 0; i < n; ++i)
    if (MarkerKind(EvtMapMarkers[i].kind) == kind) return &EvtMapMarkers[i];
  return nullptr;
}

// The highlight's place passes to the leaving highlight, which shrinks from
// the step the highlight had reached. Both markers must exist.
void HandOver() {
  EvtMapMarker* h = FirstOfKind(kMarkerHighlight);
  EvtMapMarker* l = FirstOfKind(kMarkerLeaving);
  if (!h || !l) return;
  l->placeIndex = h->placeIndex;
  l->eventIndex = h->eventIndex;
  l->state = 0x300;
  // A highlight still growing hands over the step it had reached, so the shrink begins at that
  // size; one at rest begins at the full step 8.
  l->step = (h->state & 0xFF00) == 0x100 ? h->step : 8;
  // The leaving highlight has its own surface, so the highlight's surface is free to take the next
  // place's picture.
  if (const EvtPlace* p = PlaceAt(l->placeIndex)) LoadMapPositionPicture(kMapLeavingSurface, p->id);
}

void ClearHighlight(EvtMapMarker& h) {
  h.state = 0;
  h.step = 0;
  // With -1 here, pointing at the same place again counts as a new place and restarts the glide.
  h.placeIndex = -1;
}

ChrRecord* NewMarkerSprite(int32_t id, int32_t surface, uint32_t dirty, uint32_t redraw) {
  ChrRecord* c = CreateChr(id);
  if (!c) return nullptr;
  c->sourceSurface = surface;
  c->dirtyGroups = dirty;
  c->redrawGroups = redraw;
  return c;
}

// The id serves as both sprite and source surface number. If the sprite cannot be created, the
// marker remains and the step loop passes over it.
void MakeScreenMarker(int32_t index, int32_t kind, int32_t id, uint32_t dirty, uint32_t redraw) {
  EvtMapMarker& m = EvtMapMarkers[index];
  m.kind = kind;
  m.chr = id;
  // The cleared array would otherwise name place 0.
  m.placeIndex = -1;
  if (ChrRecord* c = NewMarkerSprite(id, id, dirty, redraw)) {
    c->sourceWidth = 800;
    c->sourceHeight = 600;
  }
}

void MakeHighlightMarker(int32_t index, int32_t kind, int32_t id, int32_t surface, int32_t depth) {
  EvtMapMarker& m = EvtMapMarkers[index];
  m.kind = kind;
  m.chr = id;
  m.placeIndex = -1;
  // The picture must be loaded before FitWholeSurface, which reads the surface's size.
  LoadMapPositionPicture(surface, kMapNoPlacePicture);
  if (ChrRecord* c = NewMarkerSprite(id, surface, 0x12, 0x10)) {
    FitWholeSurface(c, surface);
    c->x = c->y = 0;
    c->priority = depth;
  }
}

// An event marker's sprite: its category's first cell, masked by the mask
// sheet's blue channel, at the place.
void MakeEventSprite(const EvtMapMarker& m) {
  const EvtCategory* cat = CategoryAt(m.categoryIndex);
  ChrRecord* c = NewMarkerSprite(m.chr, kMapMarkerSheet, 0x12, 0x10);
  if (!c || !cat) return;
  SetChrCell(m.chr, cat->rows[0][0].cell, kMapMarkerSheet);
  // Without a defined place the sprite keeps the position and depth it was created with.
  if (const EvtPlace* p = PlaceAt(m.placeIndex)) {
    c->x = p->x;
    c->y = p->y;
    c->priority = p->depth;
  }
  c->extDrawMode = kMaskDrawMode + 1;
  c->extDrawSlot = AllocExtDrawSlot(m.chr);
  if (int32_t* params = ExtDrawSlotParams(c->extDrawSlot)) {
    // The five parameter words are cleared because only the first two are set here.
    std::memset(params, 0, sizeof(int32_t) * 5);
    params[0] = kMapMarkerMask;
    params[1] = 1;
  }
}

void StepBackdrop(ChrRecord* c, uint32_t phase, uint32_t t, uint32_t v) {
  // The usual look is set first on each step, and phase 0x100 overrides it. Depth and blending
  // therefore return to normal on the first step after that phase.
  SetShown(c, v & 1);
  c->blendMode = kBlendCopy;
  c->alpha = 255;
  c->priority = 0;
  if (phase == 0x100) {
    // The 90 ticks of phase 0x100 split into 30 transparent, 45 of fading and 15 opaque. At t =
    // 52, u is 22 and alpha 60; at t = 74, u is 44 and alpha 243; from t = 75 the copy blend set
    // above applies.
    const int32_t u = static_cast<int32_t>(t) - 30;
    c->priority = kBackdropFadeDepth;
    if (u < 0) {
      c->blendMode = kBlendAlpha;
      c->alpha = 0;
    } else if (u < 45) {
      c->blendMode = kBlendAlpha;
      c->alpha = MapBackdropAlpha(u);
      // Position and anchor get the same numbers, so at scale 1 the picture's top left corner
      // stays at 0, 0.
      c->x = c->anchorX = 400;
      c->y = c->anchorY = 300;
      SetScales(c, 1.0f);
    } else {
      SetScales(c, 1.0f);
    }
  } else {
    SetScales(c, 1.0f);
  }
  c->changed = 1;
}

// State 0x100 is the glide to the place's second point, 0x200 the rest there; other states hide
// the sprite. The glide shows only where visibility has bit 0x4000, the rest in each visible
// phase.
void StepHighlight(EvtMapMarker& m, ChrRecord* c, uint32_t v) {
  const EvtPlace* p = PlaceAt(m.placeIndex);
  switch (m.state & 0xFF00) {
    case 0x100:
      // A highlight without a place (a restored block) rests hidden.
      if (!p) return SetShown(c, false);
      SetShown(c, v & 0x4000);
      // Step 0 occurs once per glide, set by PointMapMarkers, so the picture is loaded a single
      // time and measured right after.
      if (m.step == 0) {
        LoadMapPositionPicture(kMapHighlightSurface, p->id);
        FitWholeSurface(c, c->sourceSurface);
      }
      m.step = WrapAdd(m.step, 1);
      // Steps 1 to 7 lie on the way. Step 8 is set directly to the second point at full size, and
      // the state moves on to rest.
      if (m.step < 8) return PlaceOnGlide(c, *p, m.step);
      c->x = p->secondX;
      c->y = p->secondY;
      SetScales(c, 1.0f);
      c->changed = 1;
      m.state = 0x200;
      return;
    case 0x200: return SetShown(c, v > 0);
    default: return SetShown(c, false);
  }
}

void StepLeaving(EvtMapMarker& m, ChrRecord* c, uint32_t v) {
  if ((m.state & 0xFF00) != 0x300) return SetShown(c, false);
  SetShown(c, v & 0x4000);
  // The step drops before drawing: a start from 8 shows steps 6, 4 and 2 and hides at 0, twice as
  // fast as the highlight grew.
  m.step = WrapSub(m.step, 2);
  const EvtPlace* p = PlaceAt(m.placeIndex);
  if (m.step <= 0 || !p) {
    SetShown(c, false);
    m.state = 0;
    return;
  }
  // HandOver loads a new picture without touching the sprite, so the rectangle is taken from the
  // surface again here.
  FitWholeSurface(c, c->sourceSurface);
  PlaceOnGlide(c, *p, m.step);
}

void StepEventMarker(int32_t index, EvtMapMarker& m, ChrRecord* c, uint32_t phase, uint32_t t, uint32_t v,
                     int32_t chosen) {
  SetShown(c, v & 1);
  const EvtCategory* cat = CategoryAt(m.categoryIndex);
  if (!cat) return;
  const int32_t cell = AnimateMarkerCell(m, *cat);
  SetChrCell(m.chr, cell, -1);
  // Drawn once, on the first tick of phase 0x200, and before MapRevealOffset uses it on that same
  // tick.
  if (phase == 0x200 && t == 0) MarkerDelays[index] = static_cast<int32_t>(RandomA(6)) * 5;
  const EvtPlace* p = PlaceAt(m.placeIndex);
  if (!p) return;
  const int32_t h = c->sourceHeight;
  const int32_t o = MapRevealOffset(phase, t, MarkerDelays[index], h, chosen == index);
  // Height shrinks by the offset and the position moves down by it, so at scale 1 the bottom edge
  // stays still and the marker seems to rise from it. With h = 40 and o = 10, 30 rows are drawn 10
  // lower.
  c->sourceHeight = WrapSub(h, o);
  c->y = WrapAdd(p->y, o);
  c->changed = 1;
}

// The pointing priority of an event marker: its sprite's drawn rectangle
// under the mouse, else the hit picture's colour rules; 0 when not pointed.
int64_t PointPriority(const EvtMapMarker& m, uint32_t colour) {
  if (const ChrRecord* c = SpriteOf(m)) {
    const double mx = CursorPosition.x, my = CursorPosition.y;
    const double left = c->x - c->anchorX * static_cast<double>(c->scaleX);
    const double right = c->x + (static_cast<double>(c->sourceWidth) - c->anchorX) * c->scaleX;
    const double top = c->y - c->anchorY * static_cast<double>(c->scaleY);
    const double bottom = c->y + (static_cast<double>(c->sourceHeight) - c->anchorY) * c->scaleY;
    // The right and bottom edges are outside, so two rectangles that touch do not both match.
    // Adding 100 puts a sprite of depth 0 or more above the colour results, which are 1 to 3.
    if (left <= mx && mx < right && top <= my && my < bottom) return static_cast<int64_t>(c->priority) + 100;
  }
  const EvtPlace* p = PlaceAt(m.placeIndex);
  if (!p) return 0;
  const EvtColourRule* rules[3] = {&p->red, &p->green, &p->blue};
  for (int k = 0; k < 3; ++k) {
    const EvtColourRule& r = *rules[k];
    // A negative value switches the rule off, and the divisor test prevents a division by zero.
    if (r.value < 0 || r.divisor == 0) continue;
    const int32_t byte = static_cast<int32_t>((colour >> (16 - 8 * k)) & 0xFF);
    // A rule matches a band of bytes: divisor 10 with value 12 takes 120 to 129. Red gives 3,
    // green 2 and blue 1, so a red match outranks another place's blue one.
    if (byte / r.divisor == r.value) return 3 - k;
  }
  return 0;
}

}  // namespace

// The number is padded to three digits: 7 gives "mppos007".
int LoadMapPositionPicture(int32_t surface, int32_t number) {
  char name[24];  // "mppos" and any int32
  std::snprintf(name, sizeof name, "mppos%03d", number);
  return DXGLloadSurf(surface, name, 0, 256);
}

// One of the three conditions is enough. StepMapMarkers asks on each call, and a yes ends a
// counting phase at once, whatever its length.
bool IsSkipRequested() {
  return (SkipFlags & kSkipFlagActive) != 0 || GetGlobalValue(25) < 1 || LogicalButtons[kButtonsPressed] != 0;
}

// Bit 0 shows the backdrop and the event markers; bit 0x4000 also lets the moving highlights show.
// Phases not listed, such as 0x103 and 0x303, hide everything that is stepped.
uint32_t MapVisibility(uint32_t phase) {
  switch (phase) {
    case 0x100:
    case 0x101:
    case 0x102:
    case 0x104:
    case 0x200:
    case 0x203:
    case 0x204:
    case 0x205:
    case 0x300:
    case 0x301:
    case 0x302:
    case 0x304:
    case 0x400: return 1;
    case 0x201:
    case 0x202: return 0x4001;
    default: return 0;
  }
}

// Phases without a rule, such as 0x201 and 0x203, hold until something else writes the register. A
// length of 0 means the phase lasts a single step.
MapPhaseRule MapPhaseRuleOf(uint32_t phase) {
  switch (phase) {
    case 0: return {true, 0, 1};
    case 2:
    case 4: return {true, 0, 3};
    case 0x100: return {true, 90, 0x101};
    case 0x102:
    case 0x104: return {true, 0, 0x103};
    case 0x200: return {true, 30, 0x201};
    case 0x202: return {true, 10, 0x203};
    case 0x204:
    case 0x205: return {true, 0, 0x203};
    case 0x300: return {true, 0, 0x301};
    case 0x302:
    case 0x304: return {true, 0, 0x303};
    case 0x400: return {true, 0, 0x401};
    case 0x402:
    case 0x404: return {true, 0, 0x403};
    default: return {false, 0, phase};
  }
}

int32_t NextMapPhaseWord(int32_t word, bool skip) {
  uint32_t phase = static_cast<uint32_t>(word) >> 16, t = static_cast<uint32_t>(word) & 0xFFFF;
  const MapPhaseRule rule = MapPhaseRuleOf(phase);
  if (rule.counts) {
    // A length of 30 covers ticks 0 to 29: phase 0x200 at tick 29 becomes phase 0x201 at tick 0.
    // Without a skip, tick 28 only becomes 29.
    if (skip || t + 1 >= rule.length) {
      phase = rule.next;
      t = 0;
    } else {
      ++t;
    }
  }
  return static_cast<int32_t>(static_cast<uint32_t>((t & 0xFFFF) + (static_cast<uint64_t>(phase) << 16)));
}

// Rises with the square of u, from 0 at u = 0 to 255 at u = 45, since 2025 is 45 squared.
int32_t MapBackdropAlpha(int32_t u) { return static_cast<int32_t>(static_cast<int64_t>(u) * u * 255 / 2025); }

// The result is how many rows are cut from the marker: height hides it fully, 0 shows it whole.
int32_t MapRevealOffset(uint32_t phase, uint32_t t, int32_t delay, int32_t height, bool chosen) {
  const int64_t h = height;
  switch (phase) {
    case 0x200: {
      const int64_t u = static_cast<int64_t>(t) - delay;
      if (u < 0) return height;
      // With a delay of 10 and a height of 30, ticks up to 10 give 30, tick 15 gives 20, and from
      // tick 25 on it is 0.
      if (u < 15) return static_cast<int32_t>((15 - u) * h / 15);
      return 0;
    }
    case 0x202:
      // The chosen marker stays while the others sink within 8 ticks: height 40 at tick 4 gives
      // 20. The phases below keep that end state.
      if (chosen) return 0;
      return t < 8 ? static_cast<int32_t>(static_cast<int64_t>(t) * h / 8) : height;
    case 0x203:
    case 0x204:
    case 0x300:
    case 0x301:
    case 0x302:
    case 0x303:
    case 0x304:
    case 0x400:
    case 0x401:
    case 0x402:
    case 0x403:
    case 0x404: return chosen ? 0 : height;
    default: return 0;
  }
}

// Moves in eighths along a straight line while the scale grows from 0 to 1. From x = 100 to 180,
// step 3 gives (500 + 540) / 8 = 130 at scale 0.375. The 64-bit step widens the products so they
// cannot overflow.
MapGlidePoint MapGlide(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t step) {
  const int64_t s = step;
  return {static_cast<int32_t>((x * (8 - s) + x2 * s) / 8), static_cast<int32_t>((y * (8 - s) + y2 * s) / 8),
          static_cast<float>(s * 0.125)};
}

int32_t AnimateMarkerCell(EvtMapMarker& m, const EvtCategory& category) {
  if (m.row < 0 || m.row >= kEvtMarkerRows) m.row = 0;
  // A new row starts at its first pair with a fresh count, so pointing at a marker or leaving it
  // restarts its animation.
  if (m.row != m.previousRow) {
    m.column = 0;
    m.counter = 0;
    m.previousRow = m.row;
  }
  if (m.column < 0 || m.column >= kEvtMarkerPairs) m.column = 0;
  const EvtMarkerPair* row = category.rows[m.row];
  m.counter = WrapAdd(m.counter, 1);
  // Widened before taking the absolute value, because that of the smallest int32 does not fit in
  // 32 bits.
  const int64_t s = std::llabs(static_cast<int64_t>(row[m.column].steps));
  // Steps 0 would never leave the loop: the cell holds.
  while (s > 0 && m.counter >= s) {
    m.counter = static_cast<int32_t>(m.counter - s);
    ++m.column;
    if (m.column >= kEvtMarkerPairs) m.column = 0;  // past the last pair without a jump back
    const int64_t cell = row[m.column].cell;
    // A negative cell counts back from its own column: -2 in column 2 goes on at column 0. Jumps
    // past the start stop at column 0.
    if (cell < 0) m.column = static_cast<int32_t>(std::max<int64_t>(0, m.column + cell));
  }
  return row[m.column].cell;
}

int32_t MapMarkerDelay(int index) { return index >= 0 && index < kEvtMapMarkerMax ? MarkerDelays[index] : 0; }

void BuildMapMarkers() {
  const int32_t old = MarkerCount();
  // The old sprites must be freed before the array is cleared, since their ids are read from it.
  for (int32_t i = 0; i < old; ++i)
    if (SpriteOf(EvtMapMarkers[i])) FreeChr(EvtMapMarkers[i].chr);
  std::memset(EvtMapMarkers, 0, sizeof EvtMapMarkers);
  std::memset(MarkerDelays, 0, sizeof MarkerDelays);
  // The four screen markers take slots 0 to 3, so event markers start at slot 4.
  MakeScreenMarker(0, kMarkerBackdrop, kMapBackdrop, 0x12, 0x10);
  MakeScreenMarker(1, kMarkerHitPicture, kMapHitPicture, 0, 0);
  MakeHighlightMarker(2, kMarkerHighlight, kMapHighlightChr, kMapHighlightSurface, kHighlightDepth);
  MakeHighlightMarker(3, kMarkerLeaving, kMapLeavingChr, kMapLeavingSurface, kLeavingDepth);
  int32_t count = 4;
  int64_t allowance = kMarkerAllowance;
  const int32_t entries = std::clamp(EvtList.count[2], 0, kEvtListCapacity);
  int32_t placeIds[kEvtMapMarkerMax];
  int32_t n = 0;
  for (int32_t k = 0; k < entries && allowance > 0 && count < kEvtMapMarkerMax; ++k) {
    const int32_t index = EvtList.eventIndex[2][k];
    // An index without an event is passed over and uses up none of the allowance.
    const EvtRecord* e = EvtAt(index);
    if (!e) continue;
    if (std::find(placeIds, placeIds + n, e->placeId) != placeIds + n) continue;  // one marker a place
    EvtMapMarker& m = EvtMapMarkers[count++];
    // The number n goes into the kind's low byte and also picks the sprite id. It counts event
    // markers only, so it is 4 less than the slot.
    m.kind = kMarkerEvent + n;
    m.eventIndex = index;
    m.categoryIndex = FindEvtCategoryIndex(e->categoryId);
    m.placeIndex = FindEvtPlaceIndex(e->placeId);
    m.chr = kMapFirstEventChr + n;
    placeIds[n++] = e->placeId;
    // An event's limit caps how many markers may still follow, itself included. With limits 10, 3,
    // 10, 10 the allowance goes 9, 2, 1, 0 and the loop ends after four markers.
    allowance = std::min<int64_t>(allowance, e->markerLimit) - 1;
    // The first category's events, and those of no defined category, get
    // no sprite.
    if (m.categoryIndex > 0 && m.categoryIndex < EvtTables.categoryCount) MakeEventSprite(m);
  }
  EvtMapMarkerCount = count;
}

void StepMapMarkers(int32_t phaseRegister, int32_t chosen) {
  // The word is read once and written back at the end, so all markers of a step see the same phase
  // and tick. Without a register the phase is 0, which hides them.
  const int32_t word = phaseRegister >= 0 ? GetRegister(phaseRegister) : 0;
  const uint32_t phase = static_cast<uint32_t>(word) >> 16, t = static_cast<uint32_t>(word) & 0xFFFF;
  const uint32_t v = MapVisibility(phase);
  const int32_t n = MarkerCount();
  for (int32_t i = 0; i < n; ++i) {
    EvtMapMarker& m = EvtMapMarkers[i];
    ChrRecord* c = SpriteOf(m);
    if (!c) continue;
    switch (MarkerKind(m.kind)) {
      case kMarkerBackdrop: StepBackdrop(c, phase, t, v); break;
      case kMarkerHighlight: StepHighlight(m, c, v); break;
      case kMarkerLeaving: StepLeaving(m, c, v); break;
      case kMarkerEvent: StepEventMarker(i, m, c, phase, t, v, chosen); break;
      // The hit picture comes here: it is only read under the mouse and needs no stepping.
      default: break;
    }
  }
  // Leaving the pointing phase turns the highlight into the leaving one. This runs after the loop,
  // so the shrink starts on the next step and, at four steps at most, ends within the ten ticks of
  // phase 0x202.
  if (phase == 0x202 && t == 0) {
    EvtMapMarker* h = FirstOfKind(kMarkerHighlight);
    if (h && PlaceAt(h->placeIndex)) HandOver();
    for (int32_t i = 0; i < n; ++i)
      if (MarkerKind(EvtMapMarkers[i].kind) == kMarkerHighlight) ClearHighlight(EvtMapMarkers[i]);
  }
  Put(phaseRegister, NextMapPhaseWord(word, IsSkipRequested()));
}

void PointMapMarkers(const MapPointRegisters& regs) {
  // A missing control register gives -1, whose top byte is not 0, so nothing is pointed at. A
  // highlight still on a marker's place is then handed over below.
  const int32_t w = regs.control >= 0 ? GetRegister(regs.control) : -1;
  const int32_t n = MarkerCount();
  int32_t pointed = -1;
  if ((static_cast<uint32_t>(w) >> 24) == 0) {
    const uint32_t raw = ChrPixelAtMouse(kMapHitPicture);
    const ChrRecord* hit = ChrAt(kMapHitPicture);
    // The key is added as the hit pictures were made against it.
    const uint32_t colour = raw != 0 && hit ? raw + hit->colourKey : raw;
    int64_t best = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (MarkerKind(EvtMapMarkers[i].kind) != kMarkerEvent) continue;
      const int64_t p = PointPriority(EvtMapMarkers[i], colour);
      // Only a greater priority replaces the best, so the earlier marker wins a tie and priority 0
      // is not pointed at.
      if (p > best) best = p, pointed = i;
    }
  }
  EvtMapMarker* h = FirstOfKind(kMarkerHighlight);
  for (int32_t i = 0; i < n; ++i) {
    EvtMapMarker& m = EvtMapMarkers[i];
    if (MarkerKind(m.kind) != kMarkerEvent) continue;
    m.row = i == pointed ? 1 : 0;
    if (!h) continue;
    // A move from one place to another hands over once in either array order. If the old marker
    // comes first, it clears the highlight and the new one finds no place to hand over; if the new
    // one comes first, the old one no longer matches the highlight's place.
    if (i == pointed && m.placeIndex != h->placeIndex) {
      if (PlaceAt(h->placeIndex)) HandOver();
      // Only the state is set here; StepHighlight loads the picture and moves the sprite.
      h->state = 0x100;
      h->step = 0;
      h->eventIndex = m.eventIndex;
      h->placeIndex = m.placeIndex;
      PlayLoadedSound("SEcmove", kMoveSoundChannel, -1, -1, 100, 100);
    } else if (i != pointed && h->placeIndex >= 0 && m.placeIndex == h->placeIndex) {
      HandOver();
      ClearHighlight(*h);
    }
  }
  int32_t chosen = -1;
  // A decision needs the control word to be exactly 0x100 and the button to be released, not
  // pressed. The loop above gave row 1 to at most one event marker, so the search finds that one.
  if (w == 0x100 && (LogicalButtons[kButtonsReleased] & kDecideButton) != 0) {
    for (int32_t i = 0; i < n && chosen < 0; ++i)
      if (MarkerKind(EvtMapMarkers[i].kind) == kMarkerEvent && EvtMapMarkers[i].row == 1) chosen = i;
  }
  Put(regs.control, w);
  if (chosen < 0) {
    // Each result becomes -1, so a choice reported earlier does not linger in the registers.
    for (int32_t r : {regs.kind, regs.event, regs.marker, regs.x, regs.y}) Put(r, -1);
    return;
  }
  const EvtMapMarker& m = EvtMapMarkers[chosen];
  Put(regs.kind, m.kind);
  Put(regs.event, m.eventIndex);
  const ChrRecord* c = SpriteOf(m);
  // A marker without a sprite can still be chosen through its place's colour rules. Kind and event
  // are then reported, while marker, x and y are -1.
  Put(regs.marker, c ? chosen : -1);
  Put(regs.x, c ? c->x : -1);
  Put(regs.y, c ? c->y : -1);
}

// Writes the offsets of the source registers, not their values, with the largest value first. All
// values are read before the first write, so the two ranges may overlap.
void RankRegisters(int32_t dst, int32_t src, int32_t count, uint32_t exclusionMask) {
  if (count < 1) return;
  // Eight is as many entries as the 32-bit mask has groups of four bits.
  count = std::min(count, 8);
  int32_t values[8];
  bool excluded[8];
  for (int32_t j = 0; j < count; ++j) {
    values[j] = src >= 0 ? GetRegister(static_cast<int64_t>(src) + j) : 0;
    // Each entry owns four bits, and the second lowest excludes it: entry 2 is bit 9, mask 0x200.
    excluded[j] = ((exclusionMask >> (4 * j + 1)) & 1) != 0;
  }
  for (int32_t i = 0; i < count; ++i) {
    int32_t best = -1;
    // Ties go to the lower offset, and values of -999999 or less are not ranked. Values 5, 9, 9
    // give 1, 2, 0; with entry 1 excluded they give 2, 0, -1.
    for (int32_t j = 0; j < count; ++j)
      if (!excluded[j] && values[j] > -999999 && (best < 0 || values[j] > values[best])) best = j;
    // Marking the winner as excluded keeps it out of the later rounds. Once nothing is left, the
    // remaining destinations get -1.
    if (best >= 0) excluded[best] = true;
    if (dst >= 0) SetRegister(static_cast<int64_t>(dst) + i, best);
  }
}
