// Stand-in for the application information in the fuzz targets of the
// data-file layer, which asks it only for the caption of the open-error box
// (never shown there): linking the real store would pull in the script
// engine.
#include "shell/app_info.h"

AppInfoEntry* FindAppInfo(int32_t) { return nullptr; }
