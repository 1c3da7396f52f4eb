/*
 * Provides the widget menus' input state and its reset through ResetRecord.
 */
#include "menus/widget_input.h"

#include "base/reset.h"

WidgetInputState WidgetInputs;

void ResetWidgetInput() { ResetRecord(WidgetInputs); }
