#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/script_slots.h"
#include "script/vm.h"

namespace {

// Captures DebugLog lines while alive.
struct LogCapture {
  std::vector<std::string> lines;
  DebugLogSink old;
  LogCapture() {
    old = SetDebugLogSink([this](uint32_t, const std::string& line) { lines.push_back(line); });
  }
  ~LogCapture() { SetDebugLogSink(old); }
  bool Has(const std::string& part) const {
    for (const std::string& l : lines) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

// The code as text: operands "int:7", "reg:3", "loc:2", "str:text"; commands
// "name/count" ("u+" and "u-" for the unary rows, "e;" for the escape ";").
std::string Render(const CompilerOutput& out) {
  std::string s;
  for (const CodeWord& w : out.code) {
    if (!s.empty()) s += ' ';
    switch (w.type) {
      case ParamInt:
        s += "int:" + std::to_string(w.value);
        break;
      case ParamRegister:
        s += "reg:" + std::to_string(w.value);
        break;
      case ParamLocal:
        s += "loc:" + std::to_string(w.value);
        break;
      case ParamString:
        s += "str:";
        if (w.value >= 0 && static_cast<size_t>(w.value) < out.pool.size()) s += out.pool.data() + w.value;
        break;
      default:
        if (w.type & 0x8000) {
          s += "op?" + std::to_string(w.type);
        } else {
          const char* name = w.type == RowUnaryPlus ? "u+" : w.type == RowNegate ? "u-" : w.type == RowEscapeSep ? "e;" : CommandTable[w.type].name;
          s += std::string(name) + "/" + std::to_string(w.operandCount);
        }
    }
  }
  return s;
}

std::string Compile(const std::string& source, int* result = nullptr) {
  const int r = CompileScript(-1, source.data(), source.size());
  if (result) *result = r;
  return Render(CompilerResult());
}

TEST(Compiler, GoldenTable) {
  struct Case {
    const char* source;
    const char* code;
  } cases[] = {
      // assignment and folding
      {"@3 = 2 + 5", "reg:3 int:7 =/1 ;/0"},
      {"@@2 = 3", "loc:2 int:3 =/1 ;/0"},
      {"@1 = @2 + 1", "reg:1 reg:2 int:1 +/1 =/1 ;/0"},
      {"@1 = @2 = 5", "reg:1 reg:2 int:5 =/1 =/1 ;/0"},  // "=" groups from the right
      {"@1[2] = 0", "reg:3 int:0 =/1 ;/0"},              // x[i] is x + i
      {"@1 = -@2", "reg:1 reg:2 u-/1 =/1 ;/0"},
      {"@1 = %Random(6) + 1", "reg:1 int:6 %Random(/1 int:1 +/1 =/1 ;/0"},
      {"@1 = (@2)", "reg:1 reg:2 =/1 ;/0"},  // "(" writes no word
      {"@1 = %MouseX", "reg:1 %MouseX/0 =/1 ;/0"},
      // precedence and associativity, through the folding handlers
      {"@1 = 2 + 3 * 4", "reg:1 int:14 =/1 ;/0"},
      {"@1 = (2 + 3) * 4", "reg:1 int:20 =/1 ;/0"},
      {"@1 = 10 - 3 - 2", "reg:1 int:5 =/1 ;/0"},
      {"@1 = 1 << 2 + 1", "reg:1 int:8 =/1 ;/0"},
      {"@1 = 7 & 3 == 3", "reg:1 int:1 =/1 ;/0"},
      {"@1 = 3 < 2 < 1", "reg:1 int:0 =/1 ;/0"},  // comparisons group from the right
      {"@1 = 1 || 0 && 0", "reg:1 int:1 =/1 ;/0"},
      {"@1 = -2 * 3", "reg:1 int:-6 =/1 ;/0"},
      {"@1 = !0 + ~0", "reg:1 int:0 =/1 ;/0"},
      {"@1 = -7 / 2 + -7 % 2 * 10", "reg:1 int:-13 =/1 ;/0"},
      // numbers
      {"Wait 1 -2", "int:-1 Wait/1 ;/0"},  // "-" after an operand subtracts
      {"RegSet 1 4294967295 0xFFFFFFFF", "int:1 int:-1 int:-1 RegSet/3 ;/0"},
      {"RegSet 1 010 0x1F 0X10", "int:1 int:8 int:31 int:16 RegSet/4 ;/0"},
      {"RegSet 1 08", "int:1 int:0 int:8 RegSet/3 ;/0"},  // "08" is two numbers
      {"RegSet 1 2147483648 99999999999", "int:1 int:-2147483648 int:-1 RegSet/3 ;/0"},
      {"RegSet 1 0x", "int:1 int:0 RegSet/2 ;/0"},  // then "x" is no row: logged
      // strings
      {"LoadPic 1, \"x\\ny\\\"z\\\\w\"", "int:1 str:x\ny\"z\\w LoadPic/2 ;/0"},
      {"LoadPic 1 \"open", "int:1 str:open LoadPic/2 ;/0"},
      // message blocks
      {"{0 Hello\n   World}", "int:0 {/1 str:HelloWorld MsgOut/1 }/0 ;/0"},
      {"{0 Hi \\pBye}", "int:0 {/1 str:Hi  MsgOut/1 \\p/0 str:Bye MsgOut/1 }/0 ;/0"},
      {"{1 \\ms 1,2;X\\Face(3, 4)}", "int:1 {/1 int:1 int:2 \\ms/2 str:X MsgOut/1 int:3 int:4 \\Face(/2 }/0"},
      {"{0 a\\#b\\zc}", "int:0 {/1 str:a#bzc MsgOut/1 }/0 ;/0"},  // "\" + no escape: the character
      {"{0 \\StandW()}\nWait 1", "int:0 {/1 \\StandW(/0 }/0 int:1 Wait/1 ;/0"},
      // "}" inside escape arguments closes the block: the next line is a statement again
      {"{0 \\Face(1, 2}\nWait 1", "int:0 {/1 int:1 int:2 \\Face(/2 }/0 int:1 Wait/1 ;/0"},
      // lines that compile to nothing
      {":start Wait 1", ""},
      {"#define X 1\n#incdef y", ""},
      {"// comment only\n\t  \n", ""},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(Compile(c.source), c.code) << c.source;
  }
}

TEST(Compiler, LabelsTakeTheNextStatementsPosition) {
  Compile(":first\nWait 1\n:Second extra\nWait 2\n:end");
  const CompilerOutput& out = CompilerResult();
  ASSERT_EQ(out.labels.size(), 3u);
  const char* pool = out.pool.data();
  EXPECT_STREQ(pool + out.labels[0].name, "first");
  EXPECT_EQ(out.labels[0].position, 0);
  EXPECT_STREQ(pool + out.labels[1].name, "Second");
  EXPECT_EQ(out.labels[1].position, 3 * 8);
  EXPECT_EQ(out.labels[2].position, 6 * 8);  // a label at the end of the code
  EXPECT_EQ(out.pool.size() % 8, 0u);
}

TEST(Compiler, If2ElseEndIfMarkers) {
  const std::string code = Compile("If2 @1 == 2\nWait 1\nElse\nWait 2\nEndIf\n");
  EXPECT_EQ(code,
            "int:0 reg:1 int:2 ==/1 If2/2 ;/0 int:1 Wait/1 ;/0 int:1 Else/1 ;/0 int:2 Wait/1 ;/0 int:2 EndIf/1 ;/0");
  const CompilerOutput& out = CompilerResult();
  ASSERT_EQ(out.markers.size(), 3u);
  const BlockMarker expected[] = {{1, BlockIf2, 0}, {1, BlockElse, 12 * 8}, {1, BlockEndIf, 18 * 8}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out.markers[i].depth, expected[i].depth) << i;
    EXPECT_EQ(out.markers[i].kind, expected[i].kind) << i;
    EXPECT_EQ(out.markers[i].position, expected[i].position) << i;
  }
}

TEST(Compiler, NestedBlocksCountDepth) {
  Compile("If2 1\nIf2 2\nEndIf\nEndIf\nIf2 3\nEndIf");
  const CompilerOutput& out = CompilerResult();
  ASSERT_EQ(out.markers.size(), 6u);
  const int depths[] = {1, 2, 2, 1, 1, 1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out.markers[i].depth, depths[i]) << i;
}

TEST(Compiler, EachCaseFollowsABreakWithItsMarker) {
  const std::string code = Compile("Switch @1\nCase 1\nWait 1\nCase 2\nContinue\nEndSwitch");
  EXPECT_EQ(code,
            "int:0 reg:1 Switch/2 ;/0 "
            "int:1 Break/1 ;/0 int:1 int:1 Case/2 ;/0 int:1 Wait/1 ;/0 "
            "int:2 Break/1 ;/0 int:2 int:2 Case/2 ;/0 int:3 Continue/1 ;/0 "
            "int:3 EndSwitch/1 ;/0");
  const CompilerOutput& out = CompilerResult();
  ASSERT_EQ(out.markers.size(), 4u);
  EXPECT_EQ(out.markers[0].kind, BlockSwitch);
  EXPECT_EQ(out.markers[1].kind, BlockCase);
  EXPECT_EQ(out.markers[1].position, 7 * 8);  // the Case statement, after its Break
  EXPECT_EQ(out.markers[2].kind, BlockCase);
  EXPECT_EQ(out.markers[2].position, 17 * 8);
  EXPECT_EQ(out.markers[3].kind, BlockEndSwitch);
  EXPECT_EQ(out.markers[3].position, 27 * 8);
}

TEST(Compiler, DivisionByZeroFoldsToADefinedResult) {
  LogCapture log;
  int ok = 0;
  EXPECT_EQ(Compile("@1 = 1 / 0\n@2 = 5 % 0\n@3 = 0x80000000 / -1", &ok),
            "reg:1 int:0 =/1 ;/0 reg:2 int:0 =/1 ;/0 reg:3 int:-2147483648 =/1 ;/0");
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(CompilerResult().errorCount, 0);
  EXPECT_GE(log.lines.size(), 2u);  // the handlers log the zero divisors
}

TEST(Compiler, ErrorsAreLoggedAndCompilingGoesOn) {
  struct Case {
    const char* source;
    const char* message;
    bool failed;       // an operand-count error fails the whole compile
    const char* tail;  // the code must end with this
  } cases[] = {
      {"Nothing 1\nWait 1", "Undefined command.", false, "int:1 Wait/1 ;/0"},
      {"Wait 1 $\nWait 2", "Undefined command or macro.", false, "int:2 Wait/1 ;/0"},
      {"\"text\"\nWait 3", "Invalid char.", false, "int:3 Wait/1 ;/0"},
      {"5\nWait 3", "Invalid char.", false, "int:3 Wait/1 ;/0"},
      {"#include \"x.gks\"\nWait 4", "Invalid include exist.", false, "int:4 Wait/1 ;/0"},
      {"Wait 1 2\nWait 5", "Invalid right param num.", true, "int:5 Wait/1 ;/0"},
      {"Wait\nWait 6", "Invalid right param num.", true, "int:6 Wait/1 ;/0"},
      {"@1 = (1 + \nWait 7", "Invalid right param num.", true, "int:7 Wait/1 ;/0"},
      {"{ 0 x}\nWait 8", "Invalid right param num.", true, "int:8 Wait/1 ;/0"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    int ok = -1;
    const std::string code = Compile(c.source, &ok);
    EXPECT_TRUE(log.Has(c.message)) << c.source;
    EXPECT_EQ(ok, c.failed ? 0 : 1) << c.source;
    EXPECT_EQ(CompilerResult().failed, c.failed) << c.source;
    EXPECT_GE(CompilerResult().errorCount, 1) << c.source;
    ASSERT_GE(code.size(), strlen(c.tail)) << c.source;
    EXPECT_EQ(code.substr(code.size() - strlen(c.tail)), c.tail) << c.source << " -> " << code;
  }
}

// Each error is kept with the source line it is on (blank lines, comments
// and every kind of line end counted) and the line's text.
TEST(Compiler, ErrorsCarryTheirLineAndText) {
  struct Case {
    const char* source;
    int32_t line;
    const char* text;
  } cases[] = {
      {"Nothing 1", 1, "Nothing 1"},
      {"Wait 1\n\n  // a comment\n\tWait 1 2\n", 4, "Wait 1 2"},
      {"Wait 1 // done\r\nWait 2\r\n\r\nNothing\r\n", 4, "Nothing"},
      {"Wait 1\rWait 2\rNothing\r", 3, "Nothing"},  // old Mac line ends
      {"Wait 1\n#include \"x.gks\"\n", 2, "#include \"x.gks\""},
      {"Wait 1\n@1 = (1 + \n", 2, "@1 = (1 + "},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Compile(c.source);
    ASSERT_EQ(CompilerResult().errors.size(), 1u) << c.source;
    EXPECT_EQ(CompilerResult().errors.size(), static_cast<size_t>(CompilerResult().errorCount));
    const CompileError& e = CompilerResult().errors[0];
    EXPECT_EQ(e.line, c.line) << c.source;
    EXPECT_EQ(e.text, c.text) << c.source;
  }
  // A long line shows only its start, cut on a whole character.
  Compile("Nothing \x82\xa0" + std::string(300, 'x'));
  ASSERT_EQ(CompilerResult().errors.size(), 1u);
  const CompileError& e = CompilerResult().errors[0];
  EXPECT_EQ(e.text.substr(e.text.size() - 3), "...");
  EXPECT_LT(e.text.size(), 200u);
  EXPECT_EQ(FormatCompileError("Script/a.gks", {7, "Undefined command.", "Nothing"}),
            "Script/a.gks:7: Undefined command. [Nothing]");
  EXPECT_EQ(FormatCompileError("a.gks", {1, "Param stack overflow.", ""}), "a.gks:1: Param stack overflow.");
}

TEST(Compiler, RefusesMoreThan127Operands) {
  auto regSet = [](int operands) {
    std::string s = "RegSet";
    for (int i = 0; i < operands; ++i) s.append(" ").append(std::to_string(i));
    return s;
  };
  LogCapture log;
  int ok = 0;
  Compile(regSet(127), &ok);
  EXPECT_EQ(ok, 1);
  ASSERT_FALSE(CompilerResult().code.empty());
  EXPECT_EQ(CompilerResult().code[127].operandCount, 127);
  Compile(regSet(128), &ok);
  EXPECT_EQ(ok, 0);
  EXPECT_TRUE(log.Has("Invalid right param num."));
  Compile(regSet(300), &ok);
  EXPECT_EQ(ok, 0);
}

TEST(Compiler, HostileSourcesDoNotCrash) {
  const std::string longLine = "Wait " + std::string(9000, '1');
  const std::string deep = "@1 = " + std::string(300, '(') + "1";
  const char withNul[] = "Wait 1\0Wait 2";
  const std::string sources[] = {
      longLine,
      deep,
      std::string(withNul, sizeof withNul - 1),
      "LoadPic 1 \"\x83",      // lead byte at the end of a string
      "LoadPic 1 \"abc\\",     // "\" at the end of a string
      "{0 text\x83",           // lead byte at the end of text
      "{0 text#",              // "#" at the end of text
      "{0 text\\",             // "\" at the end of text
      "{0 never closed",       // open text run at the end of the source
      "{0 \\Face(1,",          // open escape arguments at the end
      "\x83",
      ":",
      "@",
      "EndIf\nEndSwitch\nElse",  // structure closers without openers
      "{0 }",
      "}}}}",
      ")))",
      "{@((((@1!5",            // a bad window operand leaves a statement open
  };
  LogCapture log;
  for (const std::string& s : sources) {
    const int ok = CompileScript(-1, s.data(), s.size());
    const CompilerOutput& out = CompilerResult();
    if (ok) {
      // What the compiler accepts, the loader accepts: no code that ends
      // inside an instruction.
      const std::vector<uint8_t> image = BuildScriptImage(out);
      EXPECT_EQ(ValidateScriptImage(image.data(), image.size()), 1) << s;
    }
    EXPECT_EQ(out.pool.size() % 8, 0u);
    if (!out.pool.empty()) {
      EXPECT_EQ(out.pool.back(), 0);
    }
  }
  EXPECT_TRUE(log.Has("Line Buffer Overflow."));
  CompileScript(-1, withNul, sizeof withNul - 1);
  EXPECT_EQ(Render(CompilerResult()), "int:1 Wait/1 ;/0");  // the source ends at a NUL
  EXPECT_EQ(ParameterStack.count, 0);
}

TEST(Compiler, ReadSourceLineClassesAndBlanks) {
  struct Case {
    const char* source;
    int32_t cls;
    const char* line;
  } cases[] = {
      {"  // c\n\t Wait 1\r\nnext", LineOther, "Wait 1"},
      {"#Include x", LineInclude, "#Include x"},
      {"#includex", LineHash, "#includex"},
      {"#define\tA", LineDefine, "#define\tA"},
      {"#incdef", LineHash, "#incdef"},  // no white space after the word
      {":lab", LineLabel, ":lab"},
      {"@1=2", LineAt, "@1=2"},
      {"{0 x", LineBrace, "{0 x"},
      {" \r\n ", LineEndOfText, ""},
  };
  for (const Case& c : cases) {
    char buffer[64] = "junk";
    int32_t cls = -1;
    ReadSourceLine(c.source, buffer, sizeof buffer, &cls);
    EXPECT_EQ(cls, c.cls) << c.source;
    EXPECT_STREQ(buffer, c.line) << c.source;
  }
  char small[8];
  int32_t cls = 0;
  LogCapture log;
  const char* next = ReadSourceLine("abcdefghij\nk", small, sizeof small, &cls);
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_STREQ(next, "hij\nk");  // the rest is read as the next line
  EXPECT_TRUE(log.Has("Line Buffer Overflow."));
}

}  // namespace
