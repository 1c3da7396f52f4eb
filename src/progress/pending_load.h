// What the interpreter's per-step runner asks of the page layer: the load
// that ILoad or ILoadCall left in the EventWord, run at the start of a logic
// step before any script. This is the one header of the page layer the
// interpreter includes; the load itself is progress/state_restore.h's.
#pragma once

// Clears the pending bit and loads the save that bits 0-23 of the EventWord
// name (a slot file, or with bit 23 the memory save n = bits 0-15 steps
// back from the newest). 1 applied; 0 refused or missing, with nothing
// changed.
int RunPendingLoad();
