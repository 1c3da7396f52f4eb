// The archive packer and the data-file viewer, end to end: archives made by
// fpkpack are found by datafile in the engine's override order.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "fixtures.h"

namespace {

// Holds one finished tool run; status is the exit code, or -1 when the tool did not exit by
// itself, such as when a signal ended it.
struct ToolRun {
  int status;
  std::string out, err;
};

class Tools : public ProgramFolderTest {
 protected:
  // GTEST_SKIP in SetUp keeps the test body from running, so a build without these two programs
  // reports skips and not failures.
  void SetUp() override {
    ProgramFolderTest::SetUp();
    if (!fs::exists(fs::path(TOOLS_BIN_DIR) / "fpkpack") || !fs::exists(fs::path(TOOLS_BIN_DIR) / "datafile"))
      GTEST_SKIP() << "tools not built";
  }
  // Runs a tool through the shell and collects its two output streams from files in the working
  // directory. Only the program path is quoted here: args go in as they are, so a caller must
  // quote paths, backslashes and wildcards itself. The capture files are removed before returning,
  // so they are not there when a test looks at the folder afterwards.
  ToolRun Exec(const std::string& tool, const std::string& args) {
    const std::string program = (fs::path(TOOLS_BIN_DIR) / tool).string();
    std::string cmd = "'" + program + "' " + args + " >run.out 2>run.err";
    int st = system(cmd.c_str());
    Bytes o = ReadFile("run.out"), e = ReadFile("run.err");
    fs::remove("run.out");
    fs::remove("run.err");
    // system() gives a wait status, not an exit code, so it has to be unpacked before it is
    // compared with 0, 1 or 2.
    return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, std::string(o.begin(), o.end()), std::string(e.begin(), e.end())};
  }
  ToolRun Find(const std::string& category, const std::string& name) {
    const std::string game = game_.string();
    return Exec("datafile", "'" + game + "' '" + category + "' '" + name + "'");
  }
};

TEST_F(Tools, DatafileFindsPackedEntriesInOverrideOrder) {
  const std::string cursor(3000, 'c');
  WriteFile(root_ / "ad1/bg01.png", "patch1");
  WriteFile(root_ / "ad1/cur.png", cursor);
  // Differs from the patch's bg01.png only in case, so both archives answer to the same name and
  // the lookup has to choose one.
  WriteFile(root_ / "grp/BG01.png", "base");
  WriteFile(root_ / "grp/bg02.png", "base2");
  WriteFile(root_ / "sub/x.png", "nested x");
  WriteFile(root_ / "sys/table.txt", "a scrambled table");
  WriteFile("GRAPH/Loose.PNG", "loose file");
  const std::string rootPath = root_.string();
  // Opens a shell quote that each use below must close: root + "ad1'" becomes one quoted path.
  const std::string root = "'" + rootPath + "/";
  // Patterns match without regard to case.
  ASSERT_EQ(Exec("fpkpack", "QX7D_AD1.fpk " + root + "ad1' --prefix 'Graph\\' --fbx 'CUR.*'").status, 0);
  // Must run before grp is packed: sub.fpk is written into that folder and so becomes an archive
  // nested in QX7D_Grp.fpk.
  ASSERT_EQ(Exec("fpkpack", root + "grp/sub.fpk' " + root + "sub' --prefix 'Sub\\'").status, 0);
  ASSERT_EQ(Exec("fpkpack", "QX7D_Grp.fpk " + root + "grp' --prefix 'Graph\\'").status, 0);
  ASSERT_EQ(Exec("fpkpack", "QX7D_Sys.fpk " + root + "sys' --prefix 'Dat\\' --scramble '*.txt'").status, 0);

  // The name has no extension, and the patch archive at row 0 wins over the base archive at row 2.
  ToolRun r = Find("Graph", "bg01");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "patch1");
  EXPECT_EQ(r.err, "found in archive 'QX7D_AD1.fpk' (row 0), entry 'Graph\\bg01.png'\n");

  r = Find("Graph", "BG02.png");
  EXPECT_EQ(r.out, "base2");
  EXPECT_NE(r.err.find("'QX7D_Grp.fpk' (row 2)"), std::string::npos);

  // The --fbx pattern matched cur.png, so the entry is stored as cur.FBX, yet the viewer must give
  // back the original 3000 bytes.
  r = Find("Graph", "cur");
  EXPECT_EQ(r.out, cursor);
  EXPECT_NE(r.err.find("entry 'Graph\\cur.FBX'"), std::string::npos);

  // The prefixes of the outer and the nested archive add up: 'Graph\' + 'Sub\' + x.png. The nested
  // archive has row 3, right after its container at row 2.
  r = Find("graph", "sub\\x");
  EXPECT_EQ(r.out, "nested x");
  EXPECT_NE(r.err.find("(row 3), entry 'Graph\\Sub\\x.png'"), std::string::npos);

  // The text comes out readable although the entry is stored scrambled; the flag shows only in the
  // message.
  r = Find("Dat", "table");
  EXPECT_EQ(r.out, "a scrambled table");
  EXPECT_NE(r.err.find("entry 'Dat\\table.txt', scrambled"), std::string::npos);

  // The message gives the spelling on disk, not the one asked for.
  r = Find("Graph", "loose");
  EXPECT_EQ(r.out, "loose file");
  EXPECT_EQ(r.err, "found as loose file 'GRAPH/Loose.PNG'\n");

  r = Find("Graph", "nothing");
  // Status 1 means that the search ran and found nothing; bad arguments give 2.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

