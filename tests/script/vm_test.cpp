// Operand access and the VM's status rules.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "progress/replay_words.h"
#include "progress/skip.h"
#include "base/debug_log.h"
#include "graphics/chr.h"
#include "script/chr_scripts.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/expressions.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "shell/startup.h"
#include "placeholder_rows.h"

namespace {

int32_t FloatWord(float f) {
  int32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

void PackString(int reg, const char* s) { std::memcpy(reinterpret_cast<char*>(&RegisterFile[reg]), s, strlen(s) + 1); }

// Sets up one operand as the VM would for a one-operand command.
OperandCursor OneOperand(uint16_t type, int32_t value) {
  ParameterStack.count = 0;
  ParameterStack.words[0] = CodeWord{0, 0, type, value};
  return OperandCursor{0, 1, 0, 0};
}

struct KindCase {
  uint16_t type;
  int32_t value;
  bool hasNumber;
  int32_t number;
  const char* string;  // null: no string form, the default stays
};

TEST(Operands, KindTable) {
  ResetVm();
  static const char pool[] = "\0pool text\0";
  VmState.stringPool = pool;
  VmState.stringPoolSize = sizeof pool;
  VmState.contextId = 12;
  RegisterFile[40] = 300;                   // names the string at 300
  RegisterFile[41] = FloatWord(300.9f);     // float 300.9
  RegisterFile[42] = FloatWord(-2.7f);
  LocalVariables[12][3] = 300;
  LocalVariables[12][4] = FloatWord(300.2f);
  LocalVariables[kMainContextId][3] = 999;  // another context's local
  PackString(300, "at300");
  PackString(2, "at2");

  const KindCase cases[] = {
      {ParamInt, 300, true, 300, "at300"},
      {ParamInt, 2, true, 2, "at2"},
      {ParamFloat, FloatWord(-2.7f), true, -2, ""},  // register -2 does not exist
      {ParamFloat, FloatWord(300.5f), true, 300, "at300"},
      {ParamString, 1, false, 0, "pool text"},
      {ParamRegister, 40, true, 300, "at300"},
      {ParamRegisterFloat, 41, true, 300, "at300"},
      {ParamRegisterFloat, 42, true, -2, ""},
      {ParamRegisterString, 40, false, 0, nullptr},
      {ParamLocal, 3, true, 300, "at300"},
      {ParamLocalFloat, 4, true, 300, "at300"},
      {ParamLocalString, 3, false, 0, nullptr},
  };
  for (const KindCase& k : cases) {
    SCOPED_TRACE(std::to_string(k.type) + " " + std::to_string(k.value));
    OperandCursor c = OneOperand(k.type, k.value);
    int32_t n = -77;
    GetNumberParam(&c, &n);
    EXPECT_EQ(c.nextOperand, 1);  // advances whatever the kind
    EXPECT_EQ(n, k.hasNumber ? k.number : -77);
    c = OneOperand(k.type, k.value);
    char buf[64] = "default";
    GetStringParam(&c, buf, sizeof buf);
    EXPECT_EQ(c.nextOperand, 1);
    EXPECT_STREQ(buf, k.string ? k.string : "default");
  }
}

TEST(Operands, FetchPastTheEndKeepsDefaultsAndRawCopies) {
  ResetVm();
  ParameterStack.count = 0;
  ParameterStack.words[0] = CodeWord{0, 0, ParamInt, 5};
  ParameterStack.words[1] = CodeWord{1, 2, ParamRegister, 9};
  OperandCursor c{0, 2, 0, 0};
  int32_t a = -1, b = -1;
  CodeWord raw{};
  GetNumberParam(&c, &a);
  GetRawParam(&c, &raw);
  GetNumberParam(&c, &b);  // none left
  EXPECT_EQ(a, 5);
  EXPECT_EQ(raw.type, ParamRegister);
  EXPECT_EQ(raw.value, 9);
  EXPECT_EQ(raw.operandCount, 2);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(c.nextOperand, 2);

  // A null output skips the operand.
  c = OperandCursor{0, 2, 0, 0};
  GetNumberParam(&c, nullptr);
  EXPECT_EQ(c.nextOperand, 1);
  GetRawParam(&c, &raw);
  EXPECT_EQ(raw.type, ParamRegister);
}

TEST(Operands, MissingFirstOperandsOfARerun) {
  // Three operands taken, one word present: it is the last operand.
  ResetVm();
  ParameterStack.count = 0;
  ParameterStack.words[0] = CodeWord{0, 0, ParamInt, 33};
  OperandCursor c{-2, 1, 0, 0};
  int32_t x = 1, y = 2, z = 3;
  GetNumberParam(&c, &x);
  GetNumberParam(&c, &y);
  GetNumberParam(&c, &z);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 33);
}

TEST(Operands, CheckedIndexesLogAndGiveZero) {
  ResetVm();
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  VmState.contextId = 1500;
  struct {
    uint16_t type;
    int32_t value;
  } bad[] = {{ParamRegister, 5000}, {ParamRegister, -1}, {ParamLocal, 64}, {ParamLocal, -1},
             {ParamRegisterFloat, 1 << 30}};
  for (auto& b : bad) {
    OperandCursor c = OneOperand(b.type, b.value);
    int32_t n = -1;
    GetNumberParam(&c, &n);
    EXPECT_EQ(n, 0);
  }
  EXPECT_EQ(lines.size(), 5u);

  // A local of a context id outside 0-1500.
  VmState.contextId = 1501;
  OperandCursor c = OneOperand(ParamLocal, 0);
  int32_t n = -1;
  GetNumberParam(&c, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(GetLocal(-1, 0), 0);
  SetLocal(1500, 64, 1);
  // A string register outside the file.
  c = OneOperand(ParamInt, 5000);
  char buf[8] = "x";
  GetStringParam(&c, buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), 9u);
}

TEST(Operands, StringFetchIsBounded) {
  ResetVm();
  // A packed string without NUL up to the end of the register file.
  std::memset(&RegisterFile[4990], 'A', 40);
  OperandCursor c = OneOperand(ParamInt, 4990);
  char big[100];
  GetStringParam(&c, big, sizeof big);
  EXPECT_EQ(std::string(big), std::string(40, 'A'));

  // Cut at a whole double-byte character.
  PackString(10, "ab\x82\xa0");
  c = OneOperand(ParamInt, 10);
  char small[4];
  GetStringParam(&c, small, sizeof small);
  EXPECT_STREQ(small, "ab");

  // A pool offset outside the pool, and a pool string without its NUL.
  static const char pool[4] = {'x', 'y', 'z', 'w'};
  VmState.stringPool = pool;
  VmState.stringPoolSize = sizeof pool;
  c = OneOperand(ParamString, 9);
  GetStringParam(&c, big, sizeof big);
  EXPECT_STREQ(big, "");
  c = OneOperand(ParamString, 1);
  GetStringParam(&c, big, sizeof big);
  EXPECT_STREQ(big, "yzw");
}

TEST(Operands, PackedStringWriteStaysInTheFileAndReadsBack) {
  ResetVm();
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& line) { lines.push_back(line); });
  // The zero ends in the last register written, whose later bytes are zero.
  std::memset(&RegisterFile[20], 0x77, 16);
  EXPECT_EQ(WritePackedString(20, "abcd\x91\xE5"), 2);
  EXPECT_EQ(RegisterFile[20], 0x64636261);
  EXPECT_EQ(RegisterFile[21], 0x0000E591);
  EXPECT_EQ(RegisterFile[22], 0x77777777);
  EXPECT_EQ(WritePackedString(30, ""), 1);
  EXPECT_EQ(RegisterFile[30], 0);
  char back[16];
  WritePackedString(40, "\x93\xFA");
  ReadPackedString(40, back, sizeof back);
  EXPECT_STREQ(back, "\x93\xFA");

  // At the end of the file the text is cut at a whole character so that its
  // zero fits in register 4999; nothing beyond it is touched.
  ScriptEngine.vm.VmStatus = 0x5A5A5A5A;  // the word after the register file
  EXPECT_EQ(WritePackedString(4999, "ab\x82\xA0zz"), 1);
  EXPECT_EQ(RegisterFile[4999], 0x00006261);
  EXPECT_EQ(WritePackedString(4998, "abcdef\x82\xA0"), 2);
  EXPECT_EQ(RegisterFile[4999], 0x00006665);  // the pair does not fit with the zero
  ReadPackedString(4998, back, sizeof back);
  EXPECT_STREQ(back, "abcdef");
  EXPECT_EQ(ScriptEngine.vm.VmStatus, 0x5A5A5A5Au);
  // A string may be copied from the register file onto itself, shifted.
  WritePackedString(50, "0123456789");
  WritePackedString(51, reinterpret_cast<const char*>(&RegisterFile[50]));
  ReadPackedString(51, back, sizeof back);
  EXPECT_STREQ(back, "0123456789");

  lines.clear();
  EXPECT_EQ(WritePackedString(5000, "x"), 0);
  EXPECT_EQ(WritePackedString(-1, "x"), 0);
  SetDebugLogSink(old);
  EXPECT_EQ(lines.size(), 2u);
}

