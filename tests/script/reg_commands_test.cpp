// Register commands, run through their handlers the way the VM calls them.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "slots_fixture.h"
#include "support/operands.h"

namespace {

// Copies raw bytes, NULs included, so a test can check padding and terminators as well as the
// text. The n bytes must end inside RegisterFile, at four bytes per register.
std::string Bytes(int reg, size_t n) { return std::string(reinterpret_cast<const char*>(&RegisterFile[reg]), n); }
// Reads the cells as a C string and stops at the first NUL, so the command under test must have
// left a terminator. What follows the NUL goes unseen; use Bytes to check it.
std::string Packed(int reg) { return std::string(reinterpret_cast<const char*>(&RegisterFile[reg])); }

// The handlers work on global state: the registers, the locals and VmState. Each test therefore
// starts from zeroed memory and a context of its own, and reads logged lines back from log_.
class RegCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(RegisterFile, 0, sizeof RegisterFile);
    memset(LocalVariables, 0, sizeof LocalVariables);
    memset(&chr_, 0, sizeof chr_);
    // Picks the row of LocalVariables that local operands refer to; the tests fill
    // LocalVariables[7] directly, so the two must agree.
    VmState.contextId = 7;
    // Work value operands of RegCalc read and write chr_.work through this pointer.
    VmState.contextChr = &chr_;
    // The sink captures this, so it has to be taken out again before the fixture is destroyed.
    // Lines are appended without a separator, which is enough for the substring searches below.
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_ += line; });
  }
  void TearDown() override {
    SetDebugLogSink(old_);
    // chr_ dies with the fixture, so the global must not keep pointing at it.
    VmState.contextChr = nullptr;
    VmState.stringPool = nullptr;
  }
  ChrRecord chr_;
  std::string log_;
  DebugLogSink old_;
};

// Arithmetic wraps at 32 bits: INT_MAX + 1 gives INT_MIN, and 0x10000 * 0x10000 gives 0. Ops 19
// and 20 divide signed and truncate toward zero, so -7 by 2 gives -3 remainder -1. Op 35 divides
// unsigned: -2 counts as 4294967294, and half of that is 0x7FFFFFFF. A zero divisor gives 0, and
// an unknown op such as 99 returns t unchanged.
TEST_F(RegCommands, ValueOpTable) {
  struct Case {
    int32_t op, t, u, want;
  } cases[] = {
      {0, 5, 9, 9},
      {1, 0x50, 0x0F, 0x5F},
      {2, 0xFF, 0x0F, 0xF0},
      {3, 0xFF, 0x0F, 0x0F},
      {4, 0xFF, 0x0F, 0xF0},
      {16, INT_MAX, 1, INT_MIN},
      {17, INT_MIN, 1, INT_MAX},
      {18, 0x10000, 0x10000, 0},
      {34, -3, 4, -12},
      {19, -7, 2, -3},
      {20, -7, 2, -1},
      {19, 7, 0, 0},
      {20, 7, 0, 0},
      {19, INT_MIN, -1, INT_MIN},
      {20, INT_MIN, -1, 0},
      {35, -2, 2, 0x7FFFFFFF},
      {35, 5, 0, 0},
      {99, 5, 9, 5},
      {128, 5, 9, 5},  // the sign only where RegCalc asks for it
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyValueOp(c.op, c.t, c.u), c.want) << c.op << " " << c.t << " " << c.u;
  // With the fourth argument true, op 128 yields the sign of u and ignores the size of t: -9 gives
  // -1. Without it the op counts as unknown and t comes back.
  EXPECT_EQ(ApplyValueOp(128, 5, -9, true), -1);
}

