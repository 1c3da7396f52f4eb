// Run handlers of the surface and cell commands: testing for data files,
// making, loading, composing, filling, copying and erasing surfaces,
// building cell tables, and steering the picture loader and the picture
// cache (SPrintf, which prints text into a surface, is the text layer's:
// text/text_render.h). Also the SurfNameTable of the pictures each script
// surface holds, which the page layer reads and rewrites.
//
// Commands that create, load or destroy surfaces take the script surfaces
// 0 to 999 only: the device's own surfaces are never replaced by a script.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/surface.h"

struct OperandCursor;

// One entry per script surface: eight names of at most 15 bytes. Field 0
// holds the file-name part of the picture LoadPic loaded; a composition's
// picture goes into field k, k + 1 being the surface's page-state record
// count afterwards (field 0 when the surface is not saved).
inline constexpr int kSurfNameFields = 8;
inline constexpr int kSurfNameFieldSize = 16;
struct SurfNameEntry {
  char field[kSurfNameFields][kSurfNameFieldSize];
};
static_assert(sizeof(SurfNameEntry) == 128, "a SurfNameTable entry is 128 bytes");

// The one cell-table builder, filled between CellTSet and its last CellI.
inline constexpr int32_t kCellBuilderMax = 65536;  // cells; more are dropped
struct CellBuilderRecord {
  int32_t target = 0;
  std::vector<CellRect> cells;
};

// Checked: null for an id outside 0 to 999.
SurfNameEntry* GetSurfNameEntry(int64_t id);
// The entry as the picture commands leave it, for a rebuild that replays
// them: a load's file-name part in field 0; a composition's in the field of
// the step just recorded (field 0 for a surface not saved); the whole entry
// cleared (a made or filtered surface).
void StoreSurfLoadName(int32_t id, const char* name);
void StoreSurfComposedName(int32_t id, const char* name);
void ClearSurfNameEntry(int32_t id);

void RunFileExist(OperandCursor* cursor);
void RunSInit(OperandCursor* cursor);
void RunSChk(OperandCursor* cursor);
void RunSMake(OperandCursor* cursor);
void RunLoadPic(OperandCursor* cursor);
void RunSAsyncCtrl(OperandCursor* cursor);
void RunSSize(OperandCursor* cursor);
void RunLoadPicAdd(OperandCursor* cursor);
void RunLoadPicAddA(OperandCursor* cursor);
void RunSMode(OperandCursor* cursor);
void RunSErase(OperandCursor* cursor);
void RunSFillR(OperandCursor* cursor);
void RunSCopy(OperandCursor* cursor);
void RunSCopyR(OperandCursor* cursor);
void RunSCopyRL(OperandCursor* cursor);
void RunCellTSet(OperandCursor* cursor);
void RunCellTReset(OperandCursor* cursor);
void RunCellI(OperandCursor* cursor);
void RunSCashCtrl(OperandCursor* cursor);