TEST(Operands, PushOnAFullStackIsDropped) {
  ResetVm();
  ParameterStack.count = kParameterStackSize - 1;
  OperandCursor c{0, 0, 0, 0};
  PushIntResult(&c, 1);
  PushRegisterRef(&c, 2);
  EXPECT_EQ(ParameterStack.count, kParameterStackSize);
  EXPECT_EQ(ParameterStack.words[kParameterStackSize - 1].value, 1);
  ParameterStack.count = 0;
  PushLocalRef(&c, 7);
  EXPECT_EQ(ParameterStack.words[0].type, ParamLocal);
}

TEST(Operands, ReplayGuardFollowsItsSource) {
  ResetVm();
  ResetChrTable();
  ChrRecord* main = CreateChr(kMainContextId);
  ChrRecord* other = CreateChr(3);
  VmState.contextChr = main;
  EXPECT_FALSE(ReplayGuard());  // no replay state yet
  int32_t skip = 0x2;
  ChrRecord* replay = main;
  SetReplayGuardSource(&skip, &replay);
  EXPECT_TRUE(ReplayGuard());
  replay = other;
  EXPECT_FALSE(ReplayGuard());
  replay = main;
  skip = 0x1;
  EXPECT_FALSE(ReplayGuard());
  SetReplayGuardSource(&SkipFlags, &ReplayContext);  // the page layer's words again
  ResetChrTable();
}

