#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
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

// Each error line begins with the file and the line it is about, counted
// as the compiler reads lines (CR LF, CR and LF each end one; blank lines and
// the lines of a message block count too).
TEST_F(Gkc, ErrorsCarryTheirFileAndLine) {
  Write("lines.gks", "Wait 1\r\n\r\nNothing\r:label\n{0 one\ntwo}\nAlsoNothing\nWait 1 2\n");
  EXPECT_EQ(Run("lines.gks"), 1);
  EXPECT_EQ(err_,
            "lines.gks:3: Undefined command. [Nothing]\n"
            "lines.gks:7: Undefined command. [AlsoNothing]\n"
            "lines.gks:8: Invalid right param num. [Wait 1 2]\n"
            "gkc: lines.gks: compile failed, nothing written\n");
}

// A source saved as UTF-8 is warned about, with the line of its first
// character beyond ASCII, and still compiled; Shift-JIS sources are not.
TEST_F(Gkc, WarnsOfAUtf8Source) {
  // "こんにちは" in UTF-8 happens to be valid Shift-JIS too.
  Write("utf8.gks", ":start\n{0 \xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\\p}\n");
  EXPECT_EQ(Run("utf8.gks"), 0);
  EXPECT_EQ(err_.rfind("utf8.gks:2: warning: this source reads as UTF-8 text, but scripts are Shift-JIS", 0), 0u)
      << err_;
  EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
  EXPECT_TRUE(Exists("utf8.gkx"));
  // The same words in Shift-JIS, ASCII alone, and the demo's own scripts.
  Write("sjis.gks", ":start\n{0 \x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD\\p}\n");
  Write("ascii.gks", ":start\nWait 1\n");
  for (const char* name : {"sjis.gks", "ascii.gks"}) {
    EXPECT_EQ(Run(name), 0) << name;
    EXPECT_EQ(err_, "") << name;
  }
  for (const char* name : {"_system.gks", "messages.gks"}) {
    std::filesystem::copy_file(std::filesystem::path(SOURCE_ROOT) / "demo" / name, dir_ / name);
    Run(std::string(name) + " -o demo.gkx");
    EXPECT_EQ(err_.find("warning"), std::string::npos) << name << ": " << err_;
  }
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