// The last byte of the cells is reserved for the NUL, so two cells hold 7 bytes of text. In
// "abcdef" plus a two-byte character, the pair would need bytes 7 and 8; it is dropped whole and
// both bytes become 0.
TEST_F(RegCommands, RegSetStrPacksWholeCharacters) {
  struct Case {
    std::string text;
    int cells;
    // Built with an explicit length where it holds NULs, since a plain literal would end at the
    // first one.
    std::string want;  // the cells' bytes
  } cases[] = {
      {"abcdefgh", 2, std::string("abcdefg\0", 8)},
      {"abcdef\x82\xA0", 2, std::string("abcdef\0\0", 8)},  // no half character
      {"ab\x82\xA0" "cdef", 2, std::string("ab\x82\xA0" "cde\0", 8)},
      {"\x82\x82\x82\x82" "abc", 2, std::string("\x82\x82\x82\x82" "abc\0", 8)},  // 0x82 as a trail byte stays
      {"hi", 2, std::string("hi\0\0\0\0\0\0", 8)},
  };
  for (const Case& c : cases) {
    // A non-zero fill shows that the zeros after the text were written by the command, and that
    // register 5, the first one behind cells 3 and 4, was left alone.
    memset(RegisterFile, 0x55, 64);
    Operands().Int(3).Int(c.cells).Str(c.text).Run(RunRegSetStr);
    EXPECT_EQ(Bytes(3, 8), c.want) << c.text;
    EXPECT_EQ(RegisterFile[5], 0x55555555) << "wrote past its cells";
  }
}

TEST_F(RegCommands, PackingStaysInsideTheRegisterFile) {
  memset(RegisterFile, 0x55, sizeof RegisterFile);
  // A cell count of zero or less writes nothing, not even a terminator.
  Operands().Int(10).Int(0).Str("abc").Run(RunRegSetStr);
  Operands().Int(10).Int(-5).Str("abc").Run(RunRegSetStr);
  EXPECT_EQ(RegisterFile[10], 0x55555555);
  // Only registers 4998 and 4999 remain, so the 50 cells shrink to 2: seven characters and the
  // NUL.
  Operands().Int(4998).Int(50).Str("abcdefghijklmnop").Run(RunRegSetStr);
  EXPECT_EQ(Bytes(4998, 8), std::string("abcdefg\0", 8));
  // 5000 and -1 are the first indexes outside the file on either side; such a destination is
  // logged and not written.
  Operands().Int(5000).Int(1).Str("x").Run(RunRegSetStr);
  Operands().Int(-1).Int(1).Str("x").Run(RunRegSetStr);
  EXPECT_NE(log_.find("RegisterFile"), std::string::npos);
}

// A positive width pads with spaces and a negative one with zeros; digits beyond the width are cut
// from the left, so 123 at width 2 is "23". With width -4 the value -5 is taken as unsigned
// 4294967291, whose last four digits are 7291. Full-width output uses two bytes per character: -5
// at width 3 is a wide space, a wide minus and 0x824F + 5 = 0x8254.
TEST_F(RegCommands, RegSetNumTable) {
  struct Case {
    int32_t fullWidth, width, radix, isSigned, value;
    std::string want;
  } cases[] = {
      {0, 4, 10, 1, -5, "  -5"},
      {0, -4, 10, 1, -5, "7291"},  // a negative width never gives a sign
      {0, -5, 10, 0, 42, "00042"},
      {0, 2, 10, 0, 123, "23"},
      {0, 0, 10, 1, INT_MIN, "-2147483648"},
      {0, 0, 10, 0, -1, "4294967295"},
      {0, 0, 16, 1, 255, "ff"},
      {0, 0, 36, 0, 35, "z"},
      {0, 0, 2, 0, -1, std::string(32, '1')},
      {0, 0, 0, 0, 12, "12"},  // radix 0 would divide by zero
      {0, 0, 1, 0, 12, "12"},  // radix 1 would never end
      {1, 0, 10, 0, 12, "\x82\x50\x82\x51"},  // "0" is 0x824F
      {1, 3, 10, 1, -5, "\x81\x40\x81\x7C\x82\x54"},
      {1, 0, 16, 0, 0xAB, "\x82\x81\x82\x82"},
  };
  for (const Case& c : cases) {
    memset(RegisterFile, 0, 256);
    // Operand order: first register, cell count, full-width flag, width, radix, signed flag,
    // value. Twenty cells give 80 bytes, ample for the longest row, 32 binary digits.
    Operands().Int(20).Int(20).Int(c.fullWidth).Int(c.width).Int(c.radix).Int(c.isSigned).Int(c.value).Run(
        RunRegSetNum);
    EXPECT_EQ(Packed(20), c.want) << c.value << " w" << c.width << " r" << c.radix;
  }
}