// The rows whose subsystem has not given them a handler yet are exactly those
// of placeholder_rows.h: a row that goes back to the placeholder fails, and
// so does a listed row that has its handler now (delete its line there).
TEST(RunHandlers, PlaceholderRows) {
  std::set<int> listed;
  int previous = -1;
  for (const PlaceholderRow& p : kPlaceholderRows) {
    ASSERT_GT(p.row, previous) << "placeholder_rows.h is in row order";
    ASSERT_LT(p.row, kCommandRowCount);
    previous = p.row;
    listed.insert(p.row);
    EXPECT_STREQ(CommandTable[p.row].name, p.name) << "row " << p.row;
  }
  for (int row = 0; row < kCommandRowCount; ++row) {
    RunHandler h = CommandRunHandlers[row];
    bool noCode = row == RowParenClose || row == RowBracketClose || row == RowEscapeSep || row == RowComma;
    EXPECT_EQ(h == nullptr, noCode) << "row " << row;
    const bool waiting = h == PlaceholderHandler;
    if (waiting && !listed.count(row)) {
      ADD_FAILURE() << "row " << row << " " << CommandTable[row].name << " is on the placeholder again";
    } else if (!waiting && listed.count(row)) {
      ADD_FAILURE() << "row " << row << " " << CommandTable[row].name
                    << " has its handler: delete its line from placeholder_rows.h";
    }
  }
}

TEST(RunHandlers, PlaceholderLogsItsRowOnce) {
  // Every row has its handler now; the placeholder is called directly, so
  // any row will do.
  const int row = 402;
  ResetScriptEngine();  // which rows have logged is part of the interpreter's state
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  OperandCursor c{0, 0, static_cast<uint16_t>(row), 0};
  PlaceholderHandler(&c);
  PlaceholderHandler(&c);
  SetDebugLogSink(old);
  // Once per row for the whole run.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Command row " + std::to_string(row) + " [" + CommandTable[row].name + "] has no run handler yet.\n");
}

// Positions that do not lie on a word of the running code (a restored state,
// a failed look-up) end the context instead of reading past the code.
TEST(Vm, PositionsOutsideTheCodeEndTheContext) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("vm_test_" + std::to_string(getpid()));
  fs::create_directories(dir / "Script");
  std::ofstream(dir / "Script" / "_system.gks") << ":start\n@100 = @100 + 1\nWait 1\nJump \"start\"\n";
  fs::path old = fs::current_path();
  fs::current_path(dir);
  ResetVm();
  ResetChrTable();
  ResetScriptSlots();
  EngineRunning = 1;
  InitScriptEngine();
  ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  std::vector<std::string> lines;
  auto oldSink = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });

  ChrRecord* main = GetChr(kMainContextId);
  const CodePos good = main->codePosition;
  const int slot = main->scriptSlot;
  const uint32_t words = GetScriptSlot(slot)->codeWordCount;
  EXPECT_EQ(RunScriptsForFrame(), 0);
  EXPECT_EQ(RegisterFile[100], 1);

  // Animation contexts at bad positions leave the list; the program goes on.
  const CodePos bad[] = {kNoCodePos, good + 3, CodePosFromWordIndex(words), CodePosFromWordIndex(words + 100)};
  int id = 20;
  for (CodePos p : bad) {
    CreateChr(id);
    ASSERT_EQ(AttachChrScript(id, "_system.gks", p), 1);
    ++id;
  }
  EXPECT_EQ(RunScriptsForFrame(), 0);
  EXPECT_EQ(AnimContextList.count, 0);
  size_t ended = 0;
  for (const std::string& l : lines) ended += l.find("it ends") != std::string::npos;
  EXPECT_EQ(ended, 4u);

  // The main context at a bad position ends the program.
  main->codePosition = good + 1;
  EXPECT_EQ(RunScriptsForFrame(), 1);
  // So does a main context without a record.
  FreeChr(kMainContextId);
  EXPECT_EQ(RunScriptsForFrame(), 1);

  // With the engine no longer running, the context aborts at once.
  InitScriptEngine();
  ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  EngineRunning = 0;
  uint32_t status = 0;
  RunContext(GetChr(kMainContextId)->codePosition, &status);
  EXPECT_EQ(status, kVmAbort);

  SetDebugLogSink(oldSink);
  ShutdownScriptEngine();
  ResetScriptSlots();
  ResetChrTable();
  fs::current_path(old);
  fs::remove_all(dir);
}

