// The command table: one row per command, operator, expression function and
// message-text escape. The row index is the type of a command word, so the
// order of the rows is part of the compiled image format.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/code_word.h"

// Called by the compiler when a row name is recognised at `text` (or with
// null for rows the compiler inserts itself); returns the text after the
// row name (null when called with null).
using CompileHandler = const char* (*)(int row, const char* text);

enum CommandFlags : uint32_t {
  HasOpcode = 0x1,
  OnOperatorStack = 0x100,
  NoFold = 0x10000,
  NoCode = 0x20000,
  RightAssoc = 0x1000000,
  NoArgList = 0x2000000,
};

// The compiler's parser states; a row's state mask says where its name is
// recognised.
enum ParserState : uint32_t {
  StatementStart = 0x1,
  AfterOperand = 0x100,
  ExpectOperand = 0x1000,
  TextStart = 0x10000,
  InText = 0x100000,
  EscapeAfterOperand = 0x1000000,
  EscapeExpectOperand = 0x10000000,
};

// Precedence classes below the operator levels 1..15.
enum PrecedenceClass : int32_t {
  StatementEnd = -999,
  Closer = -998,
  Opener = -997,
  Separator = -996,
};

// Fixed roles (the opcode column).
enum CommandOpcode : int32_t {
  OpcodeNone = -1,
  OpcodeMsgOut = 0,
  OpcodeBlockOpen = 1,      // "{"
  OpcodeBlockClose = 2,     // "}"
  OpcodeStatementEnd = 3,   // ";"
  OpcodeParenOpen = 4,      // "("
  OpcodeBracketOpen = 5,    // "["
  OpcodeParenClose = 6,     // ")"
  OpcodeBracketClose = 7,   // "]"
  OpcodeEscapeSep = 8,      // ";" inside escape arguments
  OpcodeComma = 9,          // ","
  OpcodeLocal = 10,         // "@@"
  OpcodeRegister = 11,      // "@"
  OpcodeIf2 = 12,
  OpcodeElse = 13,
  OpcodeEndIf = 14,
  OpcodeSwitch = 15,
  OpcodeCase = 16,
  OpcodeEndSwitch = 17,
  OpcodeContinue = 18,
  OpcodeBreak = 19,
  OpcodeIPageStart = 20,
};
inline constexpr int kCommandOpcodeCount = 21;

// Row indexes other modules refer to by name.
enum CommandRowIndex : int {
  RowMsgOut = 0,
  RowBlockOpen = 1,
  RowBlockClose = 2,
  RowStatementEnd = 3,
  RowParenOpen = 4,
  RowBracketOpen = 5,
  RowParenClose = 6,
  RowBracketClose = 7,
  RowEscapeSep = 8,
  RowComma = 9,
  RowUnaryPlus = 10,
  RowBitNot = 11,
  RowLogicalNot = 12,
  RowNegate = 13,
  RowLocal = 14,
  RowRegister = 15,
  RowMultiply = 16,
  RowDivide = 17,
  RowRemainder = 18,
  RowAdd = 19,
  RowSubtract = 20,
  RowShiftLeft = 21,
  RowShiftRight = 22,
  RowLessEqual = 23,
  RowLess = 24,
  RowGreaterEqual = 25,
  RowGreater = 26,
  RowEqual = 27,
  RowNotEqual = 28,
  RowBitAnd = 29,
  RowBitXor = 30,
  RowBitOr = 31,
  RowLogicalAnd = 32,
  RowLogicalOr = 33,
  RowAssign = 34,
  RowFirstEscape = 52,
  RowFirstCommand = 101,
  RowWait = 121,
  RowIf2 = 125,
  RowElse = 126,
  RowEndIf = 127,
  RowSwitch = 128,
  RowCase = 129,
  RowEndSwitch = 130,
  RowContinue = 131,
  RowBreak = 132,
  RowIPageStart = 358,
};

// The run handler is not here: it lives in CommandRunHandlers (the VM's),
// indexed by the same row.
struct CommandRow {
  const char* name;  // null in the end row
  CompileHandler compile;
  uint32_t flags;
  int32_t opcode;
  uint32_t stateMask;
  int32_t precedence;
  int32_t leftCount;
  int32_t minOperands;
  int32_t maxOperands;  // 999: open (the compiler still refuses more than 127)
  int32_t resultCount;
};

// kCommandRowCount rows and the end row.
extern const CommandRow CommandTable[kCommandRowCount + 1];

inline constexpr int kMaxOperands = 127;  // an operand count is a signed byte

// Length of the token at text / of the identifier at text.
int MeasureToken(const char* text);
int MeasureIdentifier(const char* text);

// Row of the token at text in the given parser state(s): an exact match of
// the whole token wins, otherwise the longest row name that begins it.
// 1 found (row stored), 0 not found.
int LookupCommand(int* rowOut, uint32_t stateMask, const char* text);

// Row index of a command opcode; -1 when out of range.
int RowOfOpcode(int opcode);

// 0..4013, bytes taken as signed 8-bit numbers.
int HashName(const char* name, int length);
// HashName of the name with ASCII letters lower-cased, so that names that
// compare equal regardless of case land in the same bucket.
int HashNameFolded(const char* name, int length);

int CommandTableSignature(const CommandRow* table, int count);
// (signature << 16) + row count, 0x07F20198 for this table.
uint32_t CommandTableVersionWord();

// A chained hash of names (labels, macros). Names are not copied: entries
// point into text that must outlive the hash.
struct NameHashEntry {
  int32_t link;  // index of the next entry of the bucket, -1 = end
  const char* name;
  int32_t length;
  int32_t value;
};

struct NameHash {
  std::vector<NameHashEntry> entries;  // capacity fixed at creation
  std::vector<int32_t> buckets;        // head entry index, -1 = empty
  int32_t capacity = 0;
  int32_t count = 0;
};

// 1, or 0 (the hash is then empty); frees what the hash held before.
int InitNameHash(NameHash* hash, int capacity, int bucketCount);
// 1, or 0 when the hash is absent or full. A later equal name hides an
// earlier one.
int InsertNameHash(NameHash* hash, const char* name, int32_t value);
void FreeNameHash(NameHash* hash);
// The entry for the identifier at name (measured with MeasureIdentifier,
// compared without regard to ASCII case), or null.
const NameHashEntry* LookupNameHash(const NameHash* hash, const char* name);

// ASCII-only case-insensitive comparison of n bytes.
bool EqualNoCase(const char* a, const char* b, size_t n);