TEST_F(RegCommands, RegSetNumHugeWidthIsBounded) {
  // INT_MIN is included because its negation does not fit in an int32.
  for (int32_t width : {INT_MAX, INT_MIN, 100000, -100000}) {
    memset(RegisterFile, 0, sizeof RegisterFile);
    Operands().Int(0).Int(5000).Int(1).Int(width).Int(10).Int(1).Int(7).Run(RunRegSetNum);
    std::string text = Packed(0);
    // The limit counts characters, and each full-width character takes two bytes.
    EXPECT_LE(text.size(), 2u * kMaxNumberWidth) << width;
    // Padding goes in front, so the digit 7 (0x824F + 7 = 0x8256) must still be the last
    // character.
    EXPECT_EQ(text.substr(text.size() - 2), "\x82\x56") << width;
  }
}

// Formatter cases on plain arguments.
class TestArgs : public FormatArgs {
 public:
  struct Arg {
    bool isNumber;
    int32_t n;
    std::string s;
  };
  explicit TestArgs(std::vector<Arg> args) : args_(std::move(args)) {}
  int Count() const override { return static_cast<int>(args_.size()); }
  // Returning false for a string makes the formatter leave the conversion out, while the argument
  // still counts as used. The index is not checked here, so the caller has to stay below Count().
  bool Number(int i, int32_t* out) const override {
    if (!args_[i].isNumber) return false;
    *out = args_[i].n;
    return true;
  }
  // A number asked for as a string is given in decimal. snprintf cuts the text to cap and
  // terminates it.
  bool String(int i, char* out, size_t cap) const override {
    snprintf(out, cap, "%s", args_[i].isNumber ? std::to_string(args_[i].n).c_str() : args_[i].s.c_str());
    return true;
  }

 private:
  std::vector<Arg> args_;
};

TestArgs::Arg N(int32_t v) { return {true, v, ""}; }
TestArgs::Arg S(const std::string& s) { return {false, 0, s}; }

// Flags, width and precision follow printf, but conversions that cannot be served print nothing
// and the text around them stays. An unknown letter leaves its argument for the next conversion,
// whereas a string under %d consumes it: "a%db%dc" with "str" and 2 gives "a2c".
TEST_F(RegCommands, FormatterTable) {
  struct Case {
    std::string format;
    std::vector<TestArgs::Arg> args;
    std::string want;
  } cases[] = {
      {"plain", {}, "plain"},
      {"a%db", {N(5)}, "a5b"},
      {"%05d|", {N(-42)}, "-0042|"},
      {"%-4d|", {N(7)}, "7   |"},
      {"%4d|", {N(7)}, "   7|"},
      {"%.3d", {N(7)}, "007"},
      {"%i %u", {N(-1), N(-1)}, "-1 4294967295"},
      {"%x %X %#x %#X %#x", {N(255), N(255), N(255), N(255), N(0)}, "ff FF 0xff 0XFF 0"},
      {"%c%c", {N('O'), N('K')}, "OK"},
      {"[%s] [%5s] [%-5s] [%.2s]", {S("abc"), S("abc"), S("abc"), S("abc")}, "[abc] [  abc] [abc  ] [ab]"},
      {"%.1s|", {S("\x82\xA0\x82\xA2")}, "|"},  // precision never splits a character
      {"100%% sure", {}, "100% sure"},
      {"%d%%", {N(50)}, "50%"},
      {"x%qy%dz", {N(3)}, "x3z"},           // an unknown letter drops its conversion and uses no argument
      {"a%db%dc", {S("str"), N(2)}, "a2c"},  // a string where a number is wanted: not printed, used up
      {"a%db%dc", {N(1)}, "a1b"},            // a missing argument: not printed
      {"%n%p%f%", {N(1), N(2)}, ""},
      {"end%", {}, "end"},
  };
  for (const Case& c : cases) {
    char out[1024];
    FormatScriptText(out, sizeof out, c.format.c_str(), TestArgs(c.args));
    EXPECT_EQ(std::string(out), c.want) << c.format;
  }
}

TEST_F(RegCommands, FormatterOutputIsBounded) {
  char out[16];
  memset(out, 0x55, sizeof out);
  // The width asks for far more than the buffer holds; output stops at 15 characters plus the NUL,
  // and the result counts what was written, not what was wanted.
  size_t n = FormatScriptText(out, sizeof out, "%99999999d", TestArgs({N(1)}));
  EXPECT_EQ(n, 15u);
  EXPECT_EQ(out[15], '\0');
  std::string wide;
  for (int i = 0; i < 10; ++i) wide += "\x82\xA0";
  n = FormatScriptText(out, sizeof out, "ab%s", TestArgs({S(wide)}));
  EXPECT_EQ(n, 14u);  // "ab" and six whole characters: no half character at the cut
  EXPECT_EQ(std::string(out), "ab" + wide.substr(0, 12));
}