// Every tool answers --help (and -h), among other arguments too, with its
// usage line and options on standard output and status 0.
TEST_F(Tools, EveryToolAnswersHelp) {
  for (const char* tool : {"datafile", "demopics", "fpkpack", "gkc", "gkrun", "mkmovie", "sndsynth"}) {
    SCOPED_TRACE(tool);
    ASSERT_TRUE(fs::exists(fs::path(TOOLS_BIN_DIR) / tool));
    for (const char* args : {"--help", "-h", "somewhere --help"}) {
      const ToolRun r = Exec(tool, args);
      EXPECT_EQ(r.status, 0) << args;
      // rfind with position 0 can match only at the very start, so nothing may be printed before
      // the usage line.
      EXPECT_EQ(r.out.rfind(std::string("usage: ") + tool + " ", 0), 0u) << r.out;
      EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
      EXPECT_EQ(r.err, "") << args;
    }
    EXPECT_FALSE(fs::exists("somewhere")) << "help runs nothing";
  }
  // The options each help names.
  const struct {
    const char* tool;
    std::vector<const char*> says;
  } options[] = {
      {"fpkpack", {"--prefix", "--scramble", "--fbx", "QX7D_Sys.fpk", "QX7D_AD9.fpk", "12 bytes"}},
      {"datafile", {"Script", "ScrBin", "Graph", "Sound", "SE", "Voice", "BGM", "Movie", "Dat"}},
      {"gkc", {"-o FILE.gkx", "ScrBin", "Shift-JIS", "UTF-8"}},
      {"gkrun", {"--steps", "--regs", "--audio", "--shot", "--box-font", "--input", "saves"}},
      {"mkmovie", {"--size", "--fps", "--seconds", "--frames", "--tone", "--colours"}},
  };
  for (const auto& o : options) {
    const std::string help = Exec(o.tool, "--help").out;
    // A plain substring search: the help may be reworded freely as long as these words stay in it.
    for (const char* word : o.says) EXPECT_NE(help.find(word), std::string::npos) << o.tool << ": " << word;
  }
}

TEST_F(Tools, FpkpackLeavesOutTheArchiveItWrites) {
  // Packing a folder into an archive inside it, twice: the second archive
  // must not hold the first as a nested archive.
  WriteFile(root_ / "self/a.txt", "a");
  const std::string archive = (root_ / "self/QX7D_AD1.fpk").string(), folder = (root_ / "self").string();
  const std::string out = "'" + archive + "' '" + folder + "'";
  ASSERT_EQ(Exec("fpkpack", out).status, 0);
  ASSERT_EQ(Exec("fpkpack", out).status, 0);
  Bytes fpk = ReadFile(root_ / "self/QX7D_AD1.fpk");
  // Stops the test here if the file is too short for the four bytes read next.
  ASSERT_GE(fpk.size(), 16u);
  // Bytes 12 to 15 are put together as a little-endian entry count. It must be 1, for a.txt alone;
  // counting the first archive as well would make it 2.
  EXPECT_EQ(fpk[12] | fpk[13] << 8 | fpk[14] << 16 | fpk[15] << 24, 1);
}

