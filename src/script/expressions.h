// Run handlers of the operators, "(", "[", the statement end and the
// expression functions. Every foldable one is a pure function of its
// operands: the compiler runs the same handlers to fold constants.
#pragma once
#include "script/code_word.h"

void RunStatementEnd(OperandCursor* cursor);  // ";": empties the ParameterStack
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
