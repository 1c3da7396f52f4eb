#include "progress/page_state.h"

#include "progress/progress_state.h"

int32_t CurrentPageRead() { return Progress.CurrentPageRead; }
