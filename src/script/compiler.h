// The script compiler: Shift-JIS source text to the sections of a compiled
// image (string pool, labels, block markers, postfix code).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "script/code_word.h"

// Relocation flags of a code word.
enum : uint8_t {
  kRelocPool = 0x1,    // the value is a string-pool offset (-1 for none)
  kRelocSource = 0x8,  // the value is a byte offset into the source text
};

// Label as stored in an image: name is a pool offset, position a byte
// offset from the code start; -1 for none. link and length are 0 in files.
struct LabelEntry {
  int32_t link;
  int32_t name;
  int32_t length;
  int32_t position;
};

enum BlockKind : uint16_t {
  BlockIf2 = 0x1,
  BlockElse = 0x2,
  BlockEndIf = 0x4,
  BlockSwitch = 0x10,
  BlockCase = 0x20,
  BlockEndSwitch = 0x40,
};

struct BlockMarker {
  uint16_t depth;
  uint16_t kind;
  int32_t position;  // byte offset from the code start, -1 for none
};

// One error of a compile, as its author wants to read it: the source line
// (counted from 1), what is wrong, and the line's text (Shift-JIS, as read).
struct CompileError {
  int32_t line = 0;
  std::string what;
  std::string text;
};

// "NAME:LINE: WHAT [TEXT]" (Shift-JIS; the text part only when there is one).
std::string FormatCompileError(const std::string& sourceName, const CompileError& error);

// What one compile produced.
struct CompilerOutput {
  std::vector<char> pool;  // size a multiple of 8 after a compile
  std::vector<LabelEntry> labels;
  std::vector<BlockMarker> markers;
  std::vector<CodeWord> code;
  int errorCount = 0;  // error lines logged
  std::vector<CompileError> errors;  // one per error line logged, in order
  // An operand-count error (or a stack overflow) makes the code unusable:
  // such a compile must be neither written nor loaded.
  bool failed = false;
};

// Compiles the source (size bytes, need not be terminated) into the
// compiler's output. 1 when the result may be used, 0 when it failed.
// Errors go to DebugLog. The compiler works on operand and operator stacks
// of its own; the VM's ParameterStack is left as it was.
int CompileScript(int slotNumber, const char* source, size_t size);
// The output of the last CompileScript.
const CompilerOutput& CompilerResult();
// Releases the output buffers and zeroes every count and both stacks.
void ResetScriptCompiler();

// Feeds one word to the operator-precedence emitter. 1, or 0 when an
// operand-count check failed (the word is then dropped and the compile
// marked failed).
int EmitWord(CodeWord word);

// Compile handlers of the command table: the generic one and those of the
// structured commands.
const char* CompileCommand(int row, const char* text);
const char* CompileIf2(int row, const char* text);
const char* CompileElse(int row, const char* text);
const char* CompileEndIf(int row, const char* text);
const char* CompileSwitch(int row, const char* text);
const char* CompileCase(int row, const char* text);
const char* CompileEndSwitch(int row, const char* text);
const char* CompileContinue(int row, const char* text);
const char* CompileBreak(int row, const char* text);

// Source-line helpers.
enum SkipMode : unsigned {
  SkipCommas = 0x1,
  SkipSpaces = 0x2,
  SkipTabs = 0x4,
  SkipLineEnds = 0x8,
  SkipComments = 0x10,
};
const char* SkipSourceBlanks(const char* text, unsigned mode);

enum LineClass : int32_t {
  LineEndOfText = 0,
  LineHash = 0x10000,
  LineInclude = 0x10001,
  LineIncdef = 0x10002,
  LineDefine = 0x10003,
  LineLabel = 0x20000,
  LineAt = 0x30000,
  LineBrace = 0x40000,
  LineOther = 0x7FFFFFFF,
};
inline constexpr size_t kLineBufferSize = 8192;
// Reads the line at source (NUL-terminated text) into buffer without its
// leading blanks; returns the position of the next line.
const char* ReadSourceLine(const char* source, char* buffer, size_t capacity, int32_t* lineClass);
