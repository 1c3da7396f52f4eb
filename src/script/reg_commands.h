// Register commands: set, copy, fill, load, format and cut the register file,
// and the value operation shared by every command that changes a value with
// an operation code.
#pragma once
#include <cstddef>
#include <cstdint>

#include "script/code_word.h"

// ValueOp codes (bits 0-7 of an operation word).
enum ValueOpCode : int32_t {
  ValueOpSet = 0,
  ValueOpOr = 1,
  ValueOpAndNot = 2,
  ValueOpAnd = 3,
  ValueOpXor = 4,
  ValueOpAdd = 16,
  ValueOpSub = 17,
  ValueOpMul = 18,
  ValueOpDiv = 19,
  ValueOpRem = 20,
  ValueOpMul2 = 34,
  ValueOpUDiv = 35,
  ValueOpSign = 128,  // RegCalc only
};

// t op u on 32-bit integers (wrapping; division by 0 and INT_MIN / -1 give
// the defined results of DefinedDiv and a DebugLog line). Codes outside the
// table leave t unchanged; 128 gives the sign of u only when allowSign.
int32_t ApplyValueOp(int32_t op, int32_t t, int32_t u, bool allowSign = false);
// The codes of the table above that change a value (128 aside): commands
// that read instead for any other code test with this.
bool IsValueOpCode(int32_t op);

// Packs text into `cells` registers from `reg`: at most cells * 4 - 1 bytes,
// cut at a whole Shift-JIS character, the rest of the cells zero-filled (so
// the last byte is a NUL). Cells are limited to the registers left; cells <= 0
// or a register outside the file writes nothing (logged).
void PackTextIntoRegisters(int64_t reg, int64_t cells, const char* text);

// RegSetNum's text: the value in the radix (2-36; another radix is taken as
// 10 with a DebugLog line), signed only for width >= 0, signed != 0 and radix
// 10; right-aligned in |width| characters (blanks for width > 0, "0" for
// width < 0, keeping the last characters when longer; |width| is limited to
// kMaxNumberWidth); full width 1 turns it into two-byte characters. Returns
// the length written into out (always terminated, cut at whole characters).
inline constexpr int kMaxNumberWidth = 255;
size_t FormatRegNumber(char* out, size_t cap, int32_t fullWidth, int32_t width, int32_t radix, int32_t isSigned,
                       int32_t value);

// The arguments of the printf-like formatter, taken in order.
class FormatArgs {
 public:
  virtual ~FormatArgs() = default;
  virtual int Count() const = 0;
  // false for an argument without that form.
  virtual bool Number(int index, int32_t* out) const = 0;
  virtual bool String(int index, char* out, size_t cap) const = 0;
};

// Our own formatter of script formats (never the C printf): conversions
// "%[-][#][0][width][.precision]" with d i u x X c s, each followed by its
// literal text up to the next "%"; "%%" prints "%". A conversion whose
// argument is missing or of the wrong kind, or with another letter, is not
// printed (nor its literal text). The output is cut at cap - 1 bytes (whole
// characters) and terminated. Returns its length.
// The text renderers read the same grammar with two differences: a width or
// a precision that starts with 0 after the flags drops its piece (the digit
// stands where the type letter belongs), and widths and precisions above a
// limit count as the limit.
struct FormatGrammar {
  int32_t countLimit;   // 0: the output's size
  bool zeroLedCountDrops;
};
size_t FormatScriptText(char* out, size_t cap, const char* format, const FormatArgs& args,
                        const FormatGrammar* grammar = nullptr);

// RegStrCut's cut of src into out with `room` bytes of text (out must hold
// room + 1); modes 0 bytes, 1 and 2 characters at byte positions, 256
// characters by index, 512 lines; any other mode gives "". Returns the length.
size_t CutScriptString(char* out, size_t room, const char* src, int32_t mode, int32_t start, int32_t len);

// Finds the file in category "Dat" and copies its bytes from `offset` into the
// registers from `reg`: byteCount > 0 copies at most that many, otherwise the
// whole rest; always at most up to the end of the register file. No NUL is
// added. A missing file logs "Data Load Error:[%s]\n" and returns 0.
int32_t ReadDatIntoRegisters(int64_t reg, int64_t byteCount, const char* file, uint32_t offset);

// RegCalc on plain cells: see RunRegCalc. Exposed for other commands' use.
void RegCalcOperation(int32_t dst, int32_t src, uint32_t operationWord);

// Run handlers.
void RunRegSet(OperandCursor* cursor);
void RunRegSetStr(OperandCursor* cursor);
void RunRegSetNum(OperandCursor* cursor);
void RunRegLoad(OperandCursor* cursor);
void RunRegPrintf(OperandCursor* cursor);
void RunRegCopy(OperandCursor* cursor);
void RunRegFill(OperandCursor* cursor);
void RunRegStrLen(OperandCursor* cursor);
void RunRegStrCut(OperandCursor* cursor);
void RunRegCalc(OperandCursor* cursor);
