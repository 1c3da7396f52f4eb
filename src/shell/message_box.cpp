/*
 * Passes message boxes on to the platform layer and hands out the built-in title.
 */
#include "shell/message_box.h"

#include "base/build_settings.h"

int ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t style) {
  return PlatformMessageBox(text, caption, style);
}

const char* BuiltInAppTitle() { return build_settings::kAppTitle; }
