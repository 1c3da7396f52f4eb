// The run handlers of the effects layer's script commands: thumbnails,
// the colour and blur filters, and the palettes.
#pragma once

struct OperandCursor;

void RunScrSnap(OperandCursor* cursor);
void RunColFilter(OperandCursor* cursor);
void RunBlurFilter(OperandCursor* cursor);

// PalFree is the shared release of every kind of data block: the rows of
// LTblFree, PDiv16Free and RstExFree run it too. The palette commands
// refuse, whole and logged, a slot outside 0-31, entries outside the
// palette and registers outside the register file; amounts are clamped to
// 0-255.
void RunPalAlloc(OperandCursor* cursor);
void RunPalLoad(OperandCursor* cursor);
void RunPalFree(OperandCursor* cursor);
void RunPalGet(OperandCursor* cursor);
void RunPalSet(OperandCursor* cursor);
void RunPalSetGroup(OperandCursor* cursor);
