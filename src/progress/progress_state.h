// The state of the page, history and save layer: one record, one reset.
// Adding a global of this layer is adding a field here.
#pragma once
#include <cstdint>

#include "progress/file_catalogue.h"
#include "progress/surf_build_log.h"

struct ProgressStateRecord {
  FileCatalogueEntry FileCatalogue[kFileCatalogueSize] = {};

  // id + 1 per place, 0 = free.
  int32_t SavedSurfaceList[kSavedListSize] = {};
  int32_t KeptSurfaceList[kSavedListSize] = {};
  int32_t SavedChrList[kSavedListSize] = {};
  int32_t KeptChrList[kSavedListSize] = {};
  SurfBuildLogRecord SurfBuildLog = {};
};
extern ProgressStateRecord Progress;

// Back to the state of a fresh process.
void ResetProgressState();
