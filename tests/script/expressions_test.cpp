// Operators and expression functions, run through their handlers the way the
// VM calls them.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/registers.h"
#include "script/vm.h"
#include "shell/input.h"

namespace {

// Pushes the operands, calls the row's handler with a VM-made cursor and
// returns the words the handler left on the stack.
std::vector<CodeWord> RunRow(int row, const std::vector<CodeWord>& operands) {
  // Starting from an empty stack makes the returned words exactly what the handler left, whatever
  // an earlier row put there.
  ParameterStack.count = 0;
  for (const CodeWord& w : operands) ParameterStack.words[ParameterStack.count++] = w;
  int n = static_cast<int>(operands.size());
  // The count drops below the operands but their words stay in place, where the cursor finds them.
  // For -7 and 2 the count goes from 2 back to 0, so a pushed result overwrites word 0 and the
  // returned vector holds that result alone.
  ParameterStack.count -= n;
  OperandCursor c{0, static_cast<int8_t>(n), static_cast<uint16_t>(row), 0};
  CommandRunHandlers[row](&c);
  return std::vector<CodeWord>(ParameterStack.words, ParameterStack.words + ParameterStack.count);
}

CodeWord Int(int32_t v) { return CodeWord{0, 0, ParamInt, v}; }

// For rows that yield exactly one integer. An empty result gives 0 instead of reading past the
// vector, and the size check still fails the test when the wanted value happens to be 0.
int32_t Eval(int row, std::vector<int32_t> args) {
  std::vector<CodeWord> ops;
  for (int32_t a : args) ops.push_back(Int(a));
  std::vector<CodeWord> out = RunRow(row, ops);
  EXPECT_EQ(out.size(), 1u) << "row " << row;
  EXPECT_EQ(out.empty() ? 0 : out[0].type, ParamInt);
  return out.empty() ? 0 : out[0].value;
}

// The whole name must match, including the "%" and the "(" of functions that take arguments. An
// unknown name fails the test but yields row 0, so the caller still has a valid index.
int Row(const char* name) {
  for (int i = 0; i < kCommandRowCount; ++i)
    if (std::strcmp(CommandTable[i].name, name) == 0) return i;
  ADD_FAILURE() << "no row " << name;
  return 0;
}

struct ExprCase {
  int row;
  std::vector<int32_t> args;
  int32_t want;
};

// Integer results wrap at 32 bits and division truncates toward zero, so -7 / 2 is -3 with
// remainder -1. Shift counts use their low five bits: 33 acts as 1 and 34 as 2, which makes 3
// shifted left by 34 equal 12. RowShiftRight keeps the sign, while %BitSHR( fills with zeros.
TEST(Expressions, EdgeValues) {
  // Angles count 65536 to a full turn, so 16384 is a quarter (sine 1) and 32768 a half (cosine
  // -1). Converting to an integer drops the fraction, which is why %Ang( gives 16383 for straight
  // along the second axis.
  const ExprCase cases[] = {
      {RowDivide, {-7, 2}, -3},
      {RowRemainder, {-7, 2}, -1},
      {RowDivide, {7, 0}, 0},
      {RowRemainder, {7, 0}, 0},
      {RowDivide, {INT_MIN, -1}, INT_MIN},
      {RowRemainder, {INT_MIN, -1}, 0},
      {RowMultiply, {0x10000, 0x10000}, 0},
      {RowMultiply, {INT_MAX, 2}, -2},
      {RowAdd, {INT_MAX, 1}, INT_MIN},
      {RowSubtract, {INT_MIN, 1}, INT_MAX},
      {RowShiftLeft, {1, 33}, 2},
      {RowShiftLeft, {1, 31}, INT_MIN},
      {RowShiftRight, {-8, 1}, -4},
      {RowShiftRight, {-8, 33}, -4},
      {Row("%BitSHR("), {-8, 1}, 0x7FFFFFFC},
      {Row("%BitSHL("), {3, 34}, 12},
      {RowBitNot, {0}, -1},
      {RowLogicalNot, {0}, 1},
      {RowLogicalNot, {-5}, 0},
      {RowNegate, {INT_MIN}, INT_MIN},
      {RowUnaryPlus, {-9}, -9},
      {RowLessEqual, {2, 2}, 1},
      {RowLess, {2, 2}, 0},
      {RowGreaterEqual, {-1, 0}, 0},
      {RowGreater, {0, -1}, 1},
      {RowEqual, {5, 5}, 1},
      {RowNotEqual, {5, 5}, 0},
      {RowBitAnd, {0xF0, 0x3C}, 0x30},
      {RowBitXor, {0xF0, 0x3C}, 0xCC},
      {RowBitOr, {0xF0, 0x3C}, 0xFC},
      {RowLogicalAnd, {2, 0}, 0},
      {RowLogicalAnd, {2, -1}, 1},
      {RowLogicalOr, {0, 0}, 0},
      {RowLogicalOr, {0, 7}, 1},
      {RowBracketOpen, {100, 5}, 105},
      {RowParenOpen, {42}, 42},
      {Row("%BitMask("), {0xFF, 0x0F}, 0xF0},
      {Row("%Ang("), {0, 1}, 16383},
      {Row("%Ang("), {1, 1}, 8191},
      {Row("%Ang("), {-1, 0}, 32767},
      {Row("%Ang("), {0, -1}, -16383},
      {Row("%Ang("), {0, 0}, 0},
      {Row("%Dist("), {3, 4}, 5},
      {Row("%Dist("), {INT_MIN, INT_MIN}, INT_MIN},  // out of range converts to INT_MIN
      {Row("%Sqrt("), {15}, 3},
      {Row("%Sqrt("), {-1}, INT_MIN},
      {Row("%SinMul("), {16384, 100}, 100},
      {Row("%SinMul("), {0, 100}, 0},
      {Row("%CosMul("), {32768, 100}, -100},
      {Row("%CosMul("), {0, -3}, -3},
      {Row("%FileFlag"), {}, 0},
  };
  for (const ExprCase& c : cases) {
    // The operands go into the failure text because many rows occur several times in the table.
    std::string args;
    for (int32_t a : c.args) args += std::to_string(a) + " ";
    EXPECT_EQ(Eval(c.row, c.args), c.want) << CommandTable[c.row].name << " " << args;
  }
}

TEST(Expressions, DivisionByZeroIsLogged) {
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  Eval(RowDivide, {1, 0});
  Eval(RowRemainder, {1, 0});
  // The sink refers to the local vector, and a failing ASSERT leaves the function at once, so the
  // old sink must be back before the checks.
  SetDebugLogSink(old);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("zero"), std::string::npos);
}

