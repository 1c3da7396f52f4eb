// The data layer's state: the mount table (resources/archive.h) and the
// scrambler's words (resources/scrambler.h). The host folder listings are a
// cache of the disk, checked against it before use, so they are no state to
// reset; the probe observer is a test seam and stays.
#pragma once

// Unmounts every archive, puts the scrambler back to its values at program
// start and the save root back to the program folder: the data layer of a
// fresh process.
void ResetResources();
