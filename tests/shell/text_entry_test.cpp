// The text-entry fields: the layout of a text on its lines (wrap, caret,
// capacity), the character measure at damaged ends, the filter, the escapes,
// and the editor step with commits, the edit keys and the result keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "graphics/chr.h"
#include "platform/ime.h"
#include "script/registers.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/text_entry.h"
#include "shell/text_entry_commands.h"
#include "support/operands.h"

namespace {

std::vector<uint8_t> Wide(const std::u16string& s) {
  std::vector<uint8_t> b;
  for (char16_t u : s) {
    b.push_back(static_cast<uint8_t>(u & 0xFF));
    b.push_back(static_cast<uint8_t>(u >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  b.resize(b.size() + 8, 0);
  return b;
}

std::u16string Unwide(const uint8_t* b) {
  std::u16string out;
  for (int i = 0; b[i] | b[i + 1]; i += 2) out.push_back(static_cast<char16_t>(b[i] | b[i + 1] << 8));
  return out;
}

std::vector<uint8_t> Narrow(const std::string& s) {
  std::vector<uint8_t> b(s.begin(), s.end());
  b.resize(b.size() + 8, 0);
  return b;
}

class TextEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    UnicodeMode = 1;
    InputLayer.ImeOpenStatus = 1;
  }
  void TearDown() override { PlatformImeReset(); }

  // Field 0, not drawn, with a capacity and a line width.
  static TextEntryField& Field(int32_t capacity, int32_t lineWidth, const std::u16string& text) {
    TextEntryField& f = TextEntryFields[0];
    f.definition[kEntryCapacity] = capacity;
    f.definition[kEntryLineWidth] = lineWidth;
    f.definition[kEntryAdvance] = 24;
    f.definition[kEntryLineHeight] = 30;
    const std::vector<uint8_t> b = Wide(text);
    std::memset(f.text, 0, sizeof f.text);
    std::memcpy(f.text, b.data(), b.size() < sizeof f.text ? b.size() : sizeof f.text);
    ActiveTextEntryField = 0;
    return f;
  }
  static void CaretAt(TextEntryField& f, int32_t pos) {
    CountWrappedLines(&f.caret.column, &f.caret.line, &f.caret.atEnd, f.definition[kEntryCapacity],
                      f.definition[kEntryLineWidth], f.text, pos);
  }
  static int32_t CaretPos(const TextEntryField& f) {
    int32_t pos = 0, atEnd = 0;
    LocateWrappedPosition(&pos, &atEnd, f.definition[kEntryCapacity], f.definition[kEntryLineWidth], f.text,
                          f.caret.column, f.caret.line);
    return pos;
  }
  // One editor step with these repeated and pressed buttons.
  static int32_t Step(uint32_t mode, uint32_t repeat, uint32_t pressed = 0) {
    LogicalButtons[kButtonsRepeat] = repeat;
    LogicalButtons[kButtonsPressed] = pressed;
    return RunTextEntry(mode, -1, -1);
  }
  static void Commit(const std::string& utf8) {
    AttachImeContext();
    PlatformEvent e;
    e.kind = PlatformEventKind::TextInput;
    e.text = utf8;
    FilterImeMessage(e);
  }
};

TEST_F(TextEntryTest, LayoutWrapsCaretsAndCapacity) {
  struct Case {
    const char* what;
    std::u16string text;
    int32_t capacity, lineWidth, pos;
    int32_t column, line, atEnd;
  };
  const std::u16string nine = u"aaaaaaaaa", ten = u"aaaaaaaaaa";
  const Case cases[] = {
      {"a full-width character at column 9 goes to the next line", nine + u"\u3042", 100, 10, 18, 0, 1, 0},
      {"and the end after it", nine + u"\u3042", 100, 10, 20, 2, 1, 1},
      {"the end of a full first line starts the next", ten, 100, 10, 20, 0, 1, 1},
      {"... unless it is at the capacity", ten, 20, 10, 20, 10, 0, 1},
      {"past the capacity nothing wraps", ten + u"bbb", 20, 10, 26, 13, 0, 1},
      {"half-width katakana are one column", u"\uFF71\uFF72\u3042", 100, 4, 4, 2, 0, 0},
      {"a pair is two columns", u"a\U00020B9F", 100, 10, 6, 3, 0, 1},
      {"position 0", u"abc", 100, 10, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> t = Wide(c.text);
    int32_t column = -1, line = -1, atEnd = -1;
    CountWrappedLines(&column, &line, &atEnd, c.capacity, c.lineWidth, t.data(), c.pos);
    EXPECT_EQ(column, c.column) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(atEnd, c.atEnd) << c.what;
  }
  // The way back: a (column, line) to its position.
  struct Locate {
    const char* what;
    std::u16string text;
    int32_t column, line, pos, atEnd;
  };
  const Locate locates[] = {
      {"column 5", nine + u"\u3042", 5, 0, 10, 0},
      {"past the end of line 0: the first character of line 1", nine + u"\u3042b", 30, 0, 18, 0},
      {"the start of line 1", nine + u"\u3042b", 0, 1, 18, 0},
      {"past the text", u"ab", 5, 3, 4, 1},
  };
  for (const Locate& l : locates) {
    const std::vector<uint8_t> t = Wide(l.text);
    int32_t pos = -1, atEnd = -1;
    LocateWrappedPosition(&pos, &atEnd, 100, 10, t.data(), l.column, l.line);
    EXPECT_EQ(pos, l.pos) << l.what;
    EXPECT_EQ(atEnd, l.atEnd) << l.what;
  }
}

TEST_F(TextEntryTest, TheMeasureStopsAtTheNulAfterABrokenCharacter) {
  int32_t bytes = -1, width = -1;
  const std::vector<uint8_t> lone = Wide(u"a\xD800");
  EXPECT_EQ(NextEntryChar(&bytes, &width, lone.data(), 2), 4);
  EXPECT_EQ(bytes, 2);
  EXPECT_EQ(NextEntryChar(&bytes, &width, lone.data(), 4), 4);
  EXPECT_EQ(bytes, 0);
  const std::vector<uint8_t> pair = Wide(u"\U00020B9F");
  EXPECT_EQ(PrevEntryChar(&bytes, &width, pair.data(), 4), 0);
  EXPECT_EQ(bytes, 4);
  const std::vector<uint8_t> lowOnly = Wide(u"\xDC00");
  EXPECT_EQ(PrevEntryChar(&bytes, &width, lowOnly.data(), 2), 0) << "a low surrogate alone is one unit";
  EXPECT_EQ(bytes, 2);
  UnicodeMode = 0;
  const std::vector<uint8_t> lead = Narrow("a\x95");
  EXPECT_EQ(NextEntryChar(&bytes, &width, lead.data(), 1), 2);
  EXPECT_EQ(bytes, 1);
  EXPECT_EQ(EntryTextLength(lead.data()), 2);
  // Walking back from the end finds the pair whose trail byte looks like a lead.
  const std::vector<uint8_t> trailLead = Narrow("\x88\x9F" "a");
  EXPECT_EQ(PrevEntryChar(&bytes, &width, trailLead.data(), 2), 0);
  EXPECT_EQ(bytes, 2);
}

TEST_F(TextEntryTest, TheFilterAndTheEscapes) {
  uint8_t out[64] = {};
  // Wide: units of 0x100 and above stay, below only letters, digits,
  // punctuation, space, "_", "%" and "\".
  const std::vector<uint8_t> in = Wide(u"a1 _%\\#\u0001\u00E9\u00FF\uFF71\u3042\U00020B9F\xD800");
  const int32_t n = FilterEntryText(out, in.data());
  EXPECT_EQ(Unwide(out), u"a1 _%\\#\uFF71\u3042\U00020B9F");
  EXPECT_EQ(n, 2 * 11);
  // Escapes: "#" and "\" get a backslash.
  const std::vector<uint8_t> name = Wide(u"#a\\");
  EXPECT_EQ(EscapeEntryText(out, sizeof out, name.data()), 10);
  EXPECT_EQ(Unwide(out), u"\\#a\\\\");
  // A cut falls on a whole character, never between a mark and its character.
  EXPECT_EQ(EscapeEntryText(out, 8, name.data()), 6);
  EXPECT_EQ(Unwide(out), u"\\#a");

  UnicodeMode = 0;
  // Shift-JIS: control bytes go, a pair stays whole, a lead byte at the end goes.
  const std::vector<uint8_t> sjis = Narrow("\x82\xA0\x01" "A\xB1\xFF\x95");
  EXPECT_EQ(FilterEntryText(out, sjis.data()), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "\x82\xA0" "A\xB1");
  // "表" ends in 0x5C and gets no backslash; "#" does.
  const std::vector<uint8_t> hyo = Narrow("\x95\x5C#\x95");
  EXPECT_EQ(EscapeEntryText(out, sizeof out, hyo.data()), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "\x95\x5C\\#\x95");
}

TEST_F(TextEntryTest, ACommitGoesInAtTheCaretWithinTheCapacity) {
  // Capacity 16 with 14 bytes: of two full-width characters only the first.
  TextEntryField& f = Field(16, 40, u"abcdefg");
  CaretAt(f, 14);
  Commit("\xE3\x81\x82\xE3\x81\x84");
  Step(0, 0);
  EXPECT_EQ(Unwide(f.text), u"abcdefg\u3042");
  EXPECT_EQ(CaretPos(f), 16);
  EXPECT_EQ(CompositionStore.segmentMask & kSegmentMaskResult, 0u);
  // In the middle: the text after the caret is cut where it no longer fits.
  Field(16, 40, u"abcdefg");
  CaretAt(f, 4);
  Commit("\xE3\x81\x82\xE3\x81\x84");
  Step(0, 0);
  EXPECT_EQ(Unwide(f.text), u"ab\u3042\u3044cdef");
  EXPECT_EQ(CaretPos(f), 8);
  // Through the code page and the filter: a control character and a Latin-1
  // letter go, half-width katakana stay, "〜" is the code page's.
  Field(100, 40, u"");
  CaretAt(f, 0);
  Commit("a\x01\xC3\xA9\xEF\xBD\xB1\xE3\x80\x9C");
  Step(0, 0);
  EXPECT_EQ(Unwide(f.text), u"a\uFF71\uFF5E");
  char sjis[64];
  GetTextEntryString(0, sjis, sizeof sjis);
  EXPECT_EQ(std::string(sjis), "a\xB1\x81\x60");
  // A capacity past the buffer counts as the buffer's.
  Field(1 << 30, 1 << 20, std::u16string(2046, u'x'));
  CaretAt(f, 4092);
  Commit("abc");
  Step(0, 0);
  EXPECT_EQ(Unwide(f.text).size(), 2047u);
}

TEST_F(TextEntryTest, EditKeysMoveTheCaretAndDelete) {
  struct Case {
    const char* what;
    std::u16string text;
    int32_t lineWidth, from;
    uint32_t button;
    std::u16string after;
    int32_t column, line;
  };
  const std::u16string ten = u"aaaaaaaaaa";
  const Case cases[] = {
      {"left", u"abc", 10, 4, 1u << 0, u"abc", 1, 0},
      {"left at the start", u"abc", 10, 0, 1u << 0, u"abc", 0, 0},
      {"right over a pair", u"\U00020B9Fb", 10, 0, 1u << 1, u"\U00020B9Fb", 2, 0},
      {"down from column 8 onto a short last line: its end", ten + u"bbbb", 10, 16, 1u << 3, ten + u"bbbb", 4, 1},
      {"down onto a long line: the same column", ten + u"bbbbbbbbbb", 10, 16, 1u << 3, ten + u"bbbbbbbbbb", 8, 1},
      {"up onto a shorter line", u"aaaaaaaaa\u3042bbbbbbbb", 10, 32, 1u << 2, u"aaaaaaaaa\u3042bbbbbbbb", 8, 0},
      {"up on the first line: the start", u"abc", 10, 4, 1u << 2, u"abc", 0, 0},
      {"delete", u"abc", 10, 2, 1u << 24, u"ac", 1, 0},
      {"delete at the end", u"abc", 10, 6, 1u << 24, u"abc", 3, 0},
      {"backspace", u"abc", 10, 2, 1u << 25, u"bc", 0, 0},
      {"backspace at the start", u"abc", 10, 0, 1u << 25, u"abc", 0, 0},
  };
  for (const Case& c : cases) {
    TextEntryField& f = Field(4000, c.lineWidth, c.text);
    CaretAt(f, c.from);
    ImeRepaintRequest = 0;
    TextEntryChanged = 0;
    Step(0, c.button);
    EXPECT_EQ(Unwide(f.text), c.after) << c.what;
    EXPECT_EQ(f.caret.column, c.column) << c.what;
    EXPECT_EQ(f.caret.line, c.line) << c.what;
    EXPECT_EQ(f.displayCaret.column, c.column) << c.what;
  }
}

TEST_F(TextEntryTest, KeysWaitForAnOpenInputMethodWithoutCompositionOrChange) {
  TextEntryField& f = Field(100, 10, u"abc");
  CaretAt(f, 6);
  // After a change: the masks are cleared, no keys in this step.
  TextEntryChanged = 1;
  LogicalButtons[kButtonsHeld] = 0xFF;
  EXPECT_EQ(Step(kEntryModeEnter, 1u, 1u << 27), 0);
  EXPECT_EQ(TextEntryChanged, 0);
  EXPECT_EQ(LogicalButtons[kButtonsHeld], 0u);
  EXPECT_EQ(CaretPos(f), 6);
  // Closed: nothing.
  InputLayer.ImeOpenStatus = 0;
  EXPECT_EQ(Step(kEntryModeEnter, 1u, 1u << 27), 0);
  EXPECT_EQ(CaretPos(f), 6);
  InputLayer.ImeOpenStatus = 1;
  // No edit keys in the mode: no keys at all.
  EXPECT_EQ(Step(kEntryModeEnter | kEntryModeNoKeys, 1u, 1u << 27), 0);
  EXPECT_EQ(CaretPos(f), 6);
  // While a composition shows: none either, and the display caret is its cursor.
  AttachImeContext();
  ImeRequests.enableRequest = ImeRequests.openRequest = 1;
  SyncImeState();
  ASSERT_EQ(IsImeOpen(), 1);
  PlatformEvent e;
  e.kind = PlatformEventKind::TextEditing;
  e.text = "xyz";
  e.a = 1;
  FilterImeMessage(e);
  EXPECT_EQ(Step(kEntryModeEnter, 1u, 1u << 27), 0);
  EXPECT_EQ(CaretPos(f), 6);
  EXPECT_EQ(f.displayCaret.column, 4);
  EXPECT_EQ(TextEntryChanged, 1);
  e.text.clear();
  FilterImeMessage(e);
  Step(0, 0);  // the step after the change
  // Tab, Enter and Esc end the entry as their mode bits allow, the later winning.
  EXPECT_EQ(Step(kEntryModeTab, 0, 1u << 26), kEntryResultTab);
  EXPECT_EQ(Step(0, 0, 1u << 26), 0);
  EXPECT_EQ(Step(kEntryModeTab | kEntryModeEnter, 0, (1u << 26) | (1u << 27)), kEntryResultEnter);
  EXPECT_EQ(Step(kEntryModeTab | kEntryModeEnter | kEntryModeEsc, 0, (1u << 26) | (1u << 28)), kEntryResultEsc);
  EXPECT_EQ(CaretPos(f), 6);
}

}  // namespace

namespace {

// IMMCtrl with indexes, definitions and texts out of their ranges: nothing
// outside the fields, their rows and the register file is touched.
TEST_F(TextEntryTest, TheCommandsBoundTheirIndexesAndTexts) {
  std::vector<std::string> lines;
  auto old = SetDebugLogSink([&](uint32_t, const std::string& l) { lines.push_back(l); });
  const TextEntryField before = TextEntryFields[0];
  for (int32_t field : {4, -1, 1 << 30}) {
    Operands().Ints({-1, 128, field, 10, 40, 24, 0, 12, 24, 24, 30, -1, -1, -1, -1, 0}).Run(RunIMMCtrl);
    Operands().Ints({-1, 129, field, 7, 0, -1, -1, -1, 0}).Run(RunIMMCtrl);
  }
  for (int32_t row : {8, -1}) Operands().Ints({-1, 129, 0, row, 0x123, -1, -1, -1, 0}).Run(RunIMMCtrl);
  EXPECT_EQ(std::memcmp(&before, &TextEntryFields[0], sizeof before), 0);
  EXPECT_EQ(lines.size(), 8u);
  // A Chr past the sprites draws nothing and says so.
  lines.clear();
  Operands().Ints({-1, 128, 0, kSpriteChrCount, 40, 24, 0, 12, 24, 24, 30, -1, -1, -1, -1, 0}).Run(RunIMMCtrl);
  Operands().Ints({-1, 145, 0}).Run(RunIMMCtrl);
  Operands().Ints({-1, 146, 0, -1, -1}).Run(RunIMMCtrl);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("no sprite"), std::string::npos) << lines.back();
  SetDebugLogSink(old);
  // A line width below 1 lays out as 1.
  int32_t caret[3][2] = {};
  const int32_t widths[3] = {1, 0, -7};
  for (int i = 0; i < 3; ++i) {
    Operands().Ints({-1, 128, 0, 0, 40, widths[i], 0, 12, 24, 24, 30, -1, -1, -1, -1, 0}).Run(RunIMMCtrl);
    Operands().Int(-1).Int(144).Int(0).Str("abc").Run(RunIMMCtrl);
    Operands().Ints({-1, 145, 0}).Run(RunIMMCtrl);
    Operands().Ints({-1, 146, 0, 4000, 4001}).Run(RunIMMCtrl);
    caret[i][0] = GetRegister(4000);
    caret[i][1] = GetRegister(4001);
  }
  EXPECT_GT(caret[0][1], 0) << "three characters on lines of one column";
  for (int i = 1; i < 3; ++i) EXPECT_EQ(caret[i][1], caret[0][1]) << widths[i];
  // 144 takes at most 1023 bytes, cut before a character it would split.
  std::string text = "ab";
  while (text.size() < 1100) text += "\x82\xA0";
  Operands().Ints({-1, 128, 0, 0, 4094, 40, 0, 12, 24, 24, 30, -1, -1, -1, -1, 0}).Run(RunIMMCtrl);
  Operands().Int(-1).Int(144).Int(0).Str(text).Run(RunIMMCtrl);
  Operands().Ints({-1, 145, 0}).Run(RunIMMCtrl);
  char out[1100];
  GetTextEntryString(0, out, sizeof out);
  EXPECT_EQ(std::string(out), text.substr(0, 1022));
  // 148 near the register file's end: the text is cut to what is left, the
  // last register ending it.
  RegisterFile[kRegisterCount - 1] = -1;
  Operands().Ints({-1, 148, kRegisterCount - 2, 0}).Run(RunIMMCtrl);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(RegisterFile + kRegisterCount - 2)), text.substr(0, 6));
  EXPECT_EQ(RegisterFile[kRegisterCount - 1] >> 16, 0);
}

}  // namespace
