/*
 * Evaluates the operators and functions of script expressions. A handler takes its operands from
 * the cursor, left one first, and pushes one integer, which a later word of the postfix code can
 * take as its own operand. The two reference handlers push a register or local reference instead
 * of a value; RunAssign reads that reference raw to learn where to store. The statement end pushes
 * nothing and empties the stack for the next statement.
 */
#include "script/expressions.h"

#include <cmath>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/input_state.h"
#include "script/operands.h"
#include "script/random.h"
#include "script/registers.h"
#include "script/vm.h"

namespace {

// What the expression functions read of the input layer.
inline int32_t MouseClientX() { return MousePosition.x; }
inline int32_t MouseClientY() { return MousePosition.y; }
// The state byte of the button's input slot: 0x80 while held.
inline int32_t MouseButtonState(int button) { return InputState.current[kSlotMouseFirst + button]; }
inline int32_t HeldButtonMask() { return static_cast<int32_t>(LogicalButtons[kButtonsHeld]); }

// Both outputs start at 0, so an operand the fetch leaves unwritten counts as 0. The first fetched
// is the left side: for 7 - 2, a is 7 and b is 2.
inline void Binary(OperandCursor* c, int32_t* a, int32_t* b) {
  *a = 0;
  *b = 0;
  GetNumberParam(c, a);
  GetNumberParam(c, b);
}

inline int32_t Unary(OperandCursor* c) {
  int32_t a = 0;
  GetNumberParam(c, &a);
  return a;
}

// For operators that need a lambda, such as those that log; the overload below takes an operator
// struct with a static Of.
template <class F>
inline void BinaryOp(OperandCursor* c, F f) {
  int32_t a, b;
  Binary(c, &a, &b);
  PushIntResult(c, f(a, b));
}

template <class Op>
inline void BinaryOp(OperandCursor* c) {
  int32_t a, b;
  Binary(c, &a, &b);
  PushIntResult(c, Op::Of(a, b));
}

}  // namespace

void RunStatementEnd(OperandCursor*) { OperandStack->count = 0; }

// The operand goes through a number fetch, so a register reference comes out as its plain value
// and is no longer a target for "=".
void RunPassThrough(OperandCursor* c) { PushIntResult(c, Unary(c)); }
void RunBitNot(OperandCursor* c) { PushIntResult(c, ~Unary(c)); }
void RunLogicalNot(OperandCursor* c) { PushIntResult(c, Unary(c) == 0 ? 1 : 0); }
void RunNegate(OperandCursor* c) { PushIntResult(c, WrapNeg(Unary(c))); }
// Pushes a reference, not the content of the register: the number operand is the register index,
// and the reading or writing is left to the handler that takes the reference.
void RunRegisterRef(OperandCursor* c) { PushRegisterRef(c, Unary(c)); }
void RunLocalRef(OperandCursor* c) { PushLocalRef(c, Unary(c)); }

void RunMultiply(OperandCursor* c) { BinaryOp<MultiplyOp>(c); }

// The ok flag only decides whether a line is logged; the result is pushed and the script goes on
// either way.
void RunDivide(OperandCursor* c) {
  BinaryOp(c, [](int32_t a, int32_t b) {
    bool ok;
    int32_t r = DefinedDiv(a, b, &ok);
    if (!ok) DebugLog(0, kLogScript, "Division by zero (%d / 0) gives 0.\n", a);
    return r;
  });
}

void RunRemainder(OperandCursor* c) {
  BinaryOp(c, [](int32_t a, int32_t b) {
    bool ok;
    int32_t r = DefinedRem(a, b, &ok);
    if (!ok) DebugLog(0, kLogScript, "Remainder by zero (%d %% 0) gives 0.\n", a);
    return r;
  });
}

void RunAdd(OperandCursor* c) { BinaryOp<AddOp>(c); }
void RunSubtract(OperandCursor* c) { BinaryOp<SubtractOp>(c); }
void RunShiftLeft(OperandCursor* c) { BinaryOp<ShiftLeftOp>(c); }
void RunShiftRight(OperandCursor* c) { BinaryOp<ShiftRightOp>(c); }
void RunLessEqual(OperandCursor* c) { BinaryOp<LessEqualOp>(c); }
void RunLess(OperandCursor* c) { BinaryOp<LessOp>(c); }
void RunGreaterEqual(OperandCursor* c) { BinaryOp<GreaterEqualOp>(c); }
void RunGreater(OperandCursor* c) { BinaryOp<GreaterOp>(c); }
void RunEqual(OperandCursor* c) { BinaryOp<EqualOp>(c); }
void RunNotEqual(OperandCursor* c) { BinaryOp<NotEqualOp>(c); }
void RunBitAnd(OperandCursor* c) { BinaryOp<BitAndOp>(c); }
void RunBitXor(OperandCursor* c) { BinaryOp<BitXorOp>(c); }
void RunBitOr(OperandCursor* c) { BinaryOp<BitOrOp>(c); }
void RunLogicalAnd(OperandCursor* c) { BinaryOp<LogicalAndOp>(c); }
void RunLogicalOr(OperandCursor* c) { BinaryOp<LogicalOrOp>(c); }

