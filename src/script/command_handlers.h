// The run-handler column of the command table, one entry per row. It lives
// apart from the rest of the table so that each subsystem wires its own rows.
#pragma once
#include "script/code_word.h"

// Null for ")", "]", "," and the ";" of escape arguments, which never reach code.
extern RunHandler CommandRunHandlers[kCommandRowCount];

// Stands in for a handler whose subsystem is not built yet: logs its row
// once per row and does nothing.
void PlaceholderHandler(OperandCursor* cursor);
// Forgets which rows have logged (tests).
void ResetPlaceholderLog();

// The handler of commands that are accepted and do nothing.
void EmptyRunHandler(OperandCursor* cursor);
