// Run handlers of the operators, "(", "[", the statement end and the
// expression functions. Every foldable one is a pure function of its
// operands: the compiler runs the same handlers to fold constants.
#pragma once
#include <cstdint>

#include "base/arith.h"
#include "script/code_word.h"

// The pure binary operators, shared by their run handlers and by the VM,
// which runs the same rows inline.
struct AddOp { static int32_t Of(int32_t a, int32_t b) { return WrapAdd(a, b); } };
struct SubtractOp { static int32_t Of(int32_t a, int32_t b) { return WrapSub(a, b); } };
struct MultiplyOp { static int32_t Of(int32_t a, int32_t b) { return WrapMul(a, b); } };
struct ShiftLeftOp {
  static int32_t Of(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); }
};
struct ShiftRightOp { static int32_t Of(int32_t a, int32_t b) { return a >> (b & 31); } };
struct LessEqualOp { static int32_t Of(int32_t a, int32_t b) { return a <= b ? 1 : 0; } };
struct LessOp { static int32_t Of(int32_t a, int32_t b) { return a < b ? 1 : 0; } };
struct GreaterEqualOp { static int32_t Of(int32_t a, int32_t b) { return a >= b ? 1 : 0; } };
struct GreaterOp { static int32_t Of(int32_t a, int32_t b) { return a > b ? 1 : 0; } };
struct EqualOp { static int32_t Of(int32_t a, int32_t b) { return a == b ? 1 : 0; } };
struct NotEqualOp { static int32_t Of(int32_t a, int32_t b) { return a != b ? 1 : 0; } };
struct BitAndOp { static int32_t Of(int32_t a, int32_t b) { return a & b; } };
struct BitXorOp { static int32_t Of(int32_t a, int32_t b) { return a ^ b; } };
struct BitOrOp { static int32_t Of(int32_t a, int32_t b) { return a | b; } };
// Both sides are always evaluated: there is no short cut.
struct LogicalAndOp { static int32_t Of(int32_t a, int32_t b) { return a != 0 && b != 0 ? 1 : 0; } };
struct LogicalOrOp { static int32_t Of(int32_t a, int32_t b) { return a != 0 || b != 0 ? 1 : 0; } };

// What "=" stores: b into the register or local that target names; any
// other kind of target stores nothing.
void StoreAssignment(const CodeWord& target, int32_t b);

void RunStatementEnd(OperandCursor* cursor);  // ";": empties the OperandStack
void RunPassThrough(OperandCursor* cursor);   // "(" and unary "+"
void RunBitNot(OperandCursor* cursor);
void RunLogicalNot(OperandCursor* cursor);
void RunNegate(OperandCursor* cursor);
void RunRegisterRef(OperandCursor* cursor);  // "@"
void RunLocalRef(OperandCursor* cursor);     // "@@"
void RunMultiply(OperandCursor* cursor);
void RunDivide(OperandCursor* cursor);
void RunRemainder(OperandCursor* cursor);
void RunAdd(OperandCursor* cursor);  // also "["
void RunSubtract(OperandCursor* cursor);
void RunShiftLeft(OperandCursor* cursor);  // also %BitSHL(
void RunShiftRight(OperandCursor* cursor);
void RunLessEqual(OperandCursor* cursor);
void RunLess(OperandCursor* cursor);
void RunGreaterEqual(OperandCursor* cursor);
void RunGreater(OperandCursor* cursor);
void RunEqual(OperandCursor* cursor);
void RunNotEqual(OperandCursor* cursor);
void RunBitAnd(OperandCursor* cursor);
void RunBitXor(OperandCursor* cursor);
void RunBitOr(OperandCursor* cursor);
void RunLogicalAnd(OperandCursor* cursor);
void RunLogicalOr(OperandCursor* cursor);
void RunAssign(OperandCursor* cursor);

void RunMouseX(OperandCursor* cursor);
void RunMouseY(OperandCursor* cursor);
void RunMouseBL(OperandCursor* cursor);
void RunMouseBR(OperandCursor* cursor);
void RunRandom(OperandCursor* cursor);
void RunRandom2(OperandCursor* cursor);
void RunAinBox(OperandCursor* cursor);
void RunFileFlag(OperandCursor* cursor);
void RunPadAll(OperandCursor* cursor);
void RunBitMask(OperandCursor* cursor);
void RunSinMul(OperandCursor* cursor);
void RunCosMul(OperandCursor* cursor);
void RunAng(OperandCursor* cursor);
void RunDist(OperandCursor* cursor);
void RunSqrt(OperandCursor* cursor);
void RunBitShr(OperandCursor* cursor);
