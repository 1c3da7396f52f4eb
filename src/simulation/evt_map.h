// The map screen: up to 64 markers (simulation/evt_lists.h) built from the
// events of list 2, each driving one Chr; one animation step per logic step
// along a phase a script keeps in a register; the mouse's pointing, the
// gliding highlight and the choice; and a small ranking of registers.
//
// Register numbers below 0 mean "not given": nothing is read from or
// written to them.
#pragma once
#include <cstdint>

#include "simulation/evt_lists.h"

// Surfaces and Chrs the map uses.
inline constexpr int32_t kMapMarkerSheet = 500;
inline constexpr int32_t kMapMarkerMask = 501;
inline constexpr int32_t kMapBackdrop = 502;
inline constexpr int32_t kMapHitPicture = 503;
inline constexpr int32_t kMapHighlightSurface = 510;
inline constexpr int32_t kMapLeavingSurface = 511;
inline constexpr int32_t kMapHighlightChr = 515;
inline constexpr int32_t kMapLeavingChr = 516;
inline constexpr int32_t kMapFirstEventChr = 520;
inline constexpr int32_t kMapNoPlacePicture = 999;

// "mppos%03d" into the surface (kind 0, priority 256); 1 when loaded.
int LoadMapPositionPicture(int32_t surface, int32_t number);
// A skip of the running phase: skipping active, global value 25 below 1,
// or any logical button pressed in this logic step.
bool IsSkipRequested();

// 240: frees the old markers' Chrs and builds the new markers.
void BuildMapMarkers();
// 241: one step of every marker, then the phase moves on. `chosen` is the
// index of the chosen marker, -1 for none.
void StepMapMarkers(int32_t phaseRegister, int32_t chosen);

struct MapPointRegisters {
  int32_t control, kind, event, marker, x, y;
};
// 242: pointing, the highlight and the choice.
void PointMapMarkers(const MapPointRegisters& regs);
// 248: ranks the values of `count` (at most 8) registers from src into
// registers dst on.
void RankRegisters(int32_t dst, int32_t src, int32_t count, uint32_t exclusionMask);

// The pure rules of the phases, for the steps above and for tests.
// The visibility word of a phase.
uint32_t MapVisibility(uint32_t phase);
struct MapPhaseRule {
  bool counts;      // false: a resting phase, written back as it stands
  uint32_t length;  // logic steps
  uint32_t next;
};
MapPhaseRule MapPhaseRuleOf(uint32_t phase);
// The phase register's next word (phase in bits 16-31, step in 0-15).
int32_t NextMapPhaseWord(int32_t word, bool skip);
// The backdrop's alpha in phase 0x100 at u = t - 30 (0 to 44).
int32_t MapBackdropAlpha(int32_t u);
// The rows of a marker's cell hidden in a phase at step t; h the cell's
// height, delay the rise delay of phase 0x200.
int32_t MapRevealOffset(uint32_t phase, uint32_t t, int32_t delay, int32_t height, bool chosen);
struct MapGlidePoint {
  int32_t x, y;
  float scale;
};
MapGlidePoint MapGlide(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t step);
// One step of an event marker's cell animation on its category's rows; the
// cell to show (the marker's row, column and counter move on).
int32_t AnimateMarkerCell(EvtMapMarker& marker, const struct EvtCategory& category);
// The rise delays of the event markers (not saved), for tests.
int32_t MapMarkerDelay(int index);
