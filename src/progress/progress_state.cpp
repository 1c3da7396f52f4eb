#include "progress/progress_state.h"

#include "base/reset.h"

ProgressStateRecord Progress;

void ResetProgressState() { ResetRecord(Progress); }
