// The fonts the text benchmarks draw with: one set on IPAGothic, slot 0 of
// 24 x 12 (drawn at double size), font number 0.
#pragma once
#include <cstring>

#include "platform/fonts.h"
#include "text/fonts.h"

// False when IPAGothic is not installed.
inline bool BuildGothicFonts() {
  ResetFontState();
  PlatformUseTestFaces(nullptr);
  PlatformUseBoxFont(false);
  Fonts.FontSet[0].enable = 1;
  std::strcpy(Fonts.FontSet[0].candidates[0], "IPAGothic");
  Fonts.FontSizeSlot[0] = {24, 12, {400}};
  BuildFonts();
  return Fonts.FontHandleTable[0][0].doubleSize != 0;
}
