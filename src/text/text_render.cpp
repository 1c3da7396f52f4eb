#include "text/text_render.h"

// The renderers come with the fonts; until then nothing is drawn.
int RenderPrintf(const RenderTextParams&, const char*, const CodeWord*, int) { return 0; }
