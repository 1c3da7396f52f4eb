/*
 * Pins down the script command table and the name hash by fixed values, so that a moved, added or
 * lost row shows up as a failed test. The table tests go from the whole to the parts: signature
 * and end row, the map from opcodes to rows, then finding a row from source text and measuring how
 * much of the text a token takes. The hash tests check the function on raw bytes first, then a
 * small table from its set-up through filling to its release.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/command_table.h"

namespace {

TEST(CommandTable, SignatureAndVersionWord) {
  EXPECT_EQ(CommandTableSignature(CommandTable, kCommandRowCount), 2034);
  EXPECT_EQ(CommandTableVersionWord(), 0x07F20198u);
  // The array has one row more than kCommandRowCount; this last one marks the end with a null
  // name.
  const CommandRow& end = CommandTable[kCommandRowCount];
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.precedence, -997);
  EXPECT_EQ(end.opcode, -1);
}

TEST(CommandTable, OpcodeMapCoversTheFixedRoles) {
  // The index is the opcode and the value its row: opcode 10 is in row 14, opcode 20 in row 358.
  const int expected[kCommandOpcodeCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 125, 126, 127, 128, 129, 130, 131, 132, 358};
  for (int op = 0; op < kCommandOpcodeCount; ++op) EXPECT_EQ(RowOfOpcode(op), expected[op]) << "opcode " << op;
  EXPECT_EQ(RowOfOpcode(21), -1);
  // The map names 21 different rows, so a count of 21 shows that no further row carries the flag.
  int flagged = 0;
  for (int i = 0; i < kCommandRowCount; ++i) flagged += (CommandTable[i].flags & HasOpcode) ? 1 : 0;
  EXPECT_EQ(flagged, 21);
}

// The mask says where in the source the text stands and so settles what it means: "-2" is row 20
// after an operand but row 13 where an operand is expected.
TEST(CommandTable, LookupCommand) {
  struct Case {
    const char* text;
    uint32_t mask;
    int row;  // -1: not found
  } cases[] = {
      {"RegSetStr 1,2,3", StatementStart, 315},
      {"RegSet 1", StatementStart, 314},
      {"regset 1", StatementStart, 314},  // case does not count
      {"CPosXY 1", StatementStart, 175},  // longest prefix
      {"-2", AfterOperand, 20},
      {"-2", ExpectOperand, 13},
      {"%Random(5)", ExpectOperand, 39},
      {"% 3", AfterOperand, 18},
      {"%Random(5)", AfterOperand, 18},  // only the remainder after an operand
      {";", StatementStart, 3},
      {";", EscapeAfterOperand, 8},
      {"@@1", StatementStart, 14},
      {"@1", StatementStart, 15},
      {"<<=", AfterOperand, 21},
      {"<= 3", AfterOperand, 23},
      {"\\msr 1", TextStart, 79},
      {"\\ms 1,2;", InText, 80},
      {"\\p", InText, 90},
      {"}", EscapeExpectOperand, 2},
      {"Wait", ExpectOperand, -1},  // commands only at a statement start
      {"Nothing", StatementStart, -1},
      {"", StatementStart, -1},
      {"12", ExpectOperand, -1},
  };
  for (const Case& c : cases) {
    int row = -1;
    const int found = LookupCommand(&row, c.mask, c.text);
    EXPECT_EQ(found ? row : -1, c.row) << c.text << " mask " << std::hex << c.mask;
  }
}

// An opening parenthesis belongs to the token, so "%Random(" measures 8.
TEST(CommandTable, MeasureTokenAndIdentifier) {
  EXPECT_EQ(MeasureToken("CPosXY 1"), 6);
  EXPECT_EQ(MeasureToken("%Random(5)"), 8);
  EXPECT_EQ(MeasureToken("\\StandS(1"), 8);
  EXPECT_EQ(MeasureToken("\\$1"), 3);  // the digits after the prefix run belong to it
  EXPECT_EQ(MeasureToken("@@3"), 2);
  EXPECT_EQ(MeasureToken("<= 3"), 2);
  EXPECT_EQ(MeasureToken("7"), 0);
  EXPECT_EQ(MeasureToken(" x"), 0);
  EXPECT_EQ(MeasureIdentifier("loop_1 rest"), 6);
  EXPECT_EQ(MeasureIdentifier("\x83\x5C" "a-b"), 3);  // a double-byte pair counts whole
  EXPECT_EQ(MeasureIdentifier("\x83"), 0);            // a lead byte at the end stops
}

TEST(NameHash, HashNameTakesBytesAsSigned) {
  EXPECT_EQ(HashName("", 0), 0);
  EXPECT_EQ(HashName("a", 1), 97);
  // 0x80 is -128 and 0xFF is -1: h = -128 * 137 - 1 mod 2^32, mod 4014.
  const uint32_t h = static_cast<uint32_t>(-128) * 137u + static_cast<uint32_t>(-1);
  // -128 * 137 - 1 is -17537, which wraps to 4294949759 and leaves 1871 after the modulo. Unsigned
  // bytes would give another slot.
  EXPECT_EQ(HashName("\x80\xFF", 2), static_cast<int>(h % 4014u));
  EXPECT_EQ(HashName("\xFF", 1), static_cast<int>(0xFFFFFFFFu % 4014u));
  EXPECT_NE(HashName("Loop", 4), HashName("loop", 4));
  EXPECT_EQ(HashNameFolded("Loop", 4), HashName("loop", 4));
  // Folding must leave bytes beyond ASCII alone, or double-byte names would change.
  EXPECT_EQ(HashNameFolded("\x83\x80", 2), HashName("\x83\x80", 2));
}

TEST(NameHash, LookupIgnoresCaseLaterEntryHidesEarlierAndFullRefuses) {
  NameHash hash;
  ASSERT_EQ(InitNameHash(&hash, 3, 4096), 1);
  // Three names in one buffer, at offsets 0, 6 and 12.
  const char text[] = "Start\0start\0other";
  EXPECT_EQ(InsertNameHash(&hash, text, 8), 1);
  EXPECT_EQ(InsertNameHash(&hash, text + 6, 16), 1);
  EXPECT_EQ(InsertNameHash(&hash, text + 12, 24), 1);
  EXPECT_EQ(InsertNameHash(&hash, text, 32), 0);  // full
  EXPECT_EQ(hash.count, 3);
  // Only the leading identifier of the text is the key, and the later entry's value 16 hides the
  // earlier 8.
  const NameHashEntry* e = LookupNameHash(&hash, "START and more");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value, 16);
  EXPECT_EQ(LookupNameHash(&hash, "othe"), nullptr);
  EXPECT_EQ(LookupNameHash(&hash, ""), nullptr);
  FreeNameHash(&hash);
  // A freed table refuses inserts and finds nothing.
  EXPECT_EQ(InsertNameHash(&hash, text, 1), 0);
  EXPECT_EQ(LookupNameHash(&hash, "start"), nullptr);
}

}  // namespace