// The rows the dispatch loop runs inline give what their handlers give: the
// same stack, stores and log lines for every kind of operand, bad register
// indexes included. A row whose handler has been replaced runs the new one.
// A game folder of its own as the working folder while a test runs, and the
// log lines from when Listen is called.
class ScriptFolder : public ::testing::Test {
 protected:
  void Enter(const char* prefix) {
    dir_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
    std::filesystem::create_directories(dir_ / "Script");
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  // The source as _system.gks, started afresh (no image of an earlier one
  // kept).
  void Start(const std::string& source) {
    std::ofstream(dir_ / "Script" / "_system.gks", std::ios::trunc) << source;
    std::filesystem::remove_all(dir_ / "ScrBin");
    ResetVm();
    ResetFlowState();
    ResetChrTable();
    ResetScriptSlots();
    EngineRunning = 1;
    InitScriptEngine();
    ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  }
  void Listen() { oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& l) { lines_.push_back(l); }); }
  void TearDown() override {
    SetDebugLogSink(oldSink_);
    ShutdownScriptEngine();
    ResetScriptSlots();
    ResetChrTable();
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }

  std::filesystem::path dir_, old_;
  std::vector<std::string> lines_;
  DebugLogSink oldSink_;
};

class VmInlineRows : public ScriptFolder {
 protected:
  void SetUp() override {
    Enter("vm_inline_");
    Start(":start\nWait 1\n");
    slot_ = VmState.slotNumber;
    Listen();
  }

  // Fixed values in the places that operands name.
  static void SetInputs() {
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    std::memset(LocalVariables[kMainContextId], 0, sizeof LocalVariables[kMainContextId]);
    RegisterFile[5] = 9;
    RegisterFile[6] = FloatWord(-2.7f);
    LocalVariables[kMainContextId][3] = -40;
  }

  struct Outcome {
    std::vector<CodeWord> stack;
    std::vector<int32_t> registers;
    std::vector<int32_t> locals;
    std::vector<std::string> lines;
  };
  Outcome Take() {
    Outcome o;
    o.stack.assign(ParameterStack.words, ParameterStack.words + ParameterStack.count);
    o.registers.assign(RegisterFile, RegisterFile + 10);
    o.locals.assign(LocalVariables[kMainContextId], LocalVariables[kMainContextId] + kLocalCount);
    o.lines = lines_;
    lines_.clear();
    return o;
  }

  // The handler called directly, as the VM calls it with both operands.
  Outcome ByHandler(int row, CodeWord a, CodeWord b) {
    SetInputs();
    lines_.clear();
    VmState.contextId = kMainContextId;
    ParameterStack.count = 0;
    ParameterStack.words[0] = a;
    ParameterStack.words[1] = b;
    OperandCursor c{0, 2, static_cast<uint16_t>(row), 0};
    CommandRunHandlers[row](&c);
    return Take();
  }

