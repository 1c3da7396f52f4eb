// Text settings the start-up takes over from the global save.
#pragma once
#include <cstdint>

// Global value 31: the text size setting that font selection starts from.
extern int32_t TextSizeSetting;
// Despite its name, 1 when smooth (double-size, halved) text is OFF: it is
// the value the text escapes load into SmoothTextOff. Global value 32 and
// register 9 hold the opposite sense (1 = smooth text on).
extern int32_t SmoothTextSetting;
