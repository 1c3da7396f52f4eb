// The save-file names: the three sets, IFNameSet's bounds and the joins.
#include <string>

#include "progress/progress_commands.h"
#include "progress/save_names.h"
#include "progress_fixture.h"

namespace {

using SaveNames = SaveFolderTest;

// Expects a return of 1 even for an empty name, so a join that is too long does not count as a
// failed call here. The last argument is 0, so no folder is made.
std::string Name(int32_t slot, std::string* magic = nullptr) {
  char name[kSaveNameSize];
  char m[kSaveMagicSize];
  EXPECT_EQ(MakeSaveFileName(name, m, slot, 0), 1);
  // Copied by length because a short magic is padded with zero bytes and a full one has no
  // terminator.
  if (magic) *magic = std::string(m, kSaveMagicSize);
  return name;
}

void NameSet(int32_t set, const std::string& folder, const std::string& base, const std::string& ext,
             const std::string& magic) {
  Operands().Int(set).Str(folder).Str(base).Str(ext).Str(magic).Run(RunIFNameSet);
}

TEST_F(SaveNames, DefaultsAndSlotNumbers) {
  std::string magic;
  // Slot -1 takes set 0 and 0x10000 takes set 2, whose empty defaults leave just "00.". The others
  // take set 1 and print their low byte as two hex digits: 0x1FF gives FF and -2 gives FE.
  struct Case {
    int32_t slot;
    const char* name;
    std::string magic;
  } cases[] = {
      {-1, "QX7D_gbl.dat", "QX7DG100"},       {0, "Save\\QX7D_s00.dat", "QX7DS100"},
      {0xFF, "Save\\QX7D_sFF.dat", "QX7DS100"}, {0x1FF, "Save\\QX7D_sFF.dat", "QX7DS100"},
      {-2, "Save\\QX7D_sFE.dat", "QX7DS100"},  {0x10000, "00.", std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Name(c.slot, &magic), c.name) << c.slot;
    EXPECT_EQ(magic, c.magic) << c.slot;
  }
}

TEST_F(SaveNames, IFNameSetTable) {
  const std::string trail = "\x83\x5C";  // a double-byte character whose trail byte is "\"
  // The set written must be the one the slot reads, or the case would see the defaults. At the
  // limit, 253 folder bytes plus the six of "\b00.e" make 259 and fit; 254 make 260 and give an
  // empty name. An extension keeps three bytes, or two when the third would be half a character.
  struct Case {
    const char* what;
    int32_t set;
    std::string folder, base, ext, magic;
    int32_t slot;
    std::string name, wantMagic;
  } cases[] = {
      {"empty folder", 1, "", "sv", "bin", "ABCD", 3, "sv03.bin", std::string("ABCD\0\0\0\0", 8)},
      {"a folder", 0, "Data", "QX7D_gbl", "dat", "QX7DG100", -1, "Data\\QX7D_gbl.dat", "QX7DG100"},
      {"folder ends in \\", 0, "Data\\", "g", "dat", "M", -1, "Data\\g.dat", std::string("M\0\0\0\0\0\0\0", 8)},
      {"trail byte 0x5C", 0, "F" + trail, "g", "dat", "M", -1, "F" + trail + "\\g.dat", std::string("M\0\0\0\0\0\0\0", 8)},
      {"long extension", 1, "", "s", "abcd", "MAGICWORDS", 1, "s01.abc", "MAGICWOR"},
      {"extension cut on a character", 1, "", "s", "ab\x82\xa0", "x", 1, "s01.ab", std::string("x\0\0\0\0\0\0\0", 8)},
      {"folder cut to 259 bytes", 2, std::string(300, 'f'), "", "", "", 0x10000, "", std::string(8, '\0')},
      {"join just fits", 2, std::string(253, 'f'), "b", "e", "", 0x10000, std::string(253, 'f') + "\\b00.e",
       std::string(8, '\0')},
      {"join one too long", 2, std::string(254, 'f'), "b", "e", "", 0x10000, "", std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    // Sets and log outlive a case, so both are cleared, or an earlier "longer than 259" could
    // satisfy a later check.
    ResetProgressState();
    log_.clear();
    NameSet(c.set, c.folder, c.base, c.ext, c.magic);
    std::string magic;
    EXPECT_EQ(Name(c.slot, &magic), c.name) << c.what;
    EXPECT_EQ(magic, c.wantMagic) << c.what;
    if (c.name.empty()) {
      EXPECT_TRUE(Logged("longer than 259")) << c.what;
    }
  }
  ResetProgressState();
  NameSet(2, std::string(300, 'f'), "", "", "");
  // The cut happens when the set is stored, before any name is joined.
  EXPECT_EQ(strlen(Progress.SaveNameSet[2].folder), 259u);
  NameSet(3, "x", "y", "z", "w");  // no such set
  NameSet(-1, "x", "y", "z", "w");
  // Sets 0 and 1 still hold their defaults, so the refused numbers did not spill into them.
  EXPECT_EQ(Name(-1), "QX7D_gbl.dat");
  EXPECT_EQ(Name(5), "Save\\QX7D_s05.dat");
}

TEST_F(SaveNames, FoldersAreMadeOnlyWhenAsked) {
  NameSet(0, "Data\\Deep", "g", "dat", "QX7DG100");
  char name[kSaveNameSize];
  // The magic pointer may be null when just the name is wanted.
  MakeSaveFileName(name, nullptr, -1, 0);
  EXPECT_FALSE(fs::exists(game_ / "Data"));
  MakeSaveFileName(name, nullptr, -1, 1);
  EXPECT_TRUE(fs::is_directory(game_ / "Data" / "Deep"));
  EXPECT_FALSE(fs::exists(game_ / "Data" / "Deep" / "g.dat"));  // the last component is never made
  // An existing folder in another case is used as it is.
  fs::create_directories(game_ / "save");
  MakeSaveFileName(name, nullptr, 4, 1);
  // Tells the two spellings apart only on a case-sensitive file system.
  EXPECT_FALSE(fs::exists(game_ / "Save"));
  // With writing enabled, setting one global flag is enough to create the file under set 0's name,
  // in the folder made above.
  Progress.GlobalWriteEnabled = 1;
  SetGlobalFlag(1);
  EXPECT_TRUE(fs::exists(game_ / "Data" / "Deep" / "g.dat"));
}

}  // namespace
