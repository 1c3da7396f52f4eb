// The page table: the cache file, the scan of the catalogue's scripts, and
// where LocatePageCode believes it.
#include <string>

#include "progress/page_table.h"
#include "progress/progress_commands.h"
#include "progress/skip.h"
#include "progress_fixture.h"
#include "script/script_slots.h"

namespace {

class PageTableTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    ResetScriptSlots();
    ResetVm();
  }
  void TearDown() override {
    ResetScriptSlots();
    SaveFolderTest::TearDown();
  }
  void Script(const std::string& name, const std::string& source) {
    WriteBytes(game_ / "Script" / name, Bytes(source.begin(), source.end()));
  }
  void Catalogue(int32_t key, const char* name) { Operands().Int(key).Str(name).Run(RunIFileSet); }
  const PageTableRecord& Table() const { return Progress.PageTable; }
  // A cache file of the given size whose arrays say page p is in key k at offset o.
  Bytes PageInfo(uint32_t size, int32_t page, int32_t key, int32_t offset, int32_t flags) {
    Bytes b(size, 0);
    if (size >= 240008) {
      PutLe(b, 8 + 4 * page, key);
      PutLe(b, 80008 + 4 * page, offset);
      PutLe(b, 160008 + 4 * page, flags);
    }
    return b;
  }
};

TEST_F(PageTableTest, ScanTable) {
  Script("a.gks", "IPageStart 12, 0x20001\nIPageStart 3, 5\n@100 = 1\nIPageStart 20000\nIPageStart -1\n");
  Script("b.gks", "IPageStart 7\n@100 = 2\nIPageStart 12\n");
  Script("c.txt", "IPageStart 9\n");
  Catalogue(1, "a.gks");
  Catalogue(2, "b.GKS");
  Catalogue(3, "c.txt");           // not a script: not scanned
  Catalogue(4, "missing.gks");     // not found: skipped
  WriteBytes(game_ / "PageInfo", PageInfo(240007, 1, 1, 0, 0));  // wrongly sized: scanned instead
  const int bSlot = LoadScript(-1, "b.gks");
  ASSERT_NE(bSlot, 0);

  Operands().Run(RunIPageInit);
  struct Case {
    int32_t page, key, offset, flags;
  } cases[] = {
      {12, 3, 56, 0},  // found twice: b, the later place, wins (its third statement, 7 words in)
      {3, 2, 32, 5},   // after the 4 words of the first statement
      {7, 3, 0, 0},    // first statement: offset 0
      {9, 0, 0, 0},    // in a file that is not a script
      {1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Table().key[c.page], c.key) << c.page;
    EXPECT_EQ(Table().codeOffset[c.page], c.offset) << c.page;
    EXPECT_EQ(Table().flags[c.page], c.flags) << c.page;
  }
  EXPECT_TRUE(Logged("page 20000"));
  EXPECT_TRUE(Logged("page -1"));
  // Scripts loaded only for the scan are released; b stays loaded.
  EXPECT_EQ(FindLoadedScript(-1, "a.gks"), 0);
  EXPECT_EQ(FindLoadedScript(-1, "b.gks"), bSlot);

  int32_t flags = -1;
  EXPECT_EQ(LocatePageCode(bSlot, 12, &flags), CodePosFromOffset(56));
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(LocatePageCode(bSlot, 7, nullptr), CodePosFromOffset(0));
  EXPECT_EQ(LocatePageCode(bSlot, 3, &flags), kNoCodePos);  // a's page, not b's
  EXPECT_EQ(flags, 5);
  EXPECT_EQ(LocatePageCode(bSlot, 100, nullptr), kNoCodePos);  // no scan found it
  EXPECT_EQ(LocatePageCode(bSlot, 20000, &flags), kNoCodePos);
  EXPECT_EQ(flags, 0);
}

TEST_F(PageTableTest, TheCacheIsReadAndBelievedOnlyWhereTheScriptAgrees) {
  Script("b.gks", "IPageStart 7\n@100 = 2\nIPageStart 12\n");
  Catalogue(2, "b.gks");
  const int slot = LoadScript(-1, "b.gks");
  ASSERT_NE(slot, 0);
  struct Case {
    const char* what;
    int32_t page, key, offset;
    uint32_t want;
  } cases[] = {
      {"right", 12, 3, 56, CodePosFromOffset(56)},
      {"another script's key", 12, 4, 56, kNoCodePos},
      {"no key", 12, 0, 56, kNoCodePos},
      {"off a word boundary", 12, 3, 52, kNoCodePos},
      {"past the code", 12, 3, 8000, kNoCodePos},
      {"negative", 12, 3, -8, kNoCodePos},
      {"a stale offset: another page stands there", 12, 3, 0, kNoCodePos},
      {"a stale offset: no IPageStart there", 7, 3, 8, kNoCodePos},
  };
  for (const Case& c : cases) {
    WriteBytes(game_ / "PageInfo", PageInfo(240008, c.page, c.key, c.offset, 0x30));
    ASSERT_EQ(BuildPageTable(), 1);
    EXPECT_EQ(Table().key[c.page], c.key) << c.what;  // taken from the file, not scanned
    EXPECT_EQ(Table().key[7], c.page == 7 ? c.key : 0) << c.what;
    int32_t flags = 0;
    EXPECT_EQ(LocatePageCode(slot, c.page, &flags), c.want) << c.what;
    EXPECT_EQ(flags, 0x30) << c.what;
  }
}

TEST_F(PageTableTest, PageResetPutsThePageWordsBack) {
  Progress.NamePlateOffset[0] = 4;
  Progress.NamePlateOffset[1] = 5;
  Progress.PageVoiceSet = 1;
  Progress.CurrentPageRead = 1;
  Progress.NamePlateFlags = 0x30;
  Progress.PreviousPageRead = 0;
  SkipFlags = static_cast<int32_t>(0xFFFFFFFFu);
  Operands().Run(RunIPageReset);
  EXPECT_EQ(Progress.NamePlateOffset[0], 0);
  EXPECT_EQ(Progress.NamePlateOffset[1], 0);
  EXPECT_EQ(Progress.PageVoiceSet, 0);
  EXPECT_EQ(Progress.CurrentPageRead, 0);
  EXPECT_EQ(Progress.NamePlateFlags, 1);
  EXPECT_EQ(Progress.PreviousPageRead, 1);
  EXPECT_EQ(static_cast<uint32_t>(SkipFlags), 0xF3FFF3FFu);
  ResetSkipState();
}

}  // namespace