  // The same words as code of the running slot, run by the VM up to Wait.
  Outcome ByVm(int row, CodeWord a, CodeWord b, bool thenStatementEnd = false) {
    std::vector<CodeWord> code = {a, b, CodeWord{0, 1, static_cast<uint16_t>(row), 0}};
    if (thenStatementEnd) code.push_back(CodeWord{0, 0, RowStatementEnd, 0});
    return ByVm(code);
  }
  Outcome ByVm(std::vector<CodeWord> code) {
    CompilerOutput out;
    out.pool = {'a', 'b', 'c', 0, 0, 0, 0, 0};
    out.code = std::move(code);
    out.code.push_back(CodeWord{0, 0, ParamInt, 1});
    out.code.push_back(CodeWord{0, 1, static_cast<uint16_t>(RowNamed("Wait")), 0});
    const std::vector<uint8_t> image = BuildScriptImage(out);
    EXPECT_EQ(DecodeScriptImage(image.data(), image.size(), GetScriptSlot(slot_)), 1);
    SetInputs();
    lines_.clear();
    ParameterStack.count = 0;
    ChrRecord* main = GetChr(kMainContextId);
    main->waitCounter = 0;
    VmState.contextId = kMainContextId;
    VmState.contextChr = main;
    VmState.slotNumber = slot_;
    uint32_t status = 0;
    RunContext(CodePosFromWordIndex(0), &status);
    EXPECT_EQ(status, kVmRepeat | kVmYield);
    // Wait took its own operand; what the row left stays below it.
    return Take();
  }

  static int RowNamed(const char* name) {
    for (int r = 0; r < kCommandRowCount; ++r)
      if (CommandTable[r].name && std::strcmp(CommandTable[r].name, name) == 0) return r;
    return -1;
  }

  int slot_ = 0;
};

bool SameWords(const std::vector<CodeWord>& x, const std::vector<CodeWord>& y) {
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (std::memcmp(&x[i], &y[i], sizeof x[i]) != 0) return false;
  return true;
}

TEST_F(VmInlineRows, MatchTheirHandlers) {
  const int rows[] = {RowStatementEnd, RowAssign,    RowAdd,        RowSubtract, RowMultiply,   RowShiftLeft,
                      RowShiftRight,   RowLessEqual, RowLess,       RowGreaterEqual, RowGreater, RowEqual,
                      RowNotEqual,     RowBitAnd,    RowBitXor,     RowBitOr,    RowLogicalAnd, RowLogicalOr};
  const CodeWord operands[] = {
      {0, 0, ParamInt, 7},           {0, 0, ParamInt, -3},      {0, 0, ParamInt, 40},
      {0, 0, ParamRegister, 5},      {0, 0, ParamRegister, 6000}, {0, 0, ParamRegisterFloat, 6},
      {0, 0, ParamFloat, FloatWord(-2.7f)}, {0, 0, ParamLocal, 3}, {0, 0, ParamLocal, 64},
      {0, 0, ParamLocalFloat, 3},    {1, 0, ParamString, 0},
  };
  for (int row : rows) {
    for (const CodeWord& a : operands) {
      for (const CodeWord& b : operands) {
        SCOPED_TRACE(std::string(CommandTable[row].name) + " " + std::to_string(a.type) + ":" +
                     std::to_string(a.value) + " " + std::to_string(b.type) + ":" + std::to_string(b.value));
        const Outcome want = ByHandler(row, a, b);
        const Outcome got = ByVm(row, a, b);
        EXPECT_TRUE(SameWords(got.stack, want.stack));
        EXPECT_EQ(got.registers, want.registers);
        EXPECT_EQ(got.locals, want.locals);
        EXPECT_EQ(got.lines, want.lines);
      }
    }
  }
}

TEST_F(VmInlineRows, AReplacedHandlerRuns) {
  static int calls;
  calls = 0;
  const RunHandler saved = CommandRunHandlers[RowAdd];
  CommandRunHandlers[RowAdd] = [](OperandCursor* c) {
    ++calls;
    PushIntResult(c, 1234);
  };
  const Outcome got = ByVm(RowAdd, CodeWord{0, 0, ParamInt, 1}, CodeWord{0, 0, ParamInt, 2});
  CommandRunHandlers[RowAdd] = saved;
  EXPECT_EQ(calls, 1);
  ASSERT_EQ(got.stack.size(), 1u);
  EXPECT_EQ(got.stack[0].value, 1234);

  // The statement end after an inline row, replaced: the sum stays.
  EXPECT_TRUE(ByVm(RowAdd, CodeWord{0, 0, ParamInt, 1}, CodeWord{0, 0, ParamInt, 2}, true).stack.empty());
  const RunHandler savedEnd = CommandRunHandlers[RowStatementEnd];
  CommandRunHandlers[RowStatementEnd] = [](OperandCursor*) { ++calls; };
  const Outcome kept = ByVm(RowAdd, CodeWord{0, 0, ParamInt, 1}, CodeWord{0, 0, ParamInt, 2}, true);
  CommandRunHandlers[RowStatementEnd] = savedEnd;
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(kept.stack.size(), 1u);
  EXPECT_EQ(kept.stack[0].value, 3);
}

