// Text settings the start-up takes over from the global save.
#pragma once
#include <cstdint>

// Global value 31: the text size setting that font selection starts from.
extern int32_t TextSizeSetting;
// 1 when smooth (double-size, halved) text is off by the player's setting.
extern int32_t SmoothTextSetting;
