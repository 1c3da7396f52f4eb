// The run handlers of the effects layer's script commands: thumbnails,
// the colour and blur filters, and the palettes.
#pragma once

struct OperandCursor;

void RunScrSnap(OperandCursor* cursor);
void RunColFilter(OperandCursor* cursor);
void RunBlurFilter(OperandCursor* cursor);