TEST_F(Tools, FpkpackRefusesWhatCannotBeAnEntry) {
  // One folder for each reason to refuse: a 17-character name, two names equal but for case, and a
  // subfolder. The second needs a file system that tells case apart, or A.txt would overwrite
  // a.TXT.
  WriteFile(root_ / "long/averylongname.png", "x");
  WriteFile(root_ / "dup/a.TXT", "1");
  WriteFile(root_ / "dup/A.txt", "2");
  WriteFile(root_ / "dir/sub/x.png", "x");
  for (const char* folder : {"long", "dup", "dir"}) {
    SCOPED_TRACE(folder);
    ToolRun r = Exec("fpkpack", "out.fpk '" + (root_ / folder).string() + "'");
    // Status 1 is for input that was read but cannot be packed; input that cannot be read gives 2.
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_FALSE(fs::exists("out.fpk"));
  }
}

// Every failure is one line on standard error, and no archive is left.
bool OneLine(const std::string& err) { return !err.empty() && err.find('\n') == err.size() - 1; }

TEST_F(Tools, FpkpackReportsWhatItCannotRead) {
  WriteFile(root_ / "loop/a.txt", "a");
  // Link targets are relative to the link's own folder, so this link leads to itself, while a2 and
  // b below lead to each other. Neither can ever be resolved.
  fs::create_symlink("self", root_ / "loop/self");
  WriteFile(root_ / "pair/a.txt", "a");
  fs::create_symlink("b", root_ / "pair/a2");
  fs::create_symlink("a2", root_ / "pair/b");
  // The folder "missing" is not created, which covers a source that does not exist.
  for (const char* folder : {"loop", "pair", "missing"}) {
    SCOPED_TRACE(folder);
    ToolRun r = Exec("fpkpack", "out.fpk '" + (root_ / folder).string() + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(OneLine(r.err)) << r.err;
    EXPECT_NE(r.err.find("cannot be read"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists("out.fpk"));
  }
  // A link that leads nowhere is no file, and is left out as before.
  WriteFile(root_ / "dangling/a.txt", "a");
  fs::create_symlink("nowhere", root_ / "dangling/gone.txt");
  EXPECT_EQ(Exec("fpkpack", "out.fpk '" + (root_ / "dangling").string() + "'").status, 0);
}

TEST_F(Tools, FpkpackRefusesMoreThanFourGigabytesBeforeReading) {
  // Sparse files: a packer that read them first would take seconds and
  // gigabytes of memory before refusing.
  fs::create_directories(root_ / "huge");
  fs::create_directories(root_ / "pair");
  // 5 << 30 is 5368709120 bytes, over the limit of 4294967296 by itself. 2500 << 20 is 2621440000,
  // which fits, but two of them make 5242880000, so only the running total can catch the second
  // folder.
  for (auto [path, size] : {std::pair{root_ / "huge/big.bin", uint64_t(5) << 30},
                            std::pair{root_ / "pair/a.bin", uint64_t(2500) << 20},
                            std::pair{root_ / "pair/b.bin", uint64_t(2500) << 20}}) {
    // resize_file needs an existing file. The temporary stream is closed at the end of this
    // statement, so its byte is written before the file grows.
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);
  }
  ToolRun one = Exec("fpkpack", "out.fpk '" + (root_ / "huge").string() + "'");
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(one.err, "fpkpack: big.bin: 5368709120 bytes, more than a 4 GB archive can hold\n");
  ToolRun two = Exec("fpkpack", "out.fpk '" + (root_ / "pair").string() + "'");
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.err, "fpkpack: the archive would exceed 4 GB\n");
  EXPECT_FALSE(fs::exists("out.fpk"));
}

// A game folder that does not exist and a call with too few arguments are both usage errors,
// status 2, unlike a name that is not found.
TEST_F(Tools, DatafileBadArguments) {
  const std::string missing = (root_ / "missing").string();
  ToolRun r = Exec("datafile", "'" + missing + "' Graph x");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
  r = Exec("datafile", "only-one");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(OneLine(r.err)) << r.err;
}

}  // namespace