// The operand's kind decides how it is read: Reg(5) gives the register's value 77, Local(2) gives
// -3 from context 7, and Int(9) is the number itself. For %s a plain number is a register index,
// so 100 prints the "reg" packed there.
TEST_F(RegCommands, RegPrintfTakesRawArguments) {
  RegisterFile[5] = 77;
  LocalVariables[7][2] = -3;
  memcpy(&RegisterFile[100], "reg", 4);
  Operands().Int(20).Int(8).Str("%d,%d,%d,%s,%s|").Reg(5).Local(2).Int(9).Str("pool").Int(100).Run(RunRegPrintf);
  EXPECT_EQ(Packed(20), "77,-3,9,pool,reg|");
  // The output is cut to the cells.
  Operands().Int(40).Int(2).Str("%s").Str("abcdefghijk").Run(RunRegPrintf);
  EXPECT_EQ(Bytes(40, 8), std::string("abcdefg\0", 8));
}

// Mode 0 counts bytes, 256 counts characters and 512 counts lines, joined without their newlines.
// Modes 1 and 2 take a byte range but emit whole characters only: mode 2 from byte 2 for 3 bytes
// skips the trail byte, takes "b", and drops the wide character that would end past the range. An
// unknown mode gives an empty string. A start of -5 with length 7 ends before byte 2, leaving
// "ab".
TEST_F(RegCommands, RegStrCutTable) {
  const std::string three = "one\ntwo\nthree";
  const std::string sjis = "a\x82\xA0" "b\x82\xA2";  // a, wide, b, wide
  struct Case {
    std::string src;
    int32_t cells, mode, start, len;
    std::string want;
  } cases[] = {
      {"abcdef", 4, 0, 1, 3, "bcd"},
      {"abcdef", 1, 0, 0, 6, "abc"},  // room of 3 bytes
      {sjis, 4, 0, 1, 1, "\x82"},     // bytes: characters can be split
      {sjis, 4, 1, 1, 1, ""},         // a 2-byte character needs 2 bytes of the range
      {sjis, 4, 1, 1, 3, "\x82\xA0" "b"},
      {sjis, 4, 2, 2, 3, "b"},        // byte 2 is a trail byte: not a character start
      {sjis, 4, 256, 1, 2, "\x82\xA0" "b"},
      {sjis, 4, 256, 3, 9, "\x82\xA2"},
      {"ab\x82\xA0", 1, 256, 0, 4, "ab"},  // the wide character does not fit in the last byte
      {three, 4, 512, 1, 1, "two"},
      {three, 4, 512, 0, 2, "onetwo"},
      {three, 4, 512, 2, 5, "three"},
      {"abc", 4, 7, 0, 3, ""},
      {"abc", 4, 0, INT_MAX, INT_MAX, ""},
      {"abc", 4, 0, -5, 7, "ab"},
  };
  for (const Case& c : cases) {
    memset(RegisterFile, 0x55, 256);
    // size / 4 + 1 cells leave room for the whole source and its NUL, so the packing step cuts
    // nothing off before RegStrCut runs.
    Operands().Int(10).Int(c.src.size() / 4 + 1).Str(c.src).Run(RunRegSetStr);
    Operands().Int(30).Int(c.cells).Int(10).Int(c.mode).Int(c.start).Int(c.len).Run(RunRegStrCut);
    EXPECT_EQ(Packed(30), c.want) << c.src << " mode " << c.mode << " " << c.start << "+" << c.len;
  }
}

TEST_F(RegCommands, RegStrCutAtTheEndOfTheFile) {
  memset(RegisterFile, 'x', sizeof RegisterFile);  // a "string" with no NUL up to the end
  // The destination has just one register left, so 100 cells become 4 bytes: three characters and
  // a terminator.
  Operands().Int(4999).Int(100).Int(0).Int(0).Int(0).Int(1000).Run(RunRegStrCut);
  EXPECT_EQ(Bytes(4999, 4), std::string("xxx\0", 4));
  Operands().Int(10).Int(2).Int(4990).Int(0).Int(0).Int(1000).Run(RunRegStrCut);
  EXPECT_EQ(Packed(10), "xxxxxxx");
}

