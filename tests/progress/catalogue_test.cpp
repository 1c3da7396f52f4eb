// The scenario file catalogue: registration, queries and the name look-up.
#include <string>

#include "progress/file_catalogue.h"
#include "progress/progress_commands.h"
#include "progress_fixture.h"

namespace {

class Catalogue : public ProgressTest {
 protected:
  void Set(int32_t key, const std::string& name) { Operands().Int(key).Str(name).Run(RunIFileSet); }
};

TEST_F(Catalogue, RegisterQueryAndReuseAFreedPlace) {
  Operands().Int(5).Str("a01").Int(1).Int(2).Run(RunIFileSet);
  Operands().Int(10).Int(0x1).Int(1).Run(RunIFileNum);
  EXPECT_EQ(RegisterFile[10], 1);
  RegisterFile[20 + 2] = 77;
  Operands().Int(20).Int(0).Int(0x3).Int(1).Int(2).Run(RunIFileVal);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(RegisterFile[20 + i], i == 0 ? 1 : i == 1 ? 2 : 0) << i;
  EXPECT_EQ(Progress.FileCatalogue[0].storedKey, 6);

  Operands().Int(5).Run(RunIFileReset);
  EXPECT_EQ(Progress.FileCatalogue[0].storedKey, 0);
  EXPECT_EQ(GetCatalogueFileName(6), nullptr);
  // The freed place keeps its attributes for the next entry.
  Set(9, "b");
  EXPECT_STREQ(GetCatalogueFileName(10), "b");
  EXPECT_EQ(Progress.FileCatalogue[0].attributes[0], 1);
  EXPECT_EQ(Progress.FileCatalogue[0].attributes[1], 2);
}

TEST_F(Catalogue, ConditionMaskTests) {
  Operands().Int(1).Str("x").Int(-1).Int(6).Run(RunIFileSet);
  Operands().Int(2).Str("y").Int(3).Int(4).Run(RunIFileSet);
  struct Case {
    uint32_t mask;
    int32_t q0, q1;
    int want;
  } cases[] = {
      {0, 0, 0, 2},                 // mask 0: every used place
      {0x1, 3, 0, 1},               // ==
      {0x100, 3, 0, 1},             // !=
      {0x10000, 0, 0, 1},           // >= signed: -1 is not >= 0
      {0x10000, -1, 0, 2},          //
      {0x2000000, 0, 2, 1},         // attribute 1 & 2: 6 yes, 4 no
      {0x10000 | 0x200, 0, 6, 1},   // both tests must pass
  };
  for (const Case& c : cases) {
    int32_t q[8] = {c.q0, c.q1};
    EXPECT_EQ(CountCatalogueMatches(c.mask, q), c.want) << std::hex << c.mask;
  }
  int32_t q[8] = {};
  EXPECT_EQ(FindCatalogueMatch(0, q, 1), 1);
  EXPECT_EQ(FindCatalogueMatch(0, q, 2), -1);
  // No match leaves the registers alone.
  RegisterFile[30] = 55;
  Operands().Int(30).Int(5).Int(0).Run(RunIFileVal);
  EXPECT_EQ(RegisterFile[30], 55);
}

TEST_F(Catalogue, StringsPackedWithinTheRegisterFile) {
  Operands().Int(1).Str("n").Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Str("fifteen bytes..").Run(
      RunIFileSet);
  RegisterFile[4996] = 9;
  Operands().Int(4996).Int(0).Int(0).Int(0).Run(RunIFileStr);
  EXPECT_EQ(RegisterFile[4996], 9);  // 4996 + 4 is not below 5000
  Operands().Int(4995).Int(0).Int(0).Int(0).Run(RunIFileStr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&RegisterFile[4995])), "fifteen bytes..");
  EXPECT_EQ(RegisterFile[4999], 0);
  Operands().Int(10).Int(0).Int(4).Int(0).Run(RunIFileStr);  // string number out of range
  EXPECT_EQ(RegisterFile[10], 0);
}

TEST_F(Catalogue, NameLookUpHasABoundary) {
  Set(1, "bgm10.ogg");
  Set(2, "bgm1");
  Set(3, "Sound\\Track");
  Set(4, "scen\\a01.gks");
  Set(5, "\x83\x41x.png");  // a double-byte character whose trail byte is 'A'
  Set(6, "");
  struct Case {
    const char* name;
    CatalogueNameRule rule;
    int32_t want;
  } cases[] = {
      {"bgm1.ogg", kCatalogueFileName, 3},          // not the earlier bgm10
      {"BGM10.WAV", kCatalogueFileName, 2},         // case folds, extension ignored
      {"sound\\track.ogg", kCatalogueFileName, 4},  //
      {"Sound\\Trac.ogg", kCatalogueFileName, 0},   // a shorter name is no match
      {"scen\\A01.gks", kCatalogueScriptName, 5},   // up to and including the dot
      {"scen\\a0.gks", kCatalogueScriptName, 0},    //
      {"\x83\x41x.bmp", kCatalogueFileName, 6},     //
      {"\x83\x61x.bmp", kCatalogueFileName, 0},     // trail bytes are not folded
      {"", kCatalogueFileName, 0},
      {".ogg", kCatalogueFileName, 0},
      {"averyveryveryverylongnamethatdoesnotfit.ogg", kCatalogueFileName, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CatalogueKeyOfFile(c.name, c.rule), c.want) << c.name;
}

TEST_F(Catalogue, LongNamesAndFullCatalogueAreRefused) {
  Set(1, std::string(32, 'a'));
  EXPECT_EQ(Progress.FileCatalogue[0].storedKey, 0);
  EXPECT_TRUE(Logged("longer than 31"));
  Set(1, std::string(31, 'a'));
  EXPECT_EQ(Progress.FileCatalogue[0].storedKey, 2);
  // Strings longer than a place holds are cut on a whole character.
  std::string s(254, 's');
  s += "\x82\xa0";
  Operands().Int(2).Str("b").Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Int(0).Str(s).Run(RunIFileSet);
  EXPECT_EQ(std::string(Progress.FileCatalogue[1].strings[0]), std::string(254, 's'));
  for (int i = 2; i < kFileCatalogueSize; ++i) Set(i, "f");
  log_.clear();
  Set(5000, "late");
  EXPECT_TRUE(Logged("full"));
  EXPECT_EQ(CatalogueKeyOfFile("late", kCatalogueFileName), 0);
}

}  // namespace