TEST(Expressions, AssignmentStoresByTargetKindAndYieldsValue) {
  ResetVm();
  // Locals are stored per context; a context other than the main one shows which set the
  // assignment picks.
  VmState.contextId = 12;
  struct {
    CodeWord target;
    int32_t value;
  } cases[] = {
      {{0, 0, ParamRegister, 7}, 99},
      {{0, 0, ParamRegisterFloat, 8}, 3},
      {{0, 0, ParamLocal, 5}, -4},
      {{0, 0, ParamInt, 9}, 11},  // a constant: nothing stored
  };
  for (auto& c : cases) {
    std::vector<CodeWord> out = RunRow(RowAssign, {c.target, Int(c.value)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].value, c.value);
  }
  EXPECT_EQ(RegisterFile[7], 99);
  // A float register keeps the bits of the float in its 32-bit word, so the assigned integer 3 has
  // to be read back as 3.0f by copying the bytes.
  float f;
  std::memcpy(&f, &RegisterFile[8], 4);
  EXPECT_EQ(f, 3.0f);
  EXPECT_EQ(LocalVariables[12][5], -4);
  EXPECT_EQ(LocalVariables[kMainContextId][5], 0);
  EXPECT_EQ(RegisterFile[9], 0);
}

TEST(Expressions, ReferencesAndOutOfRangeTargets) {
  ResetVm();
  // The row yields a reference, not the register's contents: the index 321 stays as the value and
  // only the type changes, which is what RowAssign needs as its target.
  std::vector<CodeWord> out = RunRow(RowRegister, {Int(321)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, ParamRegister);
  EXPECT_EQ(out[0].value, 321);
  out = RunRow(RowLocal, {Int(3)});
  EXPECT_EQ(out[0].type, ParamLocal);

  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  // Each bad target logs one line: a register index too high, a negative one, and local 64, which
  // is already past the last local.
  RunRow(RowAssign, {CodeWord{0, 0, ParamRegister, 5000}, Int(1)});
  RunRow(RowAssign, {CodeWord{0, 0, ParamRegister, -1}, Int(1)});
  RunRow(RowAssign, {CodeWord{0, 0, ParamLocal, 64}, Int(1)});
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), 3u);
}

TEST(Expressions, InputFunctions) {
  MousePosition = {30, 40, 1, 2};
  CursorPosition = {500, 500};  // the mouse functions read the polled position
  InputState.current[kSlotMouseFirst] = kSlotOn;
  InputState.current[kSlotMouseFirst + 1] = 0;
  LogicalButtons[2] = 0x11;
  EXPECT_EQ(Eval(Row("%MouseX"), {}), 30);
  EXPECT_EQ(Eval(Row("%MouseY"), {}), 40);
  EXPECT_EQ(Eval(Row("%MouseBL"), {}), 0x80);
  EXPECT_EQ(Eval(Row("%MouseBR"), {}), 0);
  EXPECT_EQ(Eval(Row("%PADALL"), {}), 0x11);
  // The box is half-open on its right and bottom edges.
  EXPECT_EQ(Eval(Row("%AINBOX("), {30, 40, 1, 1}), 1);
  // With the mouse at 30, 40 this box covers 20 to 29 and 30 to 39, so both coordinates just miss.
  // Moved by one, it covers 21 to 30 and 31 to 40 and holds the point.
  EXPECT_EQ(Eval(Row("%AINBOX("), {20, 30, 10, 10}), 0);
  EXPECT_EQ(Eval(Row("%AINBOX("), {21, 31, 10, 10}), 1);
  EXPECT_EQ(Eval(Row("%AINBOX("), {0x7FFFFFF0, 0, 0x7FFFFFFF, 100}), 0);  // no wrap
  // The input state is global, so the pressed button must not carry over into later tests.
  ResetInputState();
}

TEST(Expressions, StatementEndEmptiesTheStack) {
  // The handler is called directly because RunRow would empty the stack first. The cursor claims
  // no operands, yet all five leftover words must go.
  ParameterStack.count = 5;
  OperandCursor c{0, 0, RowStatementEnd, 0};
  CommandRunHandlers[RowStatementEnd](&c);
  EXPECT_EQ(ParameterStack.count, 0);
}

}  // namespace