// The word's low byte is the op of ApplyValueOp. The digit at 0x000F0000 selects the source and
// the one at 0x0F000000 the destination: 0 register, 1 work value, 2 local, 3 immediate.
// 0x00100000 marks a float source, 0x10000000 or 0x20000000 a float destination. Mixed operands
// are calculated as float and truncated at the store: 5 * 2.5 = 12.5 is stored as 12, where
// truncating the source first would give 10.
TEST_F(RegCommands, RegCalcTable) {
  // Registers hold floats as their raw bits, so cells and expected values are compared as
  // integers.
  const int32_t kFloatBits = std::bit_cast<int32_t>(2.5f);
  struct Case {
    uint32_t word;
    int32_t dstCell, srcCell;  // values of register 10 and register 11
    int32_t dst, src;          // operands
    int32_t want;              // register 10 afterwards
  } cases[] = {
      {0x00000010, 5, 3, 10, 11, 8},                                     // register += register
      {0x00000013, 5, 0, 10, 11, 0},                                     // division by zero
      {0x00000080, 5, -9, 10, 11, -1},                                   // sign
      {0x00030011, 5, 0, 10, 40, -35},                                   // register -= immediate
      {0x20000010, kFloatBits, 2, 10, 11, std::bit_cast<int32_t>(4.5f)},  // float += integer
      {0x10000010, kFloatBits, 2, 10, 11, std::bit_cast<int32_t>(4.5f)},
      {0x00100010, 5, kFloatBits, 10, 11, 7},                            // integer += float, truncated
      {0x00100012, 5, kFloatBits, 10, 11, 12},
      {0x00100000, 5, std::bit_cast<int32_t>(-2.7f), 10, 11, -2},
      {0x00100013, 5, 0, 10, 11, INT_MIN},                               // 5 / 0.0 is no number
      {0x20100013, kFloatBits, std::bit_cast<int32_t>(0.5f), 10, 11, std::bit_cast<int32_t>(5.0f)},
      {0x20130000, 0, 0, 10, 3, std::bit_cast<int32_t>(3.0f)},           // float := immediate
      {0x20000022, std::bit_cast<int32_t>(-2.0f), 3, 10, 11, std::bit_cast<int32_t>(4294967290.0f)},
      {0x03000010, 5, 3, 10, 11, 5},                                     // immediate destination stores nothing
      {0x00000010, 5, 3, 10, 9999, 5},                                   // bad source register reads 0
  };
  for (const Case& c : cases) {
    RegisterFile[10] = c.dstCell;
    RegisterFile[11] = c.srcCell;
    Operands().Int(c.dst).Int(c.src).Int(static_cast<int32_t>(c.word)).Run(RunRegCalc);
    EXPECT_EQ(RegisterFile[10], c.want) << std::hex << c.word;
  }
}

TEST_F(RegCommands, RegCalcWorkValuesAndLocals) {
  chr_.work[2] = 10;
  LocalVariables[7][5] = 4;
  // 0x01020012 reads as destination work value, source local, op 0x12 = 18: 10 * 4 = 40.
  Operands().Int(2).Int(5).Int(0x01020012).Run(RunRegCalc);  // work 2 *= local 5
  EXPECT_EQ(chr_.work[2], 40);
  Operands().Int(4).Int(5).Int(0x01020000).Run(RunRegCalc);  // work value 4 does not exist
  EXPECT_NE(log_.find("work"), std::string::npos);
  Operands().Int(70).Int(2).Int(0x02010000).Run(RunRegCalc);  // local 70 does not exist
  EXPECT_EQ(LocalVariables[7][5], 4);
}

