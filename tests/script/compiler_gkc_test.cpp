#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "slots_fixture.h"

namespace {

class Gkc : public ScriptFolderTest {
 protected:
  void SetUp() override {
    ScriptFolderTest::SetUp();
    if (!std::filesystem::exists(std::filesystem::path(TOOLS_BIN_DIR) / "gkc")) GTEST_SKIP() << "gkc not built";
  }
  // Exit status; the error stream is kept in err_.
  int Run(const std::string& args) {
    const std::string cmd = "'" + (std::filesystem::path(TOOLS_BIN_DIR) / "gkc").string() + "' " + args + " 2>gkc.err";
    const int st = system(cmd.c_str());
    const std::vector<uint8_t> e = Read("gkc.err");
    err_.assign(e.begin(), e.end());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  std::string err_;
};

TEST_F(Gkc, WritesTheEnginesImageBesideTheSourceOrToO) {
  const std::string source = ":start\n@1 = 2 + 5\n{0 Hi\\p}\n";
  Write("a.gks", source);
  EXPECT_EQ(Run("a.gks"), 0);
  EXPECT_EQ(Read("a.gkx"), ImageOf(source));
  EXPECT_EQ(Run("a.gks -o b.gkx"), 0);
  EXPECT_EQ(Read("b.gkx"), ImageOf(source));
  EXPECT_TRUE(err_.empty()) << err_;
}

TEST_F(Gkc, ErrorLinesAndExitStatus) {
  Write("warn.gks", "Nothing\nWait 1\n");
  EXPECT_EQ(Run("warn.gks"), 1);
  // Each error with the file and the line it is on.
  EXPECT_EQ(err_, "warn.gks:1: Undefined command. [Nothing]\n");
  EXPECT_TRUE(Exists("warn.gkx"));  // the engine would still use this image
  Write("bad.gks", "Wait 1 2\n");
  EXPECT_EQ(Run("bad.gks -o bad.gkx"), 1);
  EXPECT_EQ(err_.find("bad.gks:1: Invalid right param num. [Wait 1 2]\n"), 0u) << err_;
  EXPECT_FALSE(Exists("bad.gkx"));
  EXPECT_EQ(Run(""), 2);
  EXPECT_EQ(Run("a.gks -o"), 2);
}

// A source that cannot be read or an image that cannot be written: one
// line and status 2, never an abort.
TEST_F(Gkc, WhatCannotBeReadOrWritten) {
  Write("ok.gks", "Wait 1\n");
  std::filesystem::create_directories(dir_ / "folder.gks");
  struct Case {
    const char* args;
    const char* says;
  } cases[] = {
      {"folder.gks", "gkc: folder.gks: cannot be read (a folder, not a script source)\n"},
      {"missing.gks", "gkc: missing.gks: cannot be read (No such file or directory)\n"},
      {"ok.gks -o no/such/folder.gkx", "gkc: no/such/folder.gkx: cannot be written (No such file or directory)\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.args;
    EXPECT_EQ(err_, c.says);
  }
}

}  // namespace
