#include "text/fonts.h"

int32_t TextSizeSetting = 0;
int32_t SmoothTextSetting = 0;
