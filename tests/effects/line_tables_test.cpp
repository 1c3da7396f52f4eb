// Line tables: the text grammar as one table of texts and their rows, hostile
// texts, loads from "Dat" and their failures, and the commands that fill
// rows from registers, refusing what lies outside the table, the slots or
// the register file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "effects/data_blocks.h"
#include "effects/line_tables.h"
#include "effects/table_commands.h"
#include "effects_fixture.h"
#include "graphics/picture_fixtures.h"
#include "platform/process.h"
#include "script/command_handlers.h"
#include "script/registers.h"
#include "support/operands.h"

namespace {

using Rows = std::vector<std::vector<int32_t>>;

Rows Parse(const std::string& text) {
  std::vector<int32_t> values;
  EXPECT_TRUE(ParseLTblText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &values));
  Rows rows;
  for (size_t i = 0; i + 8 <= values.size(); i += 8) rows.emplace_back(values.begin() + i, values.begin() + i + 8);
  EXPECT_EQ(values.size() % 8, 0u);
  return rows;
}

TEST(LineTableText, TheGrammar) {
  const struct Case {
    const char* what;
    std::string text;
    Rows want;
  } cases[] = {
      {"blanks", "1 2\t3", {{1, 2, 3, 0, 0, 0, 0, 0}}},
      {"a short row takes the row above",
       "1 2 3 4 5 6 7 8\n9 10",
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 3, 4, 5, 6, 7, 8}}},
      {"twelve values on one line",
       "1 2 3 4 5 6 7 8 9 10 11 12\n",
       {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, 5, 6, 7, 8}}},
      {"commas and blanks alike", "1,2 ,3 , 4\t,5", {{1, 2, 3, 4, 5, 0, 0, 0}}},
      {"C notation", "0x10 010 -1 +7 0X1f", {{16, 8, -1, 7, 31, 0, 0, 0}}},
      {"stars repeat the column above", "1 2 3\n* * 5", {{1, 2, 3, 0, 0, 0, 0, 0}, {1, 2, 5, 0, 0, 0, 0, 0}}},
      {"a last line without its end", "1 2\n3", {{1, 2, 0, 0, 0, 0, 0, 0}, {3, 2, 0, 0, 0, 0, 0, 0}}},
      {"line ends of every kind", "1\r\n\r\n2\r3\n\n",
       {{1, 0, 0, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0, 0, 0}, {3, 0, 0, 0, 0, 0, 0, 0}}},
      {"comments only", "// one\n   // two\r\n\t\n", {}},
      {"a comment after values", "4 5 // 6 7\n8", {{4, 5, 0, 0, 0, 0, 0, 0}, {8, 5, 0, 0, 0, 0, 0, 0}}},
      {"nothing at all", "", {}},
      // Hostile or odd texts.
      {"a star in the first row gives 0", "* 7", {{0, 7, 0, 0, 0, 0, 0, 0}}},
      {"a lone slash is passed over", "1 / 2", {{1, 2, 0, 0, 0, 0, 0, 0}}},
      {"a second comma is passed over", "1,,2", {{1, 2, 0, 0, 0, 0, 0, 0}}},
      {"letters are passed over", "a1b2 x", {{1, 2, 0, 0, 0, 0, 0, 0}}},
      {"all 32 bits", "0xFFFFFFFF 4294967295 4294967296 -2147483649 2147483648",
       {{-1, -1, -1, 0x7FFFFFFF, INT32_MIN, 0, 0, 0}}},
      {"a lead byte ends the text in a comment", "1 2 //\x81", {{1, 2, 0, 0, 0, 0, 0, 0}}},
      {"a lead byte last outside one", "5 \x81", {{5, 0, 0, 0, 0, 0, 0, 0}}},
      {"a double-byte character is passed whole", "\x81""5 6", {{6, 0, 0, 0, 0, 0, 0, 0}}},
      {"also in a comment, line end included", "// \x81\n5\n6", {{6, 0, 0, 0, 0, 0, 0, 0}}},
      {"the text ends at a 0 byte", std::string("1 2\0 3", 6), {{1, 2, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.want) << c.what;
}

TEST(LineTableText, TheBufferGrowsPastItsFirstRows) {
  std::string text;
  for (int i = 0; i < 9000; ++i) text += std::to_string(i) + "\n";
  const Rows rows = Parse(text);
  ASSERT_EQ(rows.size(), 9000u);
  EXPECT_EQ(rows[8999], (std::vector<int32_t>{8999, 0, 0, 0, 0, 0, 0, 0}));
}

class LineTables : public EffectsTest {
 protected:
  std::string folder_;
  void SetUp() override {
    EffectsTest::SetUp();
    folder_ = MakeGameFolder();
    ASSERT_FALSE(folder_.empty());
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    for (int32_t& r : RegisterFile) r = -7;
  }
  void TearDown() override {
    EffectsTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  void Table(const std::string& name, const std::string& text) {
    WriteFile(folder_ + "/Dat/" + name, std::vector<uint8_t>(text.begin(), text.end()));
  }
  static int32_t Cell(int32_t slot, int64_t row, int64_t column) {
    int32_t v = 0;
    EXPECT_TRUE(ViewDataBlock(slot).Read(row * 32 + column * 4, &v));
    return v;
  }
  static uint32_t Size(int32_t slot) { return ViewDataBlock(slot).size; }
};

TEST_F(LineTables, LoadsFromDatAndTheirFailures) {
  Table("outline", "// an outline\n1 2 3\n4\n");
  Table("empty", "");
  Table("comments", "// nothing\n");
  Operands().Int(3).Str("outline").Int(100).Run(RunLTblLoad);
  EXPECT_EQ(RegisterFile[100], 2);
  EXPECT_EQ(Size(3), 64u);
  EXPECT_EQ(Cell(3, 1, 0), 4);
  EXPECT_EQ(Cell(3, 1, 1), 2);
  // A file of comments is a table of no rows.
  Operands().Int(4).Str("comments").Int(101).Run(RunLTblLoad);
  EXPECT_EQ(RegisterFile[101], 0);
  EXPECT_FALSE(ViewDataBlock(4).Empty());
  EXPECT_EQ(Size(4), 0u);
  // Missing and empty files keep the slot, and the register is not written.
  for (const char* name : {"missing", "empty"}) {
    log_.clear();
    Operands().Int(3).Str(name).Int(102).Run(RunLTblLoad);
    EXPECT_EQ(RegisterFile[102], -7) << name;
    EXPECT_EQ(Size(3), 64u) << name;
    EXPECT_TRUE(Logged("not loaded")) << name;
  }
  // No register asked for; a register outside the file is not written.
  Operands().Int(5).Str("outline").Int(-1).Run(RunLTblLoad);
  EXPECT_EQ(Size(5), 64u);
  Operands().Int(6).Str("outline").Int(5000).Run(RunLTblLoad);
  EXPECT_EQ(Size(6), 64u);
  // A slot outside the table loads nothing.
  Operands().Int(32).Str("outline").Int(103).Run(RunLTblLoad);
  EXPECT_EQ(RegisterFile[103], -7);
}

TEST_F(LineTables, AllocationAndItsRefusals) {
  Operands().Ints({2, 5}).Run(RunLTblAlloc);
  EXPECT_EQ(Size(2), 160u);
  EXPECT_EQ(Cell(2, 4, 7), 0);
  for (int32_t rows : {-1, 134217728, INT32_MAX}) {
    log_.clear();
    Operands().Ints({2, rows}).Run(RunLTblAlloc);
    EXPECT_EQ(Size(2), 160u) << rows;
    EXPECT_TRUE(Logged("refused")) << rows;
  }
  Operands().Ints({2, 0}).Run(RunLTblAlloc);
  EXPECT_EQ(Size(2), 0u);
  EXPECT_FALSE(ViewDataBlock(2).Empty());
}

TEST_F(LineTables, RowsFromRegisters) {
  Operands().Ints({1, 6}).Run(RunLTblAlloc);
  for (int i = 0; i < 8; ++i) RegisterFile[200 + i] = 10 * i + 1;
  Operands().Ints({1, 2, 200}).Run(RunLTblSet);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Cell(1, 2, i), 10 * i + 1);
  // Registers past the file read as 0.
  RegisterFile[4998] = 5;
  RegisterFile[4999] = 6;
  Operands().Ints({1, 3, 4998}).Run(RunLTblSet);
  EXPECT_EQ(Cell(1, 3, 0), 5);
  EXPECT_EQ(Cell(1, 3, 1), 6);
  EXPECT_EQ(Cell(1, 3, 2), 0);
  // Rows outside the table and empty slots change nothing.
  const std::vector<uint8_t> before(ViewDataBlock(1).bytes, ViewDataBlock(1).bytes + Size(1));
  for (auto args : {std::vector<int32_t>{1, 6, 200}, {1, -1, 200}, {7, 0, 200}, {40, 0, 200}})
    Operands().Ints({args[0], args[1], args[2]}).Run(RunLTblSet);
  EXPECT_EQ(std::vector<uint8_t>(ViewDataBlock(1).bytes, ViewDataBlock(1).bytes + Size(1)), before);
}

TEST_F(LineTables, AColumnOfRows) {
  Operands().Ints({1, 6}).Run(RunLTblAlloc);
  Operands().Ints({1, 3, 2, 7, -1}).Run(RunLTblSet2);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(Cell(1, r, 7), r == 3 || r == 4 ? -1 : 0) << r;
  // A range reaching past the table is cut to it; a count of 0 or less and
  // a column outside 0 to 7 change nothing.
  Operands().Ints({1, 4, 100, 0, 9}).Run(RunLTblSet2);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(Cell(1, r, 0), r >= 4 ? 9 : 0) << r;
  Operands().Ints({1, -2, 3, 1, 8}).Run(RunLTblSet2);
  EXPECT_EQ(Cell(1, 0, 1), 8);
  EXPECT_EQ(Cell(1, 1, 1), 0);
  Operands().Ints({1, 0, 0, 2, 5}).Run(RunLTblSet2);
  Operands().Ints({1, 0, -4, 2, 5}).Run(RunLTblSet2);
  Operands().Ints({1, 0, 6, 8, 5}).Run(RunLTblSet2);
  Operands().Ints({1, 0, 6, -1, 5}).Run(RunLTblSet2);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(Cell(1, r, 2), 0) << r;
  Operands().Ints({1, INT32_MAX, INT32_MAX, 0, 1}).Run(RunLTblSet2);
}

TEST_F(LineTables, TheSharedReleaseFreesATable) {
  Operands().Ints({1, 6}).Run(RunLTblAlloc);
  Operands().Int(1).Run(CommandRunHandlers[224]);
  EXPECT_TRUE(ViewDataBlock(1).Empty());
  EXPECT_EQ(DataBlockSlotAt(1)->byteSize, 0u);
}

}  // namespace