// Float targets receive the bit pattern of the converted value: b = 1 is stored as 0x3F800000.
// Floats hold 24 significant bits, so 16777217 is stored as 16777216. Locals are those of the
// running context.
void StoreAssignment(const CodeWord& target, int32_t b) {
  float f = static_cast<float>(b);
  int32_t fbits;
  std::memcpy(&fbits, &f, sizeof fbits);
  switch (target.type) {
    case ParamRegister: SetRegister(target.value, b); break;
    case ParamRegisterFloat: SetRegister(target.value, fbits); break;
    case ParamLocal: SetLocal(VmState.contextId, target.value, b); break;
    case ParamLocalFloat: SetLocal(VmState.contextId, target.value, fbits); break;
    default: break;  // a constant target stores nothing
  }
}

// The target must be fetched raw, since a number fetch would give its content instead of its
// identity. The integer b is pushed even for a float target, so an assignment can itself be the
// right side of another one.
void RunAssign(OperandCursor* c) {
  CodeWord target{0, 0, ParamInt, 0};
  int32_t b = 0;
  GetRawParam(c, &target);
  GetNumberParam(c, &b);
  StoreAssignment(target, b);
  PushIntResult(c, b);
}

void RunMouseX(OperandCursor* c) { PushIntResult(c, MouseClientX()); }
void RunMouseY(OperandCursor* c) { PushIntResult(c, MouseClientY()); }
void RunMouseBL(OperandCursor* c) { PushIntResult(c, MouseButtonState(0)); }
void RunMouseBR(OperandCursor* c) { PushIntResult(c, MouseButtonState(1)); }
// The operand is passed on as unsigned: -1 arrives as 0xFFFFFFFF.
void RunRandom(OperandCursor* c) {
  PushIntResult(c, static_cast<int32_t>(RandomA(static_cast<uint32_t>(Unary(c)))));
}
void RunRandom2(OperandCursor* c) {
  PushIntResult(c, static_cast<int32_t>(RandomMt(static_cast<uint32_t>(Unary(c)))));
}

// The right and lower edges are outside: with x = 10 and w = 5 the columns 10 to 14 count. A zero
// or negative size matches nothing. The sums are made in 64 bits so that x + w cannot overflow.
void RunAinBox(OperandCursor* c) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  GetNumberParam(c, &x);
  GetNumberParam(c, &y);
  GetNumberParam(c, &w);
  GetNumberParam(c, &h);
  int64_t mx = MouseClientX(), my = MouseClientY();
  bool in = x <= mx && mx < int64_t(x) + w && y <= my && my < int64_t(y) + h;
  PushIntResult(c, in ? 1 : 0);
}

void RunFileFlag(OperandCursor* c) { PushIntResult(c, 0); }
void RunPadAll(OperandCursor* c) { PushIntResult(c, HeldButtonMask()); }
// Clears in a the bits set in b: 7 and 2 give 5.
void RunBitMask(OperandCursor* c) { BinaryOp(c, [](int32_t a, int32_t b) { return a & ~b; }); }

// The product wraps in 32 bits before the division, so a large r can change sign: a sine value of
// 65536 times 32768 ends as -32768. The division rounds toward zero, which a right shift would not
// do for negative products.
void RunSinMul(OperandCursor* c) {
  BinaryOp(c, [](int32_t angle, int32_t r) { return WrapMul(FixedSin(angle), r) / 65536; });
}
void RunCosMul(OperandCursor* c) {
  BinaryOp(c, [](int32_t angle, int32_t r) { return WrapMul(FixedCos(angle), r) / 65536; });
}

// Operands come as x, then y. A half turn is 32768 units, so x = 0, y = 1 gives about 16384; the
// factor is slightly below 1/pi, which puts the value just under that before FloatToInt32.
// Negative y gives negative angles.
void RunAng(OperandCursor* c) {
  BinaryOp(c, [](int32_t x, int32_t y) {
    return FloatToInt32(std::atan2(static_cast<double>(y), static_cast<double>(x)) * 32768.0 *
                        0.31830987732601135);
  });
}

// The squares are made in double because they would overflow 32 bits from about 46341 on.
void RunDist(OperandCursor* c) {
  BinaryOp(c, [](int32_t x, int32_t y) {
    double dx = x, dy = y;
    return FloatToInt32(std::sqrt(dx * dx + dy * dy));
  });
}

// A negative operand gives NaN, and the result is then whatever FloatToInt32 makes of it.
void RunSqrt(OperandCursor* c) { PushIntResult(c, FloatToInt32(std::sqrt(static_cast<double>(Unary(c))))); }

// Zeros are shifted in from the left, unlike RunShiftRight, which keeps the sign: -1 shifted by 28
// gives 15 here and -1 there. The count is taken modulo 32, so 32 shifts nothing.
void RunBitShr(OperandCursor* c) {
  BinaryOp(c, [](int32_t a, int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(a) >> (n & 31)); });
}
