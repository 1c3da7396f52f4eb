// The global save file: its bytes, its tests on reading, when it is
// written, and where.
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "progress/global_save.h"
#include "progress/progress_commands.h"
#include "progress/save_names.h"
#include "progress_fixture.h"

namespace {

// FillData and ExpectedFile state the same data twice, once through the struct's fields and once
// as offsets in the file, so a value changed in one must be changed in the other.
class GlobalSaveFile : public SaveFolderTest {
 protected:
  // Something in every block, at both ends of each.
  void FillData() {
    GlobalSaveDataRecord& d = Progress.GlobalSaveData;
    d.ReadFlags[0] = 0x80000001u;
    d.ReadFlags[624] = 0x10u;
    d.GlobalFlags[0] = 1u << 11;
    d.GlobalFlags[99] = 0x80000000u;
    // As a signed value, -1 must reach the file as the four bytes of 0xFFFFFFFF at offset 2928.
    d.GlobalValues[0] = -1;
    d.GlobalValues[11] = 0x10123;
    d.GlobalValues[399] = 7;
    d.ChoiceRecords[0] = {12, 0x80000001u};
    d.ChoiceRecords[199] = {19999, 5};
  }
  fs::path File() const { return game_ / "QX7D_gbl.dat"; }
  // The file as the layout says it must be, built here field by field.
  Bytes ExpectedFile(const char* magic) {
    // The blocks follow a 28-byte header without gaps: 625 words of read flags at 28, 100 words of
    // global flags at 2528, 400 values at 2928 and 200 records of 8 bytes at 4528, which end at
    // 4528 + 1600 = 6128.
    Bytes b(6128, 0);
    // Six 16-bit fields fill bytes 0 to 11 and the magic fills 12 to 19. The date must be the one
    // the writer sees under the fixture, or the headers differ.
    const uint16_t t[6] = {2024, 3, 15, 13, 45, 30};
    for (int i = 0; i < 6; ++i) PutLe(b, 2 * i, t[i], 2);
    memcpy(b.data() + 12, magic, 8);
    // Only these 20 bytes are scrambled. The call works in place and adds 8 bytes, so n comes back
    // as 28, where the plain blocks begin.
    uint32_t n = 20;
    EXPECT_EQ(ScrambleBuffer(b.data(), &n, 0), 1);
    EXPECT_EQ(n, 28u);
    PutLe(b, 28 + 0, 0x80000001u);
    PutLe(b, 28 + 624 * 4, 0x10u);
    PutLe(b, 2528 + 0, 1u << 11);
    PutLe(b, 2528 + 99 * 4, 0x80000000u);
    PutLe(b, 2928 + 0, 0xFFFFFFFFu);
    PutLe(b, 2928 + 11 * 4, 0x10123);
    PutLe(b, 2928 + 399 * 4, 7);
    PutLe(b, 4528, 12);
    PutLe(b, 4532, 0x80000001u);
    PutLe(b, 4528 + 199 * 8, 19999);
    PutLe(b, 4528 + 199 * 8 + 4, 5);
    return b;
  }
};

TEST_F(GlobalSaveFile, WriterGivesTheLayoutsBytes) {
  FillData();
  Progress.GlobalWriteEnabled = 1;
  ASSERT_EQ(WriteGlobalSave(), 1);
  Bytes file = ReadBytes(File());
  // ExpectedFile calls ScrambleBuffer itself, so this comparison alone would still pass if writer
  // and test scrambled differently from before in the same way. The literal header bytes catch
  // that.
  EXPECT_EQ(file, ExpectedFile("QX7DG100"));
  // Fixed bytes of the scrambled header (time 2024-03-15 13:45:30, the
  // build's key, trailer word 0x600DF00D): a change of the header or the
  // scrambler would make every global file already written unreadable.
  const Bytes header = {0x46, 0xCF, 0x2B, 0x68, 0x2A, 0xBF, 0x0E, 0x74, 0x51, 0xA1, 0x25, 0x62, 0x94, 0xE0,
                        0x23, 0xB8, 0xE4, 0x3F, 0x01, 0x3E, 0x74, 0x1C, 0xA7, 0x97, 0x49, 0x0C, 0x6E, 0x94};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 28), header);
}

