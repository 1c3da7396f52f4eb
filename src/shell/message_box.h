// The modal message box of the engine, with the main window as owner.
#pragma once
#include <cstdint>

#include "platform/dialogs.h"

int ShowMessageBox(void* owner, const char* text, const char* caption, uint32_t style);

// The built-in application title: the caption of script and system boxes,
// whatever a script later sets as the window's caption.
const char* BuiltInAppTitle();
