/*
 * Holds the layer's one record; FileCatalogueTable aliases an array inside it.
 */
#include "progress/progress_state.h"

#include "base/reset.h"

ProgressStateRecord Progress;
FileCatalogueEntry (&FileCatalogueTable)[kFileCatalogueSize] = Progress.FileCatalogue;

void ResetProgressState() { ResetRecord(Progress); }
