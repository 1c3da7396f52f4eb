// Restoring a state image: the check of the whole image and a pre-flight of
// the scripts its restore loads, both before anything is changed, then the
// restore of every owner's block in the image's order. Loads from slot
// files and the memory-save ring (progress/pending_load.h), and the save
// menus' queries, take the same check, so a menu offers no save a load
// refuses.
#pragma once
#include <cstdint>

#include "progress/state_image.h"

// 1 when the image can be restored: every block passes its owner's check
// and the image's own fields their ranges, and every script the restore
// loads (the saved Chrs' and the page's) loads with every code offset
// inside its code. 0 otherwise, with a DebugLog line naming the fault.
// Changes nothing but which scripts are loaded.
int ValidateStateImage(const uint8_t* image);

// Checks the image (as above), then puts the game back into its state and
// points the main context at the saved page's IPageStart. 1 restored; 0
// refused, nothing changed.
int ApplyStateImage(const uint8_t* image);

// The slot's file read (ReadSlotSaveFile) with an image that passes the
// check: 1 with the payload in fileOut, else 0.
int ReadLoadableSlotFile(int32_t slot, uint8_t* fileOut);
// The ring entry the memory save n steps back is, when its image passes
// the check; else -1.
int LoadableMemorySaveBack(int32_t stepsBack);
