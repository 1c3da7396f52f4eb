// The text-entry command IMMCtrl: the input method's requests, the fields'
// definitions and texts, and the editor step (shell/text_entry.h).
#pragma once

struct OperandCursor;
void RunIMMCtrl(OperandCursor* cursor);