// "t = a op b;" as one statement: the VM runs the operator, the assignment
// and the end together; the handlers one by one give the same.
TEST_F(VmInlineRows, OperatorThenAssignment) {
  const CodeWord targets[] = {{0, 0, ParamRegister, 7}, {0, 0, ParamRegister, 6000}, {0, 0, ParamLocal, 3},
                              {0, 0, ParamLocal, 70},   {0, 0, ParamInt, 2},          {0, 0, ParamRegisterFloat, 8}};
  const int rows[] = {RowAdd, RowLess, RowBitOr};
  for (int row : rows) {
    for (const CodeWord& t : targets) {
      for (bool end : {false, true}) {
        SCOPED_TRACE(std::string(CommandTable[row].name) + " " + std::to_string(t.type) + ":" + std::to_string(t.value) +
                     (end ? " ;" : ""));
        SetInputs();
        lines_.clear();
        VmState.contextId = kMainContextId;
        ParameterStack.count = 0;
        ParameterStack.words[0] = t;
        ParameterStack.words[1] = CodeWord{0, 0, ParamRegister, 5};
        ParameterStack.words[2] = CodeWord{0, 0, ParamInt, 4};
        OperandCursor op{0, 2, static_cast<uint16_t>(row), 0};
        ParameterStack.count = 1;
        CommandRunHandlers[row](&op);
        OperandCursor assign{0, 2, RowAssign, 0};
        ParameterStack.count = 0;
        CommandRunHandlers[RowAssign](&assign);
        if (end) ParameterStack.count = 0;
        const Outcome want = Take();

        std::vector<CodeWord> code = {t, CodeWord{0, 0, ParamRegister, 5}, CodeWord{0, 0, ParamInt, 4},
                                      CodeWord{0, 1, static_cast<uint16_t>(row), 0}, CodeWord{0, 1, RowAssign, 0}};
        if (end) code.push_back(CodeWord{0, 0, RowStatementEnd, 0});
        const Outcome got = ByVm(code);
        EXPECT_TRUE(SameWords(got.stack, want.stack));
        EXPECT_EQ(got.registers, want.registers);
        EXPECT_EQ(got.locals, want.locals);
        EXPECT_EQ(got.lines, want.lines);
      }
    }
  }
  // A replaced assignment handler runs instead.
  static int calls;
  calls = 0;
  const RunHandler saved = CommandRunHandlers[RowAssign];
  CommandRunHandlers[RowAssign] = [](OperandCursor*) { ++calls; };
  ByVm({CodeWord{0, 0, ParamRegister, 7}, CodeWord{0, 0, ParamInt, 1}, CodeWord{0, 0, ParamInt, 2},
        CodeWord{0, 1, RowAdd, 0}, CodeWord{0, 1, RowAssign, 0}});
  CommandRunHandlers[RowAssign] = saved;
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(RegisterFile[7], 0);
}

// The VM runs a statement whose operands are all constants, registers and
// locals in one go. Each run below is made twice: as it is, and with the
// statement end's handler replaced by one that does the same, which makes
// the VM take every statement one command at a time. The two must leave the
// same registers, locals, loop counts, stack and log lines.
class WholeStatements : public ScriptFolder {
 protected:
  static constexpr int32_t kAnim = 40;

  void SetUp() override {
    Enter("vm_whole_");
    Listen();
  }

  struct Outcome {
    int frame = -1;
    uint32_t status = 0;
    CodePos next = 0;
    std::vector<int32_t> registers;
    std::vector<int32_t> locals;  // the main context's, then the animation context's
    std::vector<int32_t> chr;     // loop anchor, loop count, slot and position of both
    std::vector<bool> loopActive;
    std::vector<CodeWord> stack;
    std::vector<std::string> lines;
  };

  // Loads the script afresh; the main context stands at its first label.
  void Load(const std::string& source) {
    Start(source);
    lines_.clear();
  }

  Outcome Take() {
    Outcome o;
    o.registers.assign(RegisterFile, RegisterFile + kRegisterCount);
    for (int32_t id : {kMainContextId, kAnim}) {
      o.locals.insert(o.locals.end(), LocalVariables[id], LocalVariables[id] + kLocalCount);
      o.loopActive.push_back(LoopActive[id]);
      if (const ChrRecord* c = GetChr(id))
        o.chr.insert(o.chr.end(), {c->loopAnchor, c->loopCount, c->scriptSlot, static_cast<int32_t>(c->codePosition)});
    }
    o.stack.assign(ParameterStack.words, ParameterStack.words + ParameterStack.count);
    o.lines = lines_;
    return o;
  }

