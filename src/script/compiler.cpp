// The script compiler: a line reader, a seven-state parser driven by the
// command table, and an operator-precedence emitter that folds constant
// sub-expressions by running the rows' own run handlers.
#include "script/compiler.h"

#include <cstring>
#include <string>

#include "base/c_number.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/operands.h"
#include "script/vm.h"

namespace {

inline constexpr int kOperatorStackSize = 256;

// Everything one compile works on; CompileScript starts it afresh.
struct CompilerState {
  char line[kLineBufferSize];
  int32_t lineClass = 0;
  int32_t lineStart = 0;
  // The source line the text in `line` begins on (from 1), and how far the
  // count has gone.
  int32_t lineNumber = 0;
  const char* counted = nullptr;
  uint32_t state = StatementStart;
  CompilerOutput out;
  int32_t depth = 0;  // nesting of structured blocks
  bool messageBlock = false;
  // The operand stack: the words of the statement not yet written to code.
  ParameterStackRecord operands;
  CodeWord opStack[kOperatorStackSize];
  int32_t opDepth[kOperatorStackSize];  // operand-stack depth when the word was pushed
  int opCount = 0;
  int32_t mark = 0;  // operands below it are already written to code
  bool statementFailed = false;
};

CompilerState Compiler;

const char kEmptyLine[] = "";

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Counts an error and keeps it with the line it was found on (the line's
// text cut to what a message can show).
void RecordError(const char* what) {
  constexpr size_t kShownText = 160;
  CompilerState& c = Compiler;
  ++c.out.errorCount;
  const size_t length = strnlen(c.line, sizeof c.line);
  std::string text(c.line, SjisCutLength(c.line, length, kShownText));
  if (text.size() < length) text += "...";
  c.out.errors.push_back(CompileError{c.lineNumber, what, std::move(text)});
}

void LogError(const char* what) {
  RecordError(what);
  DebugLog(0, kLogScript, "Script Compile Error:%s\n[%s]\n", what, Compiler.line);
}

void LogParamError(const char* what) {
  RecordError(what);
  DebugLog(0, kLogScript, "Script Compile Error:%s\n", what);
}

// Moves the line count on to `to`: "\r\n", "\n" and a lone "\r" each end a line.
void CountLinesUpTo(const char* to) {
  CompilerState& c = Compiler;
  for (const char* p = c.counted; p < to; ++p) {
    if (*p == '\n' || (*p == '\r' && p[1] != '\n')) ++c.lineNumber;
  }
  c.counted = to;
}

// A failed statement leaves the code unusable: the compile as a whole fails.
int FailStatement() {
  CompilerState& c = Compiler;
  c.out.failed = true;
  c.statementFailed = true;
  return 0;
}

int32_t CodeBytes() { return static_cast<int32_t>(Compiler.out.code.size() * sizeof(CodeWord)); }
int32_t PoolPosition() { return static_cast<int32_t>(Compiler.out.pool.size()); }
int32_t NextMarker() { return static_cast<int32_t>(Compiler.out.markers.size()); }

CodeWord MakeWord(uint8_t flags, uint16_t type, int32_t value) {
  CodeWord w;
  w.relocFlags = flags;
  w.operandCount = 0;
  w.type = type;
  w.value = value;
  return w;
}

int PushOperand(const CodeWord& w) {
  CompilerState& c = Compiler;
  if (c.operands.count >= kParameterStackSize) {
    LogParamError("Param stack overflow.");
    return FailStatement();
  }
  c.operands.words[c.operands.count++] = w;
  return 1;
}

bool IsVariableOperand(uint16_t type) {
  switch (type) {
    case ParamRegister:
    case ParamRegisterFloat:
    case ParamRegisterString:
    case ParamLocal:
    case ParamLocalFloat:
    case ParamLocalString:
    case ParamPlaceholder:
      return true;
    default:
      return false;
  }
}

// Reduces the top word of the operator stack. false on an operand-count error.
bool Reduce() {
  CompilerState& c = Compiler;
  CodeWord w = c.opStack[c.opCount - 1];
  const int32_t depthAtPush = c.opDepth[c.opCount - 1];
  --c.opCount;
  const CommandRow& row = CommandTable[w.type];
  const int32_t n = c.operands.count - depthAtPush;
  const int32_t total = n + row.leftCount;
  // The VM's operand count is a signed byte: more than 127 would wrap.
  if (n < 0 || n < row.minOperands || n > row.maxOperands || total > kMaxOperands || total > c.operands.count) {
    LogParamError("Invalid right param num.");
    return false;
  }
  const int32_t base = c.operands.count - total;
  const RunHandler handler = CommandRunHandlers[w.type];
  bool fold = !(row.flags & NoFold) && handler != nullptr && base >= c.mark;
  for (int32_t i = base; fold && i < c.operands.count; ++i) {
    if (IsVariableOperand(c.operands.words[i].type)) fold = false;
  }
  if (fold) {
    // The handler reads its operands above the lowered count and pushes its
    // results, exactly as at run time, on the compiler's stack.
    c.operands.count = base;
    OperandCursor cursor;
    cursor.nextOperand = 0;
    cursor.operandCount = static_cast<int8_t>(total);
    cursor.row = w.type;
    cursor.value = static_cast<uint32_t>(w.value);
    const char* savedPool = VmState.stringPool;
    const uint32_t savedPoolSize = VmState.stringPoolSize;
    const uint32_t savedStatus = VmStatus;
    ParameterStackRecord* const runningStack = OperandStack;
    VmState.stringPool = c.out.pool.data();
    VmState.stringPoolSize = static_cast<uint32_t>(c.out.pool.size());
    OperandStack = &c.operands;
    handler(&cursor);
    OperandStack = runningStack;
    VmState.stringPool = savedPool;
    VmState.stringPoolSize = savedPoolSize;
    VmStatus = savedStatus;
    return true;
  }
  for (int32_t i = c.mark < 0 ? 0 : c.mark; i < c.operands.count; ++i) {
    if (c.operands.words[i].type != ParamPlaceholder) c.out.code.push_back(c.operands.words[i]);
  }
  c.operands.count = base;
  c.mark = base;
  if (!(row.flags & NoCode)) {
    w.operandCount = static_cast<uint8_t>(n);
    c.out.code.push_back(w);
  }
  for (int32_t k = 0; k < row.resultCount; ++k) {
    if (!PushOperand(MakeWord(0, ParamPlaceholder, 0))) return false;
  }
  return true;
}

void EmptyStacks() {
  CompilerState& c = Compiler;
  c.opCount = 0;
  c.operands.count = 0;
  c.mark = 0;
}

const char* AfterName(int row, const char* text) {
  return text ? text + strlen(CommandTable[row].name) : nullptr;
}

// Calls the compile handler of a row the compiler inserts itself.
void Insert(int row) { CommandTable[row].compile(row, nullptr); }

void EmitCommand(int row) { EmitWord(MakeWord(kRelocSource, static_cast<uint16_t>(row), Compiler.lineStart)); }
void EmitInt(int32_t value) { EmitWord(MakeWord(0, ParamInt, value)); }

void AddMarker(uint16_t kind, int32_t position) {
  CompilerState& c = Compiler;
  BlockMarker m;
  m.depth = static_cast<uint16_t>(c.depth);
  m.kind = kind;
  m.position = position;
  c.out.markers.push_back(m);
}

// A structured command written as a complete statement: word, marker index,
// ")" and ";".
void EmitClosedStatement(int row) {
  EmitCommand(row);
  EmitInt(NextMarker());
  Insert(RowParenClose);
  Insert(RowStatementEnd);
}

void AppendPool(const char* bytes, size_t n) { Compiler.out.pool.insert(Compiler.out.pool.end(), bytes, bytes + n); }
void AppendPoolByte(char b) { Compiler.out.pool.push_back(b); }

// The two bytes at p as one character; a first byte with nothing after it
// on the line is dropped rather than paired with the terminator.
const char* AppendPair(const char* p) {
  if (p[1] == 0) return p + 1;
  AppendPool(p, 2);
  return p + 2;
}

// The character after a "\" that names no escape: one character, taken
// literally ("#" then is no glyph code).
const char* AppendEscapedChar(const char* p) {
  if (IsSjisLead(static_cast<uint8_t>(*p))) return AppendPair(p);
  AppendPoolByte(*p);
  return p + 1;
}

// One character of message text: as after a "\", except that "#" takes the
// byte after it (a two-byte glyph code).
const char* AppendTextChar(const char* p) { return *p == '#' ? AppendPair(p) : AppendEscapedChar(p); }

void StartTextRun() {
  Insert(RowMsgOut);
  EmitWord(MakeWord(kRelocPool, ParamString, PoolPosition()));
}

void EndTextRun() {
  AppendPoolByte(0);
  Insert(RowParenClose);
}

// A quoted string operand at p (the opening quote).
const char* ReadStringOperand(const char* p) {
  EmitWord(MakeWord(kRelocPool, ParamString, PoolPosition()));
  ++p;
  for (;;) {
    const auto b = static_cast<uint8_t>(*p);
    if (b == 0) break;
    if (b == '"') {
      ++p;
      break;
    }
    if (IsSjisLead(b)) {
      p = AppendPair(p);
    } else if (b == '\\') {
      const auto next = static_cast<uint8_t>(p[1]);
      if (next == 0) {
        ++p;
      } else if (next == 'n') {
        AppendPoolByte('\n');
        p += 2;
      } else if (IsSjisLead(next)) {
        p = AppendPair(p + 1);
      } else {
        AppendPoolByte(static_cast<char>(next));
        p += 2;
      }
    } else {
      AppendPoolByte(static_cast<char>(b));
      ++p;
    }
  }
  AppendPoolByte(0);
  return p;
}

void AddLabel(const char* p) {
  CompilerState& c = Compiler;
  LabelEntry e;
  e.link = 0;
  e.name = PoolPosition();
  e.length = 0;
  e.position = CodeBytes();
  c.out.labels.push_back(e);
  AppendPool(p, static_cast<size_t>(MeasureIdentifier(p)));
  AppendPoolByte(0);
}

uint32_t StateAfterRow(int row, bool escape) {
  if (CommandTable[row].maxOperands != 0) return escape ? EscapeExpectOperand : ExpectOperand;
  return escape ? EscapeAfterOperand : AfterOperand;
}

uint32_t StateAfterEscape(int row) {
  const CommandRow& r = CommandTable[row];
  if (r.maxOperands != 0) return EscapeExpectOperand;
  return (r.flags & NoArgList) ? TextStart : EscapeAfterOperand;
}

const char* CallHandler(int row, const char* p) {
  const char* next = CommandTable[row].compile(row, p);
  return next ? next : p + 1;
}

bool IsTextState(uint32_t s) { return s == TextStart || s == InText || s == EscapeAfterOperand || s == EscapeExpectOperand; }

void ParseLineSteps() {
  CompilerState& c = Compiler;
  const char* p = c.line;
  for (;;) {
    if (c.statementFailed) return;
    auto ch = static_cast<uint8_t>(*p);
    if (c.messageBlock && (ch == 0 || ch == '\r' || ch == '\n' || ch == '\t' || ch == ' ')) {
      Insert(RowParenClose);  // closes the window operand of "{"
      c.messageBlock = false;
      if (c.statementFailed) {
        c.state = StatementStart;  // a bad window operand: the block never opened
        return;
      }
      c.state = TextStart;
      continue;
    }
    int row = 0;
    switch (c.state) {
      case StatementStart: {
        p = SkipSourceBlanks(p, 0x1E);
        ch = static_cast<uint8_t>(*p);
        if (ch == 0) return;
        if (ch == ':') {
          AddLabel(p + 1);
          return;
        }
        if (ch == '"' || IsDigit(ch)) {
          LogError("Invalid char.");
          return;
        }
        if (ch == '{') {
          p = CallHandler(RowBlockOpen, p);
          c.messageBlock = true;
          c.state = ExpectOperand;
          break;
        }
        if (!LookupCommand(&row, c.state, p)) {
          LogError("Undefined command.");
          return;
        }
        p = CallHandler(row, p);
        c.state = StateAfterRow(row, false);
        break;
      }
      case AfterOperand:
      case ExpectOperand:
      case EscapeAfterOperand:
      case EscapeExpectOperand: {
        const bool escape = c.state == EscapeAfterOperand || c.state == EscapeExpectOperand;
        const bool after = c.state == AfterOperand || c.state == EscapeAfterOperand;
        p = SkipSourceBlanks(p, 0x1E);
        ch = static_cast<uint8_t>(*p);
        if (ch == 0) {
          if (escape) {
            c.state = TextStart;
          } else {
            Insert(RowStatementEnd);
            c.state = StatementStart;
          }
          return;
        }
        if (ch == ':' || ch == '{' || (c.state == EscapeExpectOperand && (ch == ')' || ch == ';'))) {
          LogError("Invalid char.");
          p = kEmptyLine;
          break;
        }
        if (c.state == EscapeAfterOperand && (ch == ')' || ch == ';')) {
          Insert(RowParenClose);  // closes the escape's argument list
          c.state = TextStart;
          ++p;
          break;
        }
        if (ch == '"' || IsDigit(ch)) {
          if (after) Insert(RowComma);  // operands side by side are separate operands
          if (ch == '"') {
            p = ReadStringOperand(p);
          } else {
            int32_t value = 0;
            p = ReadCNumber(p, &value);  // starts at a digit, so always reads one
            EmitInt(value);
          }
          c.state = escape ? EscapeAfterOperand : AfterOperand;
          break;
        }
        if (!LookupCommand(&row, c.state, p)) {
          LogError("Undefined command or macro.");
          p = kEmptyLine;
          break;
        }
        p = CallHandler(row, p);
        if (escape && row == RowBlockClose) {
          // A "}" inside escape arguments closes the message block, as at
          // the start of text; staying in text would swallow the commands
          // that follow.
          c.state = StatementStart;
        } else {
          c.state = StateAfterRow(row, escape);
        }
        break;
      }
      case TextStart: {
        p = SkipSourceBlanks(p, 0x1E);
        ch = static_cast<uint8_t>(*p);
        if (ch == 0) return;
        if (ch == '\\') {
          if (LookupCommand(&row, TextStart, p)) {
            p = CallHandler(row, p);
            c.state = StateAfterEscape(row);
            break;
          }
          ++p;  // an unknown escape stands for the character after "\"
          if (*p == 0) break;
          StartTextRun();
          p = AppendEscapedChar(p);
          c.state = InText;
          break;
        }
        if (ch == '}') {
          p = CallHandler(RowBlockClose, p);
          c.state = StatementStart;
          break;
        }
        StartTextRun();
        p = AppendTextChar(p);
        c.state = InText;
        break;
      }
      case InText: {
        p = SkipSourceBlanks(p, 0x1C);
        ch = static_cast<uint8_t>(*p);
        if (ch == 0) return;  // the text run goes on on the next line
        if (ch == '\\') {
          if (LookupCommand(&row, InText, p)) {
            EndTextRun();
            p = CallHandler(row, p);
            c.state = StateAfterEscape(row);
            break;
          }
          ++p;
          if (*p != 0) p = AppendEscapedChar(p);
          break;
        }
        if (ch == '}') {
          EndTextRun();
          p = CallHandler(RowBlockClose, p);
          Insert(RowStatementEnd);
          c.state = ExpectOperand;  // the line end then closes the statement
          break;
        }
        p = AppendTextChar(p);
        break;
      }
      default:
        c.state = StatementStart;
        return;
    }
  }
}

void ParseLine() {
  CompilerState& c = Compiler;
  c.statementFailed = false;
  ParseLineSteps();
  if (c.statementFailed) {
    // The statement is discarded whole and the rest of the line dropped.
    c.statementFailed = false;
    EmptyStacks();
    c.messageBlock = false;
    c.state = IsTextState(c.state) ? TextStart : StatementStart;
  }
}

}  // namespace

const char* SkipSourceBlanks(const char* text, unsigned mode) {
  for (;;) {
    const char ch = *text;
    if ((mode & SkipCommas) && ch == ',') {
      ++text;
    } else if ((mode & SkipSpaces) && ch == ' ') {
      ++text;
    } else if ((mode & SkipTabs) && ch == '\t') {
      ++text;
    } else if ((mode & SkipLineEnds) && (ch == '\r' || ch == '\n')) {
      ++text;
    } else if ((mode & SkipComments) && ch == '/' && text[1] == '/') {
      text += 2;
      while (*text != 0 && *text != '\r' && *text != '\n') {
        if (IsSjisLead(static_cast<uint8_t>(*text)) && text[1] != 0 && text[1] != '\r' && text[1] != '\n') {
          text += 2;
        } else {
          ++text;
        }
      }
    } else {
      return text;
    }
  }
}

const char* ReadSourceLine(const char* source, char* buffer, size_t capacity, int32_t* lineClass) {
  const char* p = SkipSourceBlanks(source, 0x1E);
  int32_t cls = LineOther;
  switch (*p) {
    case 0:
      cls = LineEndOfText;
      break;
    case '#': {
      cls = LineHash;
      struct {
        const char* word;
        int32_t cls;
      } const directives[] = {{"include", LineInclude}, {"incdef", LineIncdef}, {"define", LineDefine}};
      for (const auto& d : directives) {
        // The comparison stops at the first differing byte, so it never
        // reads past the terminator of a shorter line.
        const size_t n = strlen(d.word);
        if (!EqualNoCase(p + 1, d.word, n)) continue;
        const char after = p[1 + n];
        if (after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == '\f' || after == '\v') cls = d.cls;
      }
      break;
    }
    case ':':
      cls = LineLabel;
      break;
    case '@':
      cls = LineAt;
      break;
    case '{':
      cls = LineBrace;
      break;
    default:
      break;
  }
  if (lineClass) *lineClass = cls;
  size_t i = 0;
  while (*p != 0 && *p != '\r' && *p != '\n') {
    size_t step = 1;
    if (IsSjisLead(static_cast<uint8_t>(*p)) && p[1] != 0 && p[1] != '\r' && p[1] != '\n') step = 2;
    if (i + step >= capacity) {
      if (capacity > 0) buffer[i < capacity ? i : capacity - 1] = 0;
      DebugLog(0, kLogScript, "Line Buffer Overflow.\n");
      RecordError("Line Buffer Overflow.");
      return p;
    }
    memcpy(buffer + i, p, step);
    i += step;
    p += step;
  }
  while (*p == '\r' || *p == '\n') ++p;
  buffer[i] = 0;
  return p;
}

int EmitWord(CodeWord word) {
  CompilerState& c = Compiler;
  if (word.type & 0x8000) return PushOperand(word);
  if (word.type >= kCommandRowCount) return FailStatement();
  const CommandRow& r = CommandTable[word.type];
  while (c.opCount > 0) {
    const CommandRow& t = CommandTable[c.opStack[c.opCount - 1].type];
    if (r.precedence == Closer) {
      const bool opener = t.precedence == Opener;
      if (!Reduce()) return FailStatement();
      if (opener) break;
      continue;
    }
    if (r.precedence == Opener) break;
    if (t.precedence < r.precedence) break;
    if ((r.flags & RightAssoc) && t.precedence == r.precedence) break;
    if (!Reduce()) return FailStatement();
  }
  if (!(r.flags & OnOperatorStack)) return 1;
  if (c.operands.count < r.leftCount) {
    LogParamError("Invalid left param num.");
    return FailStatement();
  }
  if (r.precedence == StatementEnd) {
    if (!c.out.code.empty() && c.out.code.back().type != word.type) {
      word.operandCount = 0;
      c.out.code.push_back(word);
    }
    EmptyStacks();
    return 1;
  }
  if (c.opCount >= kOperatorStackSize) {
    LogParamError("Operator stack overflow.");
    return FailStatement();
  }
  c.opDepth[c.opCount] = c.operands.count;
  c.opStack[c.opCount++] = word;
  return 1;
}

const char* CompileCommand(int row, const char* text) {
  EmitCommand(row);
  // A row without an argument list is reduced at once, with no operands.
  if (CommandTable[row].flags & NoArgList) EmitCommand(RowParenClose);
  return AfterName(row, text);
}

// If2 and Switch open a block: their first operand is their own marker's index.
static const char* CompileBlockOpener(int row, const char* text, BlockKind kind) {
  CompilerState& c = Compiler;
  const int32_t start = CodeBytes();
  const int32_t index = NextMarker();
  EmitCommand(row);
  EmitInt(index);
  ++c.depth;
  AddMarker(kind, start);
  return AfterName(row, text);
}

const char* CompileIf2(int row, const char* text) { return CompileBlockOpener(row, text, BlockIf2); }

const char* CompileSwitch(int row, const char* text) { return CompileBlockOpener(row, text, BlockSwitch); }

const char* CompileElse(int row, const char* text) {
  EmitClosedStatement(row);
  AddMarker(BlockElse, CodeBytes());
  return AfterName(row, text);
}

// EndIf and EndSwitch close a block: their marker stands after them.
static const char* CompileBlockCloser(int row, const char* text, BlockKind kind) {
  EmitClosedStatement(row);
  AddMarker(kind, CodeBytes());
  --Compiler.depth;
  return AfterName(row, text);
}

const char* CompileEndIf(int row, const char* text) { return CompileBlockCloser(row, text, BlockEndIf); }

const char* CompileEndSwitch(int row, const char* text) { return CompileBlockCloser(row, text, BlockEndSwitch); }

const char* CompileCase(int row, const char* text) {
  // The implied Break ends the previous case; it takes this Case's marker.
  EmitClosedStatement(RowBreak);
  const int32_t start = CodeBytes();
  const int32_t index = NextMarker();
  EmitCommand(row);
  EmitInt(index);
  AddMarker(BlockCase, start);
  return AfterName(row, text);
}

const char* CompileContinue(int row, const char* text) {
  EmitClosedStatement(row);
  return AfterName(row, text);
}

const char* CompileBreak(int row, const char* text) {
  EmitClosedStatement(row);
  return AfterName(row, text);
}

void ResetScriptCompiler() {
  CompilerState& c = Compiler;
  c.out = CompilerOutput();
  c.lineClass = 0;
  c.lineStart = 0;
  c.lineNumber = 0;
  c.counted = nullptr;
  c.state = StatementStart;
  c.depth = 0;
  c.messageBlock = false;
  c.statementFailed = false;
  c.line[0] = 0;
  EmptyStacks();
}

const CompilerOutput& CompilerResult() { return Compiler.out; }

std::string FormatCompileError(const std::string& sourceName, const CompileError& error) {
  std::string out = sourceName + ":" + std::to_string(error.line) + ": " + error.what;
  if (!error.text.empty()) out += " [" + error.text + "]";
  return out;
}

int CompileScript(int /*slotNumber*/, const char* source, size_t size) {
  CompilerState& c = Compiler;
  ResetScriptCompiler();
  // The reader relies on a terminator; the source text need not have one.
  const std::string text(source ? source : "", source ? size : 0);
  c.out.pool.reserve(text.size() / 2 + 8);
  c.out.code.reserve(text.size() / 4 + 8);
  const char* cursor = text.c_str();
  c.counted = cursor;
  c.lineNumber = 1;
  for (;;) {
    c.lineStart = static_cast<int32_t>(cursor - text.c_str());
    // The line's own text begins after the blank lines and comments before it.
    CountLinesUpTo(SkipSourceBlanks(cursor, 0x1E));
    cursor = ReadSourceLine(cursor, c.line, sizeof c.line, &c.lineClass);
    if (c.lineClass == LineEndOfText) break;
    if (c.lineClass == LineInclude) {
      RecordError("Invalid include exist.");
      DebugLog(0, kLogScript, "Script Compile Error:Invalid include exist.\n[%s]\n", c.line);
      continue;
    }
    if (c.lineClass == LineIncdef || c.lineClass == LineDefine) continue;
    ParseLine();
  }
  // An open text run at the end of the source still gets its terminator,
  // and a statement left open (a message block whose window operand went
  // wrong, escape arguments never closed) is closed, so the code never ends
  // inside an instruction.
  const bool openText = c.state == InText;
  if (openText) EndTextRun();
  if (openText || c.opCount > 0 || (!c.out.code.empty() && (c.out.code.back().type & 0x8000))) {
    c.statementFailed = false;
    Insert(RowStatementEnd);
  }
  while (c.out.pool.size() % 8 != 0) c.out.pool.push_back(0);
  EmptyStacks();
  return c.out.failed ? 0 : 1;
}
