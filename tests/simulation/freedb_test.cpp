// FreeDB tables: allocation and hostile sizes, the element order, word
// copies at the element's edges and the register file's, the text loader's
// rows and cells, loads from "Dat" and their failures, and the curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "effects/data_blocks.h"
#include "graphics/chr.h"
#include "graphics/picture_fixtures.h"
#include "platform/process.h"
#include "script/registers.h"
#include "simulation/freedb.h"
#include "simulation/freedb_commands.h"
#include "support/operands.h"

namespace {

// Gives a float's bits as a word, so that table contents can be compared exactly alongside
// integers.
uint32_t F32(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Tables live in data block slots and results arrive in registers, both global, so each test
// starts with empty slots and marked registers. Log lines go to log_ for the tests that expect a
// failure message.
class FreeDB : public ::testing::Test {
 protected:
  std::vector<std::string> log_;
  DebugLogSink oldSink_;
  void SetUp() override {
    for (int32_t s = 0; s < kDataBlockSlotCount; ++s) ReleaseDataBlock(s);
    // -7 marks a register as not written, which a 0 could not do, since empty elements are full of
    // zeros.
    for (int32_t& r : RegisterFile) r = -7;
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& l) { log_.push_back(l); });
  }
  void TearDown() override {
    // The sink's lambda holds this fixture's pointer, so the old sink has to be back before the
    // fixture is destroyed.
    SetDebugLogSink(oldSink_);
    for (int32_t s = 0; s < kDataBlockSlotCount; ++s) ReleaseDataBlock(s);
    // Needed by the derived curve tests, which install a Chr and have no TearDown of their own.
    ResetChrTable();
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // The slot's block as words (the header first).
  static std::vector<uint32_t> Words(int32_t slot) {
    // An empty slot gives an empty vector, and the check below then skips the copy.
    const DataBlockView v = ViewDataBlock(slot);
    std::vector<uint32_t> w(v.size / 4);
    if (!w.empty()) std::memcpy(w.data(), v.bytes, w.size() * 4);
    return w;
  }
  // FreeDBCtrl with register 10 as var; the result.
  static int32_t Ctrl(Operands ops) {
    // The result is read from register 10, so the operands have to begin with Head, which names
    // that register first.
    ops.Run(RunFreeDBCtrl);
    return RegisterFile[10];
  }
  // Ints hands back a reference to the temporary it was called on, so the operands are moved into
  // the return value before that temporary ends.
  static Operands Head(int32_t slot, int32_t sub) { return std::move(Operands().Ints({10, slot, sub})); }
};

TEST_F(FreeDB, AllocatesZeroFilledTablesFirstIndexFastest) {
  EXPECT_EQ(Ctrl(Head(3, 0).Ints({7, 6, 2, 3, 2})), 6);
  // Elements of 6 bytes round up to 8: 12 + 8 + 6 x 8 bytes.
  const std::vector<uint32_t> w = Words(3);
  // Three header words, two dimensions and six elements of two words make 17. The header is the
  // tag, the rounded element size and the number of dimensions.
  ASSERT_EQ(w.size(), 17u);
  EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 5), (std::vector<uint32_t>{7, 8, 2, 3, 2}));
  for (size_t i = 5; i < w.size(); ++i) EXPECT_EQ(w[i], 0u) << i;

  // The elements start behind 12 header bytes and two dimensions of 4 bytes each.
  const uint8_t* base = ViewDataBlock(3).bytes + 20;
  // With the first index fastest, {2, 1} is element 2 + 1 x 3 = 5. {3, 0} would be element 3,
  // inside the table, but it is refused because each index is held to its own dimension.
  const int32_t i21[] = {2, 1}, i30[] = {3, 0}, i0m[] = {0, -1};
  uint32_t bytes = 0;
  EXPECT_EQ(FreeDBElement(3, i21, 2, &bytes), base + 5 * 8);
  EXPECT_EQ(bytes, 8u);
  EXPECT_EQ(FreeDBElement(3, i30, 2), nullptr);
  EXPECT_EQ(FreeDBElement(3, i0m, 2), nullptr);
  EXPECT_EQ(FreeDBElement(3, i21, 1), nullptr) << "fewer indexes than dimensions";
  EXPECT_EQ(FreeDBElement(4, i21, 2), nullptr) << "an empty slot";

  // No dimensions: one element.
  EXPECT_EQ(Ctrl(Head(4, 0).Ints({1, 4, 0})), 1);
  EXPECT_EQ(Words(4), (std::vector<uint32_t>{1, 4, 0, 0}));
  // Without dimensions the only element follows the three header words directly.
  EXPECT_EQ(FreeDBElement(4, nullptr, 0), ViewDataBlock(4).bytes + 12);

  // Release clears the size too; other sub-commands give -1.
  EXPECT_EQ(Ctrl(Head(3, 0xFFFF)), -1);
  // Release answers -1 just as an unknown sub-command does, so its effect has to be read from the
  // slot.
  EXPECT_EQ(DataBlockSlotAt(3)->byteSize, 0u);
  EXPECT_EQ(DataBlockSlotAt(3)->block, nullptr);
  EXPECT_EQ(Ctrl(Head(4, 2)), -1);
}