TEST_F(GlobalSaveFile, RoundTripAlsoUnderAnFbxName) {
  for (const char* ext : {"dat", "FBX"}) {
    // Each round sets its state up anew, so the second name cannot pass on data or switches left
    // by the first.
    ResetProgressState();
    // The operands are 0 for the global file, then folder, file name, extension and magic.
    Operands().Int(0).Str("").Str("QX7D_gbl").Str(ext).Str("QX7DG100").Run(RunIFNameSet);
    FillData();
    Progress.GlobalWriteEnabled = 1;
    ASSERT_EQ(WriteGlobalSave(), 1) << ext;
    const GlobalSaveDataRecord written = Progress.GlobalSaveData;
    // Without clearing the memory, the comparison would succeed even if the read loaded nothing.
    Progress.GlobalSaveData = {};
    ASSERT_EQ(ReadGlobalSave(), 1) << ext;  // read raw: an "FBX" name is not unpacked
    EXPECT_EQ(memcmp(&written, &Progress.GlobalSaveData, sizeof written), 0) << ext;
  }
}

// Each case spoils a good file in one respect, so the reason told can be checked exactly. The read
// must return 0, leave the memory alone and rename the file with its bytes unchanged.
TEST_F(GlobalSaveFile, ARefusedFileKeepsTheDefaultsAndIsMovedAside) {
  FillData();
  Progress.GlobalWriteEnabled = 1;
  ASSERT_EQ(WriteGlobalSave(), 1);
  const Bytes good = ReadBytes(File());
  Bytes foreignMagic;
  {
    // This file is whole and scrambled with the right key; only the last character of its magic
    // differs from the name set again below, so it can fail on nothing but the magic.
    Operands().Int(0).Str("").Str("QX7D_gbl").Str("dat").Str("QX7DG101").Run(RunIFNameSet);
    ASSERT_EQ(WriteGlobalSave(), 1);
    foreignMagic = ReadBytes(File());
    Operands().Int(0).Str("").Str("QX7D_gbl").Str("dat").Str("QX7DG100").Run(RunIFNameSet);
  }
  Bytes otherKey;
  {
    // The key is shared by writing and reading. Unless the starting key is derived again
    // afterwards, the reads below would accept this file and refuse the others for the wrong
    // reason.
    DeriveScrambleKey(build_settings::kScrambleStartKey + 1);
    ASSERT_EQ(WriteGlobalSave(), 1);
    otherKey = ReadBytes(File());
    DeriveScrambleKey(build_settings::kScrambleStartKey);
  }
  Bytes shortFile(good.begin(), good.end() - 1);
  Bytes longFile = good;
  longFile.push_back(0);
  Bytes badTrailer = good;
  // Byte 23 lies in the 8 bytes that scrambling added (20 to 27), so one flipped bit there spoils
  // the header while size and blocks stay right.
  badTrailer[23] ^= 0x10;
  struct Case {
    const char* name;
    const Bytes* bytes;
    const char* reason;
  } cases[] = {{"6127 bytes", &shortFile, "size"},        {"6129 bytes", &longFile, "size"},
               {"bad trailer", &badTrailer, "descramble"}, {"another key", &otherKey, "descramble"},
               {"one magic byte", &foreignMagic, "magic"}};
  for (const Case& c : cases) {
    // The prefix also matches the copy put aside by the case before, which would break the count
    // of exactly one below.
    for (const std::string& n : FilesStartingWith(game_, "QX7D_gbl.dat")) fs::remove(game_ / n);
    WriteBytes(File(), *c.bytes);
    Progress.GlobalSaveData = {};
    // The good file holds 0 here, so a 4 that survives shows that the refused read neither loaded
    // the file nor cleared the memory.
    Progress.GlobalSaveData.GlobalValues[31] = 4;  // a default in memory
    const GlobalSaveDataRecord before = Progress.GlobalSaveData;
    log_.clear();
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadGlobalSave(), 0) << c.name;
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(memcmp(&before, &Progress.GlobalSaveData, sizeof before), 0) << c.name;
    EXPECT_TRUE(Logged("refused")) << c.name;
    EXPECT_TRUE(Logged(c.reason)) << c.name;
    EXPECT_FALSE(fs::exists(File())) << c.name;
    std::vector<std::string> aside = FilesStartingWith(game_, "QX7D_gbl.dat.bad-");
    ASSERT_EQ(aside.size(), 1u) << c.name;
    EXPECT_EQ(ReadBytes(game_ / aside[0]), *c.bytes) << c.name;
    // The player is told in one line: which file, why, and where it went.
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    // rfind with position 0 matches only at the start, so the line must begin with the full path.
    EXPECT_EQ(told.rfind(File().string() + ": the global save is damaged (", 0), 0u) << told;
    EXPECT_NE(told.find(c.reason), std::string::npos) << told;
    EXPECT_NE(told.find("kept as " + (game_ / aside[0]).string() + ", "), std::string::npos) << told;
  }
  // A file that is missing is no damage: nothing is said.
  for (const std::string& n : FilesStartingWith(game_, "QX7D_gbl.dat")) fs::remove(game_ / n);
  testing::internal::CaptureStderr();
  // A missing file returns 0 just as a refused one does; the silence on stderr is what tells them
  // apart.
  EXPECT_EQ(ReadGlobalSave(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(GlobalSaveFile, TheSaveRootsFileHidesAnArchivedOneWhichStillStarts) {
  // A starting file shipped in an archive is read while nothing was written.
  FillData();
  Progress.GlobalWriteEnabled = 1;
  ASSERT_EQ(WriteGlobalSave(), 1);
  Bytes shipped = ReadBytes(File());
  fs::remove(File());
  // An archive of one entry: 20 header bytes, one more byte, then a 24-byte entry at 21, the
  // offset stored at 8. The entry holds the data's position, its size and the name.
  Bytes fpk(20 + 1 + 24, 0);
  // The literal is split because an octal escape takes up to three digits: joined, the text would
  // give a byte of value 1 followed by "00".
  memcpy(fpk.data(), "FPK\0" "0100", 8);
  PutLe(fpk, 8, 21);
  PutLe(fpk, 12, 1);
  // The size is still 45 here, as the shipped bytes are appended later, so 45 is where they will
  // start.
  PutLe(fpk, 21 + 4, static_cast<uint32_t>(fpk.size()));
  PutLe(fpk, 21 + 8, static_cast<uint32_t>(shipped.size()));
  memcpy(fpk.data() + 21 + 12, "QX7D_gbl.dat", 12);
  fpk.insert(fpk.end(), shipped.begin(), shipped.end());
  WriteBytes(game_ / "QX7D_Sys.fpk", fpk);
  ASSERT_GT(MountArchive("QX7D_Sys.fpk", 0), 0);
  Progress.GlobalSaveData = {};
  ASSERT_EQ(ReadGlobalSave(), 1);
  EXPECT_EQ(Progress.GlobalSaveData.GlobalValues[399], 7);
  // Once written, the save root's file is the one read.
  SetGlobalValue(399, 8);
  // SetGlobalValue wrote the file by itself, since writing is still enabled. Clearing the memory
  // makes the 8 come from disk, against the 7 in the archive.
  Progress.GlobalSaveData = {};
  ASSERT_EQ(ReadGlobalSave(), 1);
  EXPECT_EQ(Progress.GlobalSaveData.GlobalValues[399], 8);
}

// Every write the data-file layer starts, for the global file.
int g_writes = 0;
void CountWrite(const char* host, uint32_t, void*) {
  if (std::string(host).find("QX7D_gbl") != std::string::npos) ++g_writes;
}

// The steps build on each other and cannot be reordered. The flag set in the first step is in
// memory though not written, and the first ISaveGbl writes nothing but lets later changes write,
// so setting that flag again is no change.
TEST_F(GlobalSaveFile, WriteRules) {
  SetDataWriteObserver(CountWrite, nullptr);
  auto flagSet = [](int32_t f, int32_t on) { Operands().Int(f).Int(on).Run(RunIGblFlgSet); };
  struct Step {
    const char* name;
    std::function<void()> act;
    int writes;
  } steps[] = {
      {"a change before writing is enabled", [&] { flagSet(5, 1); }, 0},
      {"the first ISaveGbl", [] { Operands().Run(RunISaveGbl); }, 0},
      {"the second ISaveGbl", [] { Operands().Run(RunISaveGbl); }, 1},
      {"a flag already set", [&] { flagSet(5, 1); }, 0},
      {"a flag cleared", [&] { flagSet(5, 0); }, 1},
      {"IGblFlgMsk of a clear flag", [] { Operands().Int(5).Run(RunIGblFlgMsk); }, 0},
      {"a value unchanged", [] { SetGlobalValue(31, 0); }, 0},
      {"a value changed", [] { SetGlobalValue(31, 2); }, 1},
      {"a new page read", [] { MarkPageRead(19999); }, 1},
      {"a page read before", [] { MarkPageRead(19999); }, 0},
      {"IGblValSet of five changed values",
       [] {
         for (int i = 0; i < 5; ++i) RegisterFile[100 + i] = 40 + i;
         Operands().Int(200).Int(100).Int(5).Run(RunIGblValSet);
       },
       1},
      {"IGblValSet of the same values", [] { Operands().Int(200).Int(100).Int(5).Run(RunIGblValSet); }, 0},
      {"ILoadGbl reads only", [] { Operands().Run(RunILoadGbl); }, 0},
      {"an index out of range", [] { SetGlobalValue(400, 1); MarkPageRead(20000); }, 0},
  };
  for (const Step& s : steps) {
    // The counter starts at 0 for each step, so a step answers only for its own writes.
    g_writes = 0;
    s.act();
    EXPECT_EQ(g_writes, s.writes) << s.name;
  }
  // Register 104 held 40 + 4 and went to value 204, the last of the five; it is still there after
  // ILoadGbl.
  EXPECT_EQ(GetGlobalValue(204), 44);
  EXPECT_EQ(IsPageRead(19999), 1);
}

TEST_F(GlobalSaveFile, AFailedWriteLeavesTheOldFile) {
  FillData();
  Progress.GlobalWriteEnabled = 1;
  ASSERT_EQ(WriteGlobalSave(), 1);
  const Bytes old = ReadBytes(File());
  for (int64_t n : {int64_t(0), int64_t(1000), int64_t(6127)}) {
    SetDataWriteFailure(n);
    // Each round changes the data, so an old file that was overwritten would show. The last round
    // leaves 6127 + 1 = 6128 in memory, the number expected at the end.
    Progress.GlobalSaveData.GlobalValues[1] = static_cast<int32_t>(n) + 1;
    log_.clear();
    EXPECT_EQ(WriteGlobalSave(), 0) << n;
    EXPECT_EQ(FileError, 49) << n;
    EXPECT_TRUE(Logged("not written")) << n;
    EXPECT_EQ(ReadBytes(File()), old) << n;
    EXPECT_TRUE(FilesStartingWith(game_, ".QX7D_gbl.dat.tmp").empty()) << n;
  }
  SetDataWriteFailure(-1);
  EXPECT_EQ(WriteGlobalSave(), 1);  // the change in memory is carried by the next write
  Progress.GlobalSaveData = {};
  ASSERT_EQ(ReadGlobalSave(), 1);
  EXPECT_EQ(GetGlobalValue(1), 6128);
}

TEST_F(GlobalSaveFile, ValueCommandsStopAtTheEndOfTheirTables) {
  for (int i = 0; i < 400; ++i) Progress.GlobalSaveData.GlobalValues[i] = 1000 + i;
  // Both value commands take the destination first. Here values 397 to 399 go to registers 10 to
  // 12, and the last two of the five asked for lie past the table.
  Operands().Int(10).Int(397).Int(5).Run(RunIGblValGet);
  EXPECT_EQ(RegisterFile[10], 1397);
  EXPECT_EQ(RegisterFile[12], 1399);
  EXPECT_EQ(RegisterFile[13], 0);
  EXPECT_TRUE(Logged("out of range"));
  Operands().Int(4998).Int(1).Int(3).Run(RunIGblValGet);
  EXPECT_EQ(RegisterFile[4998], 1001);
  EXPECT_EQ(RegisterFile[4999], 1002);
  RegisterFile[4999] = 5;
  // Only register 4999 exists to be copied, into value 7; value 8 keeps its 1008.
  Operands().Int(7).Int(4999).Int(3).Run(RunIGblValSet);
  EXPECT_EQ(GetGlobalValue(7), 5);
  EXPECT_EQ(GetGlobalValue(8), 1008);
  Operands().Int(9).Int(0).Int(-3).Run(RunIGblValSet);  // a count of 0 or less copies nothing
  EXPECT_EQ(GetGlobalValue(9), 1009);
  Operands().Int(3199).Run(RunIGblFlgSet);  // on defaults to 1
  Operands().Int(20).Int(3199).Run(RunIGblFlgGet);
  EXPECT_EQ(RegisterFile[20], 1);
  log_.clear();
  // Register 20 still holds 1, so the 0 shows that a flag past 3199 is answered with 0 and not
  // skipped.
  Operands().Int(20).Int(3200).Run(RunIGblFlgGet);
  EXPECT_EQ(RegisterFile[20], 0);
  EXPECT_TRUE(Logged("GlobalFlags"));
}

TEST_F(GlobalSaveFile, AReadOnlyProgramFolderSavesBelowTheUsersData) {
  fs::path xdg = root_ / "data home";
  const char* oldXdg = getenv("XDG_DATA_HOME");
  // The text is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer only tells whether the variable was set.
  std::string saved = oldXdg ? oldXdg : "";
  setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  SetProgramFolderReadOnlyForTests(true);
  // The choice depends on the variable and the read-only switch, so both must be set before this
  // call.
  EXPECT_EQ(ChooseSaveRoot(game_.c_str()), kSaveRootUserData);
  fs::path folder = xdg / "vorlane" / "game";
  EXPECT_EQ(fs::path(GetSaveRootPath()), folder);
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat((xdg / "vorlane").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  FillData();
  Progress.GlobalWriteEnabled = 1;
  ASSERT_EQ(WriteGlobalSave(), 1);
  EXPECT_EQ(ReadBytes(folder / "QX7D_gbl.dat"), ExpectedFile("QX7DG100"));
  EXPECT_FALSE(fs::exists(File()));
  // Folders of the names are made below the root too.
  Operands().Int(0).Str("Data\\Sub").Str("g").Str("dat").Str("QX7DG100").Run(RunIFNameSet);
  ASSERT_EQ(WriteGlobalSave(), 1);
  EXPECT_TRUE(fs::exists(folder / "Data" / "Sub" / "g.dat"));
  Progress.GlobalSaveData = {};
  EXPECT_EQ(ReadGlobalSave(), 1);
  EXPECT_EQ(GetGlobalValue(399), 7);

  // Names that would leave the root are refused.
  for (const char* bad : {"..\\x", "\\abs", "C:\\x", "Data\\..\\..\\x"}) {
    // The last name goes down one folder and up two, so it leaves the root although it begins
    // inside it.
    Operands().Int(0).Str(bad).Str("g").Str("dat").Str("QX7DG100").Run(RunIFNameSet);
    log_.clear();
    EXPECT_EQ(WriteGlobalSave(), 0) << bad;
    EXPECT_TRUE(Logged("not written")) << bad;
  }
  // From the chosen folder, "..\x" would land here, one level up.
  EXPECT_FALSE(fs::exists(xdg / "vorlane" / "x"));
  EXPECT_FALSE(fs::exists(root_ / "x"));
  if (oldXdg)
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
