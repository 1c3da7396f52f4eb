// The text layer's one reset: every font (and the face list) deleted, the
// font tables, the drawing state, the current window and the text settings
// back to the values of a fresh process.
#pragma once

void ResetTextState();