TEST_F(RegCommands, SetCopyFillAndLength) {
  RegisterFile[10] = 42;
  // Cells are copied one by one in ascending order, so each copied value becomes the next source:
  // 10 to 11, 11 to 12, 12 to 13. A memmove would leave registers 12 and 13 at 0.
  Operands().Int(11).Int(10).Int(3).Run(RunRegCopy);  // the overlapping copy smears upwards
  EXPECT_EQ(RegisterFile[11], 42);
  EXPECT_EQ(RegisterFile[12], 42);
  EXPECT_EQ(RegisterFile[13], 42);
  EXPECT_EQ(RegisterFile[14], 0);

  Operands().Int(4998).Int(10).Int(5).Run(RunRegCopy);
  EXPECT_EQ(RegisterFile[4999], 42);
  Operands().Int(-2).Int(10).Int(4).Run(RunRegCopy);  // registers -2 and -1 dropped
  EXPECT_EQ(RegisterFile[0], 42);
  EXPECT_EQ(RegisterFile[1], 42);
  Operands().Int(20).Int(4998).Int(4).Run(RunRegCopy);  // sources past the end read 0
  EXPECT_EQ(RegisterFile[21], 42);
  EXPECT_EQ(RegisterFile[22], 0);

  Operands().Int(100).Int(3).Int(-1).Run(RunRegFill);
  EXPECT_EQ(RegisterFile[102], -1);
  EXPECT_EQ(RegisterFile[103], 0);
  // The count is clipped to the end of the file, without overflowing when added to the start
  // register.
  Operands().Int(4990).Int(INT_MAX).Int(9).Run(RunRegFill);
  EXPECT_EQ(RegisterFile[4999], 9);
  Operands().Int(200).Int(0).Int(9).Run(RunRegFill);
  EXPECT_EQ(RegisterFile[200], 0);

  // The values go to consecutive registers from 4998; the third would land on 5000 and is dropped.
  Operands().Int(4998).Int(1).Int(2).Int(3).Run(RunRegSet);
  EXPECT_EQ(RegisterFile[4998], 1);
  EXPECT_EQ(RegisterFile[4999], 2);

  memcpy(&RegisterFile[300], "hello", 6);
  Operands().Int(310).Int(300).Run(RunRegStrLen);
  EXPECT_EQ(RegisterFile[310], 5);
  memset(&RegisterFile[4998], 'x', 8);  // no NUL before the end of the file
  // The scan stops at the end of the file, so two registers full of 'x' give 8.
  Operands().Int(311).Int(4998).Run(RunRegStrLen);
  EXPECT_EQ(RegisterFile[311], 8);
  RegisterFile[312] = 9;
  // With a source outside the file no length is stored, and the destination keeps its 9.
  Operands().Int(312).Int(5000).Run(RunRegStrLen);
  EXPECT_EQ(RegisterFile[312], 9);
}

TEST_F(RegCommands, RegLoadOfAMissingFileKeepsTheRegisters) {
  RegisterFile[50] = 123;
  Operands().Int(50).Int(4).Str("no_such_file.dat").Run(RunRegLoad);
  EXPECT_EQ(RegisterFile[50], 123);
  EXPECT_NE(log_.find("Data Load Error:["), std::string::npos);
}

// RegLoad through the data-file layer, beside the cases the end-to-end test
// runs: more cells than the file holds read the file's bytes only, negative
// cells read the whole file, and nothing lands past the last register.
class RegLoadFromFolder : public ScriptFolderTest {};

TEST_F(RegLoadFromFolder, ReadsNoMoreThanTheFileAndTheRegistersHold) {
  const std::string data = "ABCDEFGHIJKLMNOPQRSTUVWX";  // 24 bytes, no terminator
  Write("Dat/regs.dat", data);
  struct Case {
    int32_t reg, cells;
    // Bytes expected to arrive, the smallest of the request, the file and the room left: from
    // register 4998 only 2 * 4 = 8 of the 24 fit.
    size_t copied;
  } cases[] = {
      {10, 100, 24},
      {10, -3, 24},
      {4998, 100, 8},
  };
  for (const Case& c : cases) {
    memset(RegisterFile, 0x55, sizeof RegisterFile);
    Operands().Int(c.reg).Int(c.cells).Str("regs.dat").Run(RunRegLoad);
    EXPECT_EQ(Bytes(c.reg, c.copied), data.substr(0, c.copied)) << c.reg << " cells " << c.cells;
    const size_t next = c.reg + c.copied / 4;
    // For the row at 4998 the next index is 5000, which is outside the array and must not be read.
    if (next < kRegisterCount) {
      EXPECT_EQ(RegisterFile[next], 0x55555555) << "no terminator added";
    }
  }
}

}  // namespace
