// Stand-in for the caption store in the fuzz targets of the sound decoder,
// which stores the application title there when a stream is set up: linking
// the real store would pull in the script engine.
#include "shell/app_caption.h"

void StoreAppCaption(const char*) {}