  // One logic step of the main context and, when the script has the label
  // "anim", of an animation context started there.
  Outcome Frame(const std::string& source, bool wordByWord) {
    Load(source);
    if (FindLabel(VmState.slotNumber, "anim", 0) != kNoCodePos) {
      CreateChr(kAnim);
      EXPECT_EQ(AttachChrScript(kAnim, "_system.gks", FindLabel(VmState.slotNumber, "anim", 0)), 1);
    }
    const RunHandler end = CommandRunHandlers[RowStatementEnd];
    if (wordByWord) CommandRunHandlers[RowStatementEnd] = [](OperandCursor* c) { RunStatementEnd(c); };
    Outcome o;
    o.frame = RunScriptsForFrame();
    CommandRunHandlers[RowStatementEnd] = end;
    Outcome t = Take();
    t.frame = o.frame;
    return t;
  }

  // The main context run directly from a label with a stack and context id
  // of the test's choosing, after a first run from there as itself (which
  // has found its labels and markers).
  Outcome Direct(const std::string& source, const char* label, int32_t contextId, int32_t pending, bool wordByWord) {
    Load(source);
    ChrRecord* main = GetChr(kMainContextId);
    VmState.contextId = kMainContextId;
    VmState.contextChr = main;
    VmState.slotNumber = main->scriptSlot;
    uint32_t status = 0;
    RunContext(FindLabel(main->scriptSlot, label, 0), &status);
    std::memset(RegisterFile, 0, sizeof RegisterFile);
    std::memset(LocalVariables[kMainContextId], 0, sizeof LocalVariables[kMainContextId]);
    main->loopAnchor = main->loopCount = 0;
    main->waitCounter = 0;
    LoopActive[kMainContextId] = false;
    lines_.clear();
    VmState.contextId = contextId;
    VmState.contextChr = main;
    VmState.slotNumber = main->scriptSlot;
    for (int i = 0; i < kParameterStackSize; ++i) ParameterStack.words[i] = CodeWord{0, 0, ParamRegister, 100 + i % 50};
    ParameterStack.count = pending;
    const RunHandler end = CommandRunHandlers[RowStatementEnd];
    if (wordByWord) CommandRunHandlers[RowStatementEnd] = [](OperandCursor* c) { RunStatementEnd(c); };
    Outcome o;
    o.next = RunContext(FindLabel(main->scriptSlot, label, 0), &o.status);
    CommandRunHandlers[RowStatementEnd] = end;
    Outcome t = Take();
    t.status = o.status;
    t.next = o.next;
    return t;
  }

  static void ExpectSame(const Outcome& whole, const Outcome& words) {
    EXPECT_EQ(whole.frame, words.frame);
    EXPECT_EQ(whole.status, words.status);
    EXPECT_EQ(whole.next, words.next);
    EXPECT_EQ(whole.registers, words.registers);
    EXPECT_EQ(whole.locals, words.locals);
    EXPECT_EQ(whole.chr, words.chr);
    EXPECT_EQ(whole.loopActive, words.loopActive);
    EXPECT_TRUE(SameWords(whole.stack, words.stack));
    EXPECT_EQ(whole.lines, words.lines);
  }
};

// Every form, its operands of each kind, the indexes it must leave to the
// checked path, loops and blocks in two contexts over one slot.
const char kEveryForm[] =
    ":start\n"
    "@@1 = 7\n"
    "@2 = @@1 * 3\n"
    "@3 = @2 - @@1\n"
    "@@4 = @3 << 2\n"
    "@5 = @@4\n"
    "@6 = @5000 + 1\n"
    "@@70 = 2\n"
    "@7 = @2 > @3\n"
    "@-1 = 4\n"
    "If2 @7\n  @8 = 1\nElse\n  @8 = 2\nEndIf\n"
    "If2 @2 == 0\n  @9 = 1\nElse\n  @9 = 2\nEndIf\n"
    "If2 0\n  @11 = 1\nEndIf\n"
    ":top\n@20 = @20 + @@1\nLoop 4, \"top\"\n"
    ":neg\n@21 = @21 + 1\nLoop -1, \"neg\"\n"
    "If2 @22 < 6\n  @22 = @22 + 1\n  If2 @22 == 4\n    Break\n  EndIf\n  Continue\nEndIf\n"
    "Switch @22\nCase 4\n  @23 = 4\n  Break\nCase 5\n  @23 = 5\n  Break\nEndSwitch\n"
    ":again\n@24 = @24 + 1\nLoop @@1, \"again\"\n"
    ":cut\n@25 = @25 + 1\nIf2 @25 == 2\n  Loop -1, \"cut\"\nEndIf\nLoop 5, \"cut\"\n"
    ":turn\n@26 = @26 + 1\n@27 = 13 - @26 * 7\nLoop @27, \"turn\"\n"
    "Wait 1\n"
    ":anim\n@@1 = 3\n:atop\n@30 = @30 + @@1\n@@2 = @@2 + 1\nLoop 5, \"atop\"\nWait 1\n";