TEST_F(FreeDB, HostileSizesLeaveNoTable) {
  struct Case {
    const char* name;
    std::vector<int32_t> operands;  // tag, element size, n, dimensions
  };
  // 65536 x 65536 and 0x40000000 x 4 are both 2^32, which 32-bit arithmetic would turn into 0. In
  // the last case the elements take no bytes at all, but twice 0x7FFFFFFF elements do not fit the
  // int32_t result.
  const Case cases[] = {
      {"negative dimension count", {0, 4, -1}},
      {"negative dimension", {0, 4, 2, 3, -2}},
      {"negative element size", {0, -4, 1, 3}},
      {"fewer dimensions than n", {0, 4, 3, 2, 2}},
      {"beyond 32 bits", {0, 4, 2, 65536, 65536}},
      {"32-bit product wraps to a small size", {0, 0x40000000, 1, 4}},
      {"element count beyond the result", {0, 0, 2, 0x7FFFFFFF, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A table is put in the slot first, because a refused allocation must also remove the old one.
    // A refused load, in contrast, keeps it.
    ASSERT_EQ(Ctrl(Head(5, 0).Ints({1, 4, 1, 2})), 2);
    Operands ops = Head(5, 0);
    for (int32_t v : c.operands) ops.Int(v);
    EXPECT_EQ(Ctrl(std::move(ops)), 0);
    EXPECT_EQ(DataBlockSlotAt(5)->block, nullptr);
    EXPECT_EQ(DataBlockSlotAt(5)->byteSize, 0u);
  }
  EXPECT_EQ(Ctrl(Head(32, 0).Ints({1, 4, 1, 2})), 0) << "no slot 32";
  EXPECT_EQ(Ctrl(Head(-1, 0xFFFF)), -1);
}

TEST_F(FreeDB, WordCopiesStopAtTheElementAndTheRegisterFile) {
  ASSERT_EQ(Ctrl(Head(2, 0).Ints({0, 64, 1, 3})), 3);  // three elements of 16 words
  // Fills element 1 with 1000 to 1015 through sub-command 257, which copies registers into words;
  // 256 copies the other way. Both take the first register, the first word, a count and then the
  // indexes.
  for (int w = 0; w < 16; ++w) RegisterFile[200 + w] = 1000 + w;
  EXPECT_EQ(Ctrl(Head(2, 257).Ints({200, 0, 16, 1})), 16);
  struct Case {
    const char* name;
    int32_t firstRegister, firstWord, count, index;
    int32_t copied;
    int32_t atRegister, wantValue;  // one register checked afterwards
  };
  // A pair whose register or word is out of range is skipped, but both positions still move on.
  // From register -2 and word 0, words 0 and 1 are lost, word 2 lands in register 0 and word 3 in
  // register 1, giving 1003. From word -3 and register 310, the first word that exists goes to
  // register 313. The result counts only the words really copied.
  const Case cases[] = {
      {"from word 14 of 16, count 4", 300, 14, 4, 1, 2, 301, 1015},
      {"the register after the last word copied stays", 300, 14, 4, 1, 2, 302, -7},
      {"negative registers are skipped", -2, 0, 4, 1, 2, 1, 1003},
      {"negative words are skipped", 310, -3, 5, 1, 2, 313, 1000},
      {"register 4999 is the last", 4998, 0, 5, 1, 2, 4999, 1001},
      {"a huge count copies the element", 400, 0, 0x7FFFFFFF, 1, 16, 415, 1015},
      {"index outside its dimension", 500, 0, 4, 3, 0, 500, -7},
      {"element 0 is zeros", 510, 0, 2, 0, 2, 511, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Ctrl(Head(2, 256).Ints({c.firstRegister, c.firstWord, c.count, c.index})), c.copied);
    EXPECT_EQ(RegisterFile[c.atRegister], c.wantValue);
  }
  EXPECT_EQ(Ctrl(Head(2, 256).Ints({520, 0, 4})), 0) << "a left-out index names no element";
  EXPECT_EQ(Ctrl(Head(9, 256).Ints({520, 0, 4, 0})), 0) << "no table";
  // Neither failed copy may touch its target register.
  EXPECT_EQ(RegisterFile[520], -7);
  // Registers into words: a negative first register skips into the element.
  RegisterFile[0] = 55;
  // Registers -3 to 0 pair with words 0 to 3, so only register 0 is copied, into word 3, 12 bytes
  // into the element.
  EXPECT_EQ(Ctrl(Head(2, 257).Ints({-3, 0, 4, 2})), 1);
  const int32_t i2[] = {2};
  int32_t word3 = 0;
  std::memcpy(&word3, FreeDBElement(2, i2, 1) + 12, 4);
  EXPECT_EQ(word3, 55);
}

// One text for LoadFreeDBText with the table it must give. The elements are listed after
// completion and padding, with a text column as zero words.
struct LoadCase {
  const char* name;
  const char* format;
  std::string text;
  std::vector<int32_t> dims;  // in; n is its size
  int32_t lastDim;            // written back (n > 0)
  std::vector<uint32_t> elements;  // the rows, word by word
};

TEST_F(FreeDB, TextRowsAndCells) {
  // The first row may run over several lines until its columns are filled, so 1, 2 and 3 on
  // separate lines give the rows 1, 2 and 3, 2, the last 2 copied from above. With a leading
  // dimension of 3, 7 rows are padded to 9 with copies of the last, and the incoming 99 is
  // ignored. A 16-byte text column takes four zero words. Since %5d is no column, 7 and 8 become
  // two rows of one. The zero byte's literal is split so that the 3 behind it does not join the
  // octal escape.
  const LoadCase cases[] = {
      {"a line break in the first row is the next cell", "%d%d", "1, 2\n3", {0}, 2, {1, 2, 3, 2}},
      {"the first row's cell from the next line", "%d%d", "1\n2\n3", {0}, 2, {1, 2, 3, 2}},
      {"an asterisk repeats the column above", "%d%d", "1, 2\n4, *\n", {0}, 2, {1, 2, 4, 2}},
      {"an asterisk in the first row stays zero", "%d%d", "*, 5\n6, *\n", {0}, 2, {0, 5, 6, 5}},
      {"comments and blank lines", "%d%d", "// head\n\n1, 2 // tail\n\n  // mid\r\n3, 4\n", {0}, 2, {1, 2, 3, 4}},
      {"more cells than columns go on in the next row", "%d%d", "5, 6, 7, 8", {0}, 2, {5, 6, 7, 8}},
      {"CR LF line ends", "%d%d", "1, 2\r\n3, 4\r\n", {0}, 2, {1, 2, 3, 4}},
      {"a short last line without a line break", "%d%d%d", "1, 2, 3\n4", {0}, 2, {1, 2, 3, 4, 2, 3}},
      {"a short row is completed from the row above", "%d%d%d", "1, 2, 3\n4, 5\n", {0}, 2,
       {1, 2, 3, 4, 5, 3}},
      {"7 rows in steps of 3 are padded to 9", "%d", "1\n2\n3\n4\n5\n6\n7\n", {3, 99}, 3, {1, 2, 3, 4, 5, 6, 7, 7, 7}},
      {"text columns are passed over, a quoted comma with them", "%d%16s%f", "1, \"a, b\", 2.5\n2, plain, -0.25\n",
       {0}, 2, {1, 0, 0, 0, 0, F32(2.5f), 2, 0, 0, 0, 0, F32(-0.25f)}},
      {"C integer literals", "%d%d%d%d%d", "0x10, 010, 4294967295, -5, +7\n", {0}, 1,
       {16, 8, 0xFFFFFFFFu, static_cast<uint32_t>(-5), 7}},
      {"C float literals", "%f%f%f%f", "1e3, .5, 0x1p3, -inf\n", {0}, 1,
       {F32(1000.0f), F32(0.5f), F32(8.0f), F32(-INFINITY)}},
      {"a width before d adds no column", "%5d%d", "7, 8", {0}, 2, {7, 8}},
      {"cells that are not numbers are 0", "%d%f", "x, 2\n3, y z\n", {0}, 2, {0, F32(2.0f), 3, 0}},
      {"a failed cell at a first-row line break is empty", "%d%d", "1\nq, 9\n", {0}, 2, {1, 0, 0, 9}},
      {"a lead byte at the very end of a comment", "%d%d", "1, 2 // \x82", {0}, 1, {1, 2}},
      {"a backslash at the very end of a text cell", "%d%4s", "1, \"ab\\", {0}, 1, {1, 0}},
      {"a backslash protects a quote", "%4s%d", "\"a\\\", b\", 3\n", {0}, 1, {0, 3}},
      {"text after the first zero byte is not read", "%d", std::string("1\n2\n\0" "3\n", 7), {0}, 2, {1, 2}},
  };
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The loader writes the last dimension back, so each case passes a copy.
    std::vector<int32_t> dims = c.dims;
    const int32_t n = static_cast<int32_t>(dims.size());
    ASSERT_NE(LoadFreeDBText(1, c.text.data(), c.text.size(), 9, c.format, n, dims.data()), nullptr);
    EXPECT_EQ(dims.back(), c.lastDim);
    const std::vector<uint32_t> w = Words(1);
    // Stops the case before the header is indexed, which a block that is too short would not
    // allow.
    ASSERT_GE(w.size(), 3u + n);
    EXPECT_EQ(w[0], 9u);
    EXPECT_EQ(w[2], static_cast<uint32_t>(n));
    EXPECT_EQ(static_cast<int32_t>(w[2 + n]), c.lastDim);
    EXPECT_EQ(std::vector<uint32_t>(w.begin() + 3 + n, w.end()), c.elements);
    size_t rows = 1;
    for (int32_t d : dims) rows *= static_cast<size_t>(d);
    // The dimensions include padded rows, so element size times elements must match the bytes
    // expected exactly.
    EXPECT_EQ(w[1] * rows, 4 * c.elements.size()) << "the element size";
  }
}

TEST_F(FreeDB, RowSizeAndNoDimensions) {
  std::vector<int32_t> dims = {0};
  const std::string text = "1, \"x\", 2.5\n";
  ASSERT_NE(LoadFreeDBText(1, text.data(), text.size(), 0, "%d%16s%f", 1, dims.data()), nullptr);
  EXPECT_EQ(Words(1)[1], 24u) << "1 + 4 + 1 words";
  // n = 0 keeps every row, but the table is one element, and the header's
  // count stays 0.
  const std::string two = "1, 2\n3, 4\n";
  // With no dimensions there is nothing to write back, so a null pointer will do here.
  ASSERT_NE(LoadFreeDBText(1, two.data(), two.size(), 5, "%d%d", 0, nullptr), nullptr);
  // Tag 5, 8 bytes for two columns and no dimensions, then both rows. The element lookup below
  // still reaches only the first of them.
  EXPECT_EQ(Words(1), (std::vector<uint32_t>{5, 8, 0, 1, 2, 3, 4}));
  const uint8_t* e = FreeDBElement(1, nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e, ViewDataBlock(1).bytes + 12);
  // Many rows grow the storage and keep them all.
  std::string many;
  for (int i = 0; i < 10000; ++i) many += std::to_string(i) + "\n";
  // dims still holds the 1 written back by the first load, which does not limit the rows read
  // here.
  ASSERT_NE(LoadFreeDBText(1, many.data(), many.size(), 0, "%d", 1, dims.data()), nullptr);
  EXPECT_EQ(dims[0], 10000);
  EXPECT_EQ(Words(1).back(), 9999u);
}

TEST_F(FreeDB, RefusedLoadsLeaveTheSlot) {
  ASSERT_EQ(Ctrl(Head(1, 0).Ints({77, 4, 1, 2})), 2);
  // A copy of the slot's pointer and size, to show that a refused load neither frees nor replaces
  // the block.
  const DataBlockSlot before = *DataBlockSlotAt(1);
  struct Case {
    const char* name;
    const char* format;
    std::string text;
    std::vector<int32_t> dims;
  };
  // A partial first row is refused because there is no row above to complete it from. The width
  // 4294967295 is -1 as a 32-bit integer. Padding one 8-byte row to 0x40000000 rows would take
  // 2^33 bytes, and 65536 x 65536 is 2^32 elements.
  const Case cases[] = {
      {"no cell", "%d", "// only a comment\n\n", {0}},
      {"only a partial first row", "%d%d", "1", {0}},
      {"no column", "plain", "1, 2\n", {0}},
      {"a zero among the leading dimensions", "%d", "1\n", {0, 0}},
      {"a negative leading dimension", "%d", "1\n", {-3, 0}},
      {"a text width below 0", "%d%4294967295s", "1, x\n", {0}},
      {"padding beyond a 32-bit block", "%d%d", "1, 2\n", {0x40000000, 0}},
      {"leading dimensions beyond the result", "%d", "1\n", {65536, 65536, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int32_t> dims = c.dims;
    EXPECT_EQ(LoadFreeDBText(1, c.text.data(), c.text.size(), 0, c.format, static_cast<int32_t>(dims.size()),
                             dims.data()),
              nullptr);
    // The last dimension is written back only when a load succeeds.
    EXPECT_EQ(dims, c.dims);
    EXPECT_EQ(DataBlockSlotAt(1)->block, before.block);
    EXPECT_EQ(DataBlockSlotAt(1)->byteSize, before.byteSize);
  }
  std::vector<int32_t> dims = {0};
  EXPECT_EQ(LoadFreeDBText(1, "1", 1, 0, "%d", -1, dims.data()), nullptr) << "negative n";
  // The tag of the table made at the start, still readable after all the refusals.
  EXPECT_EQ(Words(1)[0], 77u);
}

TEST_F(FreeDB, LoadsFromDatThroughTheCommand) {
  const std::string folder = MakeGameFolder();
  ASSERT_FALSE(folder.empty());
  // The current folder belongs to the whole process, so it is kept here and put back before the
  // end.
  const std::filesystem::path start = std::filesystem::current_path();
  ASSERT_TRUE(PlatformSetCurrentFolder(folder));
  // The second row takes its people from above through the asterisk. The third stops after the
  // name and is completed from the second.
  const std::string table = "// place, name, people, comfort\n1, \"Library\", 120, 0.75\n2, Harbour, *, 1.5\n3, Park\n";
  WriteFile(folder + "/Dat/places.txt", std::vector<uint8_t>(table.begin(), table.end()));
  // Found with the category's extensions, as ".TXT".
  EXPECT_EQ(Ctrl(Head(6, 1).Str("places").Int(4).Str("%d%8s%d%f").Ints({1, 0})), 3);
  // An element is five words: place, two for the 8-byte text, people and comfort. The last
  // argument picks the second row.
  EXPECT_EQ(Ctrl(Head(6, 256).Ints({100, 0, 5, 1})), 5);
  EXPECT_EQ(RegisterFile[100], 2);
  EXPECT_EQ(RegisterFile[101], 0) << "the text column's words stay zero";
  EXPECT_EQ(RegisterFile[102], 0);
  EXPECT_EQ(RegisterFile[103], 120) << "the asterisk";
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[104]), F32(1.5f));
  EXPECT_EQ(Ctrl(Head(6, 256).Ints({100, 0, 5, 2})), 5);
  EXPECT_EQ(RegisterFile[100], 3);
  EXPECT_EQ(static_cast<uint32_t>(RegisterFile[104]), F32(1.5f)) << "completed from the row above";
  // Two dimensions: the last comes from the file.
  EXPECT_EQ(Ctrl(Head(6, 1).Str("places").Int(4).Str("%d%8s%d%f").Ints({2, 2, 0})), 4);
  // Three rows fill one and a half groups of 2 and are padded to 4, so the second dimension, word
  // 4 of the block, is 2.
  EXPECT_EQ(Words(6)[4], 2u);
  // A missing file: the log line, result 0, the table kept.
  const DataBlockSlot before = *DataBlockSlotAt(6);
  EXPECT_EQ(Ctrl(Head(6, 1).Str("nothing").Int(4).Str("%d").Ints({1, 0})), 0);
  EXPECT_TRUE(Logged("GLine Load Error:[nothing]"));
  EXPECT_EQ(DataBlockSlotAt(6)->block, before.block);
  EXPECT_EQ(Ctrl(Head(6, 1).Str("places").Int(4).Str("%d").Ints({2, 2})), 0) << "fewer dimensions than n";
  // A name keeps 259 bytes.
  EXPECT_EQ(Ctrl(Head(6, 1).Str(std::string(300, 'n')).Int(4).Str("%d").Ints({1, 0})), 0);
  // The name is cut before the load, so the message shows 259 characters of the 300.
  EXPECT_TRUE(Logged("GLine Load Error:[" + std::string(259, 'n') + "]"));
  EXPECT_EQ(DataBlockSlotAt(6)->block, before.block);
  // The game folder is left before it is deleted, as some platforms refuse to remove a current
  // folder.
  ASSERT_TRUE(PlatformSetCurrentFolder(start.string()));
  // With an error code a failed removal does not throw, so leftover files cannot fail the test.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

// The curves' entries {float, 0} from the start of the elements.
std::vector<float> Entries(int32_t slot, int count) {
  std::vector<float> out;
  const DataBlockView v = ViewDataBlock(slot);
  uint32_t n = 0;
  // The number of dimensions is the third header word, and the entries start behind that many
  // dimension words.
  v.Read(8, &n);
  for (int i = 0; i < count; ++i) {
    // Both start at -1, which is neither an untouched entry nor a valid second word, so a failed
    // read cannot pass as either.
    float f = -1;
    int32_t zero = -1;
    EXPECT_TRUE(v.Read(12 + 4 * n + 8 * i, &f));
    EXPECT_TRUE(v.Read(12 + 4 * n + 8 * i + 4, &zero));
    // A written entry's second word is 0; an untouched one keeps its -3.
    EXPECT_EQ(zero, f == -3.0f ? -3 : 0) << i;
    out.push_back(f);
  }
  return out;
}

// Curve tests on one Chr of 100 by 50 with its anchor at (10, 20). The anchor is therefore 10 and
// 90 from the left and right edges, and 20 and 30 from the top and bottom, which are the distances
// the clamp works with.
class FreeDBCurves : public FreeDB {
 protected:
  void SetUp() override {
    // The base has to run first, since it empties the slots and marks the registers.
    FreeDB::SetUp();
    ResetChrTable();
    ChrRecord* c = InstallChr(20);
    ASSERT_NE(c, nullptr);
    c->sourceWidth = 100;
    c->sourceHeight = 50;
    c->anchorX = 10;
    c->anchorY = 20;
  }
  // A table of `entries` entries, each {-3.0, -3}.
  static void Table(int32_t slot, int32_t entries) {
    ASSERT_EQ(Ctrl(Head(slot, 0).Ints({0, 8, 1, entries})), entries);
    const DataBlockView v = ViewDataBlock(slot);
    for (int i = 0; i < entries; ++i) {
      // With one dimension the entries start at byte 16. -3 in both words lets Entries tell an
      // untouched entry from a written one.
      v.Write(16 + 8 * i, -3.0f);
      v.Write(20 + 8 * i, int32_t{-3});
    }
  }
};

TEST_F(FreeDBCurves, EaseInFourQuarters) {
  Table(1, 36);
  EXPECT_EQ(Ctrl(Head(1, 0x8000).Ints({0x10, 2, 33, 20, 150, 2})), -1);
  const std::vector<float> e = Entries(1, 36);
  // The types and the order of operations matter, as the entries are compared for equality. A
  // float a and g with a long double sine round only where the code expects them to.
  const float a = 150 * 0.01f;
  const float g = 1.0f / (a + 1.41421356f);
  const auto expected = [&](int t) {
    return static_cast<float>(a * (g + (1.0L - g) * std::sin(t * static_cast<long double>(1.57079633f) / 2)));
  };
  // q = 8: entries 2 to 33, the same eight values four times; 0, 1, 34 and
  // 35 untouched.
  const float want[8] = {expected(0), expected(1), a, a, a, a, expected(2), expected(1)};
  // The 33 entries asked for make four quarters of 8, and the one left over, entry 34, is not
  // written. Within a quarter the value rises at k = 0 and 1, rests at a, and falls from k = 6
  // with t = 8 - k.
  for (int quarter = 0; quarter < 4; ++quarter)
    for (int k = 0; k < 8; ++k) EXPECT_EQ(e[2 + 8 * quarter + k], want[k]) << quarter << " " << k;
  for (int i : {0, 1, 34, 35}) EXPECT_EQ(e[i], -3.0f) << i;
  EXPECT_EQ(want[2], 1.5f);
  // At t = 0 the sine is 0 and a x g is left, about 0.515.
  EXPECT_FLOAT_EQ(want[0], a / (a + std::sqrt(2.0f)));
  // Where both ranges hold (q = 4, p2 = 3), the first wins: t = k up to 2.
  EXPECT_EQ(Ctrl(Head(1, 0x8000).Ints({0x10, 0, 16, 20, 150, 3})), -1);
  // The same formula as above, with the quarter wave spread over 3 steps instead of 2.
  const auto at3 = [&](int t) {
    return static_cast<float>(a * (g + (1.0L - g) * std::sin(t * static_cast<long double>(1.57079633f) / 3)));
  };
  const std::vector<float> overlap = Entries(1, 4);
  // At k = 1 the falling range would give t = 4 - 1 = 3, so the value for t = 1 shows that the
  // rising range won. Only k = 3 falls, back to t = 1.
  EXPECT_EQ(overlap, (std::vector<float>{at3(0), at3(1), at3(2), at3(1)}));
}

TEST_F(FreeDBCurves, BulgeAndClamp) {
  Table(1, 8);
  EXPECT_EQ(Ctrl(Head(1, 0x8000).Ints({0x20, 0, 8, 20, 100, 50})), -1);
  const std::vector<float> e = Entries(1, 8);
  // q = 2: theta 0 and pi/4; at 0 the value is a, at pi/4 sqrt2 (a + 1)(1 + b) - 1.
  EXPECT_NEAR(e[0], 1.0f, 1e-6);
  EXPECT_NEAR(e[1], std::sqrt(2.0) * 2 * 1.5 - 1, 1e-5);
  // With two entries to a quarter, entry 4 opens the third quarter and entry 7 closes the fourth.
  EXPECT_EQ(e[4], e[0]);
  EXPECT_EQ(e[7], e[1]);

  // The clamp: distances 10, 20, 90, 30 from the anchor.
  struct Case {
    int32_t p1, p2, p3;
    float want;
  };
  // p1 is a percentage, p2 and p3 are limits on the scaled distances. At 100 % the farthest edge
  // is at 90, so a limit of 60 gives 60 / 90. The nearest is at 10, so a minimum of 15 gives 1.5,
  // and the farthest, then at 135, is still under 200.
  const Case cases[] = {
      {100, 0, 60, 60.0f / 90.0f},  // the farthest edge beyond p3
      {100, 15, 200, 1.5f},          // the nearest edge short of p2
      {100, 5, 200, 1.0f},           // a itself
  };
  for (const Case& c : cases) {
    // The table is not refilled between cases, because each run overwrites all four entries.
    EXPECT_EQ(Ctrl(Head(1, 0x8000).Ints({1, 0, 4, 20, c.p1, c.p2, c.p3})), -1);
    EXPECT_EQ(Entries(1, 4), std::vector<float>(4, c.want)) << c.p1 << " " << c.p2 << " " << c.p3;
  }
}

TEST_F(FreeDBCurves, RunsAreCutToTheTable) {
  Table(1, 4);
  // q = 2 from entry 2: entries 2 and 3 of the table, 4 to 9 beyond it.
  Ctrl(Head(1, 0x8000).Ints({1, 2, 8, 20, 100, 0, 1000}));
  EXPECT_EQ(Entries(1, 4), (std::vector<float>{-3.0f, -3.0f, 1.0f, 1.0f}));
  // Before the table: entries -2 and -1 are skipped, 2 and 3 written.
  Table(1, 4);
  // Sixteen entries from -2 reach up to 13, and only those inside the table are written. Limits of
  // 0 and 1000 keep the clamp out of the way, so 200 % gives a plain 2.0.
  Ctrl(Head(1, 0x8000).Ints({1, -2, 16, 20, 200, 0, 1000}));
  EXPECT_EQ(Entries(1, 4), (std::vector<float>{2.0f, 2.0f, 2.0f, 2.0f}));
  // No Chr: nothing.
  Table(1, 4);
  // Only Chr 20 is installed, so 21 has no size or anchor to work from and the entries keep their
  // -3.0.
  Ctrl(Head(1, 0x8000).Ints({1, 0, 4, 21, 100, 0, 1000}));
  EXPECT_EQ(Entries(1, 4), std::vector<float>(4, -3.0f));
}

}  // namespace
