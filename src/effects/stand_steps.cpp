// The stand pictures' picture steps: a picture "ch%05d" loaded into the
// target's surface and placed by its row of the table "ch_pos", or composed
// onto it at the place the file catalogue gives.
#include <cstdio>
#include <cstring>

#include "base/debug_log.h"
#include "effects/anim_steps.h"
#include "effects/data_blocks.h"
#include "graphics/graphics_numbers.h"
#include "graphics/picture.h"
#include "graphics/surface.h"
#include "progress/file_catalogue.h"
#include "simulation/freedb_tables.h"

namespace {

constexpr uint32_t kStandPictureKind = 1;
constexpr int32_t kPicturesPerRow = 1000;  // row n / 1000 places picture n
constexpr int kPlacementColumns = 16;      // four quads {anchor x, anchor y, centre x, centre y}
constexpr char kPlacementFormat[] = "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d";
constexpr int32_t kScreenCentreX = 400, kScreenCentreY = 300;
// The catalogue entries of composed stand pictures: attribute 0 is 5 and
// attribute 2 the picture number; attributes 6 and 7 hold the place.
constexpr uint32_t kOverlayMatchMask = 0x5;
constexpr int32_t kOverlayKind = 5;

// Room for "ch" and ten digits with a sign.
struct StandName {
  char text[24];
  explicit StandName(int32_t n) { std::snprintf(text, sizeof text, "ch%05d", n); }
};

// Stand pictures load only into the scripts' surfaces, as the scripts' own
// loads do: a target's word 3 is any value a script or a save gave.
bool StandSurface(int32_t id) {
  if (id >= 0 && id < kScriptSurfaceLimit) return true;
  DebugLog(0, kLogPicture, "Stand picture: surface %d is not a script surface\n", id);
  return false;
}

void Hide(const AnimTarget& t) {
  SetTargetWord(t, kTargetShown, 0);
  SetTargetWord(t, kTargetChanged, 1);
}

// The placement row of picture row `row` in the slot, when the slot holds a
// table whose element has the sixteen columns.
const uint8_t* PlacementRow(int32_t slot, int32_t row) {
  uint32_t bytes = 0;
  const uint8_t* element = FreeDBElement(slot, &row, 1, &bytes);
  return element && bytes >= 4 * kPlacementColumns ? element : nullptr;
}

int32_t RowWord(const uint8_t* row, int k) {
  int32_t v;
  std::memcpy(&v, row + 4 * k, 4);
  return v;
}

}  // namespace

void RunStandPicture(const AnimTarget& t, const AutoDBStepRecord& step) {
  const int32_t slot = step.params[0], n = step.params[2], priority = step.params[3];
  if (n / kPicturesPerRow < 1) {
    Hide(t);
    return;
  }
  const int32_t surface = TargetWord(t, kTargetSurface);
  const StandName name(n);
  if (!StandSurface(surface) || !DXGLloadSurf(surface, name.text, kStandPictureKind, priority)) {
    Hide(t);
    return;
  }
  const SurfRecord* picture = GetSurf(surface);
  const int32_t width = picture ? picture->width : 0, height = picture ? picture->height : 0;
  SetTargetWord(t, kTargetSourceX, 0);
  SetTargetWord(t, kTargetSourceY, 0);
  SetTargetWord(t, kTargetSourceWidth, width);
  SetTargetWord(t, kTargetSourceHeight, height);
  const int32_t rowIndex = n / kPicturesPerRow;
  const uint8_t* row = nullptr;
  if (DataBlockSlotAt(slot)) {
    row = PlacementRow(slot, rowIndex);
    if (!row) {
      int32_t rows = 0;
      LoadFreeDBTable(slot, kStandPlacementTable, 0, kPlacementFormat, 1, &rows);
      row = PlacementRow(slot, rowIndex);
    }
  }
  if (row) {
    // The depth is compared with P0, the table's slot, as the step is defined.
    const int quad = (TargetWord(t, kTargetZ) < slot ? 1 : 0) + (n % 100 >= 50 ? 2 : 0);
    SetTargetWord(t, kTargetAnchorX, RowWord(row, 4 * quad));
    SetTargetWord(t, kTargetAnchorY, RowWord(row, 4 * quad + 1));
    SetTargetWord(t, kTargetCentreX, RowWord(row, 4 * quad + 2));
    SetTargetWord(t, kTargetCentreY, RowWord(row, 4 * quad + 3));
  } else {
    SetTargetWord(t, kTargetAnchorX, width / 2);
    SetTargetWord(t, kTargetAnchorY, height / 2);
    SetTargetWord(t, kTargetCentreX, kScreenCentreX);
    SetTargetWord(t, kTargetCentreY, kScreenCentreY);
  }
  SetTargetWord(t, kTargetShown, 1);
  SetTargetWord(t, kTargetChanged, 1);
}

void RunStandOverlay(const AnimTarget& t, const AutoDBStepRecord& step) {
  const int32_t n = step.params[0], priority = step.params[1];
  if (n / kPicturesPerRow < 1) return;
  int32_t values[kCatalogueAttributeCount] = {};
  values[0] = kOverlayKind;
  values[2] = n;
  int32_t x = 0, y = 0;
  const int place = FindCatalogueMatch(kOverlayMatchMask, values, 0);
  if (const FileCatalogueEntry* e = place >= 0 ? GetCatalogueEntry(place) : nullptr) {
    x = e->attributes[6];
    y = e->attributes[7];
  }
  const int32_t surface = TargetWord(t, kTargetSurface);
  const StandName name(n);
  if (StandSurface(surface)) DXGLloadSurfAdd(surface, x, y, name.text, kStandPictureKind, 0, priority);
  SetTargetWord(t, kTargetChanged, 1);
}