TEST_F(WholeStatements, MatchTheWordByWordPath) {
  const Outcome whole = Frame(kEveryForm, false);
  // What the script says, so that the two paths are not both wrong.
  EXPECT_EQ(whole.frame, 0);
  EXPECT_EQ(whole.registers[2], 21);
  EXPECT_EQ(whole.registers[3], 14);
  EXPECT_EQ(whole.registers[5], 56);
  EXPECT_EQ(whole.registers[6], 1);
  EXPECT_EQ(whole.registers[8], 1);
  EXPECT_EQ(whole.registers[9], 2);
  EXPECT_EQ(whole.registers[11], 0);
  EXPECT_EQ(whole.registers[20], 28);
  EXPECT_EQ(whole.registers[21], 1);
  EXPECT_EQ(whole.registers[24], 7);
  EXPECT_EQ(whole.registers[25], 2);  // a negative count ends the loop that counts
  EXPECT_EQ(whole.registers[26], 2);
  EXPECT_EQ(whole.chr[1], 0);  // the main context's loop count, set by the negative one
  EXPECT_EQ(whole.registers[30], 15);
  EXPECT_EQ(whole.locals[kLocalCount + 2], 5);  // the animation context's own @@2
  EXPECT_EQ(whole.locals[2], 0);
  EXPECT_FALSE(whole.lines.empty());  // @5000, @@70 and @-1, by the checked path
  ExpectSame(whole, Frame(kEveryForm, true));
}

// A row whose handler has been replaced runs the new one wherever it
// stands, in whole statements too: each replacement below counts its calls
// and does what the row did, so both paths count alike.
TEST_F(WholeStatements, ReplacedHandlersRun) {
  static RunHandler original;
  const int loop = [] {
    for (int r = 0; r < kCommandRowCount; ++r)
      if (CommandTable[r].name && std::strcmp(CommandTable[r].name, "Loop") == 0) return r;
    return -1;
  }();
  ASSERT_GE(loop, 0);
  const int rows[] = {RowAdd,  RowSubtract, RowMultiply, RowAssign, RowIf2,   RowGreater, RowEqual,
                      RowLess, RowElse,     RowContinue, RowBreak,  RowEndIf, loop};
  for (int row : rows) {
    SCOPED_TRACE(CommandTable[row].name);
    original = CommandRunHandlers[row];
    CommandRunHandlers[row] = [](OperandCursor* c) {
      ++RegisterFile[4000];
      original(c);
    };
    const Outcome whole = Frame(kEveryForm, false);
    const Outcome words = Frame(kEveryForm, true);
    CommandRunHandlers[row] = original;
    EXPECT_GT(whole.registers[4000], 0);
    ExpectSame(whole, words);
  }
}

// A stack already holding words below the statement, a stack nearly full,
// and a context id without locals: each run as the word-by-word path does.
TEST_F(WholeStatements, StackAndContextEdges) {
  // "else" and "loop" jump with the words below still pending, and stop
  // where Wait leaves them.
  const char source[] = ":start\nWait 1\n:go\n@1 = @2 + 3\n@@1 = 5\n@3 = @@1\nIf2 @1 > 2\n  @4 = 1\nEndIf\n"
                        ":l\n@5 = @5 + 1\nLoop 3, \"l\"\nWait 1\n"
                        ":else\nIf2 @1 > 2\n  @6 = 1\nElse\n  Wait 1\nEndIf\nWait 2\n"
                        ":loop\nLoop 2, \"w\"\nWait 2\n:w\nWait 1\n"
                        ":empty\nDebugS 1, 2\nWait 1\n";
  struct {
    const char* label;
    int32_t contextId, pending;
  } const cases[] = {{"go", kMainContextId, 0},   {"go", kMainContextId, 5},   {"go", kMainContextId, 253},
                     {"go", kMainContextId, 254}, {"go", kMainContextId, 256}, {"go", kContextCount, 0},
                     {"go", -1, 2},               {"else", kMainContextId, 4}, {"loop", kMainContextId, 3},
                     {"empty", kMainContextId, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(c.contextId) + " " + std::to_string(c.pending));
    const Outcome whole = Direct(source, c.label, c.contextId, c.pending, false);
    EXPECT_EQ(whole.status, kVmRepeat | kVmYield);
    ExpectSame(whole, Direct(source, c.label, c.contextId, c.pending, true));
  }
}

}  // namespace
