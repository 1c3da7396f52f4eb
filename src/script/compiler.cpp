// The script compiler (being built up).
#include "script/compiler.h"

#include <cstring>

#include "script/command_table.h"

namespace {
const char* AfterName(int row, const char* text) {
  return text ? text + strlen(CommandTable[row].name) : nullptr;
}
}  // namespace

const char* CompileCommand(int row, const char* text) { return AfterName(row, text); }
const char* CompileIf2(int row, const char* text) { return AfterName(row, text); }
const char* CompileElse(int row, const char* text) { return AfterName(row, text); }
const char* CompileEndIf(int row, const char* text) { return AfterName(row, text); }
const char* CompileSwitch(int row, const char* text) { return AfterName(row, text); }
const char* CompileCase(int row, const char* text) { return AfterName(row, text); }
const char* CompileEndSwitch(int row, const char* text) { return AfterName(row, text); }
const char* CompileContinue(int row, const char* text) { return AfterName(row, text); }
const char* CompileBreak(int row, const char* text) { return AfterName(row, text); }
