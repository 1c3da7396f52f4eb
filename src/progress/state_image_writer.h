// Writing the state image from the live state of every owner.
#pragma once
#include <cstdint>

#include "progress/state_image.h"

// The three parts, each from the live state. Part 2 adds a frame to the
// main call stack of the copy; the page start takes no full image when
// StateImageFrameFits is false (the stack is full, or the running script's
// name does not fit a frame; logged).
void WriteStateImagePart1(uint8_t* image);
void WriteStateImageHistory(uint8_t* image);
bool StateImageFrameFits();
void WriteStateImagePart2(uint8_t* image);

// The thumbnail block of the current image: its 32400 bytes replaced (the
// thumbnail command's copy of buffer A).
void StoreStateImageThumbnail(const uint8_t* thumbnail);

// What the popup menus' save request and shutdown ask of the page layer:
// the save thumbnail composed from the screen into the state image (0 while
// no page has taken one, else 1).
int CaptureSaveThumbnail();
