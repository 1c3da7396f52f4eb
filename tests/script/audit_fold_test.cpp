// The compiler folds constant sub-expressions by running the rows' handlers;
// the VM computes the same expressions at run time when an operand is a
// register. Both must agree on every operator and function, edge values
// included (zero divisors, INT_MIN, shift counts past 31).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

// A literal for any int32: the compiler reads no sign, so negative values are
// folded from a subtraction.
std::string Literal(int32_t v) {
  if (v >= 0) return std::to_string(v);
  if (v == INT_MIN) return "(0 - 2147483647 - 1)";
  return "(0 - " + std::to_string(-static_cast<int64_t>(v)) + ")";
}

TEST(AuditFold, FoldedAndRunTimeResultsAgree) {
  const char* binary[] = {"*", "/", "%", "+", "-", "<<", ">>", "<=", "<", ">=", ">", "==", "!=", "&", "^", "|", "&&", "||"};
  const char* functions[] = {"%BitMask(", "%SinMul(", "%CosMul(", "%Ang(", "%Dist(", "%BitSHL(", "%BitSHR("};
  const char* unary[] = {"-", "~", "!", "+"};
  const int32_t values[] = {0, 1, -1, 7, -7, 31, 32, 33, 65536, INT_MAX, INT_MIN};

  struct Case {
    std::string folded, run, label;
    int32_t a, b;
  };
  std::vector<Case> cases;
  for (int32_t a : values) {
    for (int32_t b : values) {
      const std::string la = Literal(a), lb = Literal(b);
      const std::string tag = " a=" + std::to_string(a) + " b=" + std::to_string(b);
      for (const char* op : binary) cases.push_back({la + " " + op + " " + lb, std::string("@200 ") + op + " @201", op + tag, a, b});
      for (const char* f : functions) {
        cases.push_back({std::string(f) + la + ", " + lb + ")", std::string(f) + "@200, @201)", f + tag, a, b});
      }
    }
    const std::string tag = " a=" + std::to_string(a);
    for (const char* op : unary) cases.push_back({std::string(op) + Literal(a), std::string(op) + "@200", op + tag, a, 0});
    cases.push_back({"%Sqrt(" + Literal(a) + ")", "%Sqrt(@200)", "%Sqrt(" + tag, a, 0});
  }

  // One game per chunk: the folded form into register 1000 + k, the
  // run-time form (operands in registers 200 and 201) into 3000 + k.
  constexpr size_t kChunk = 2000;
  for (size_t first = 0; first < cases.size(); first += kChunk) {
    const size_t n = std::min(kChunk, cases.size() - first);
    std::string src = ":start\n";
    for (size_t k = 0; k < n; ++k) {
      const Case& c = cases[first + k];
      src += "@200 = " + Literal(c.a) + "\n@201 = " + Literal(c.b) + "\n";
      src.append("@").append(std::to_string(1000 + k)).append(" = ").append(c.folded).append("\n");
      src.append("@").append(std::to_string(3000 + k)).append(" = ").append(c.run).append("\n");
    }
    src += ":idle\nWait 1000\nJump \"idle\"\n";
    E2eGame game;
    game.AddScript("_system.gks", src);
    const E2eResult r = game.Run(1);
    EXPECT_EQ(r.exitStatus, 0);
    ASSERT_FALSE(r.Logged("Script Compile Error")) << "the generated source must compile";
    size_t nonZero = 0;
    for (size_t k = 0; k < n; ++k) nonZero += r.Reg(static_cast<int>(3000 + k)) != 0 ? 1 : 0;
    ASSERT_GT(nonZero, n / 4) << "the script did not run";
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(r.Reg(static_cast<int>(1000 + k)), r.Reg(static_cast<int>(3000 + k))) << cases[first + k].label;
    }
  }
}

}  // namespace
