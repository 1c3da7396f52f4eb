#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "resources/paths.h"

namespace {

// "\x83\x5C" is one Shift-JIS character whose trail byte is the byte of '\'.
struct PathCase {
  const char* path;
  const char* extension;
  const char* fileName;
};

TEST(PathHelpers, ExtensionAndFileNameTable) {
  const PathCase cases[] = {
      {"bg01.png", "png", "bg01.png"},
      {"readme", "", "readme"},
      {"file.", "", "file."},
      {"dir.x\\file", "", "file"},
      {".profile", "", ".profile"},
      {"a.b.c", "c", "a.b.c"},
      {"a..b", "b", "a..b"},
      {"x\\", "", ""},
      {"C:bg", "", "bg"},
      {"Graph\\bg01.png", "png", "bg01.png"},
      {"\x83\x5C\\bg.png", "png", "bg.png"},           // the folder is one character
      {"\x83\x5C.png", "png", "\x83\x5C.png"},         // no separator at all
      {"ab\x83\x5C", "", "ab\x83\x5C"},                // ends in a trail byte, not in '\'
      {"d\x83\x5C" "x\\f.\x83\x5C", "\x83\x5C", "f.\x83\x5C"},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_STREQ(FindPathExtension(c.path), c.extension);
    EXPECT_STREQ(FindFileNamePart(c.path), c.fileName);
    // Positions point into the caller's string.
    const char* ext = FindPathExtension(c.path);
    EXPECT_TRUE(ext >= c.path && ext <= c.path + strlen(c.path));
  }
}

class DirectoryChain : public ProgramFolderTest {};

TEST_F(DirectoryChain, CreatesFoldersButNotTheFileName) {
  EXPECT_EQ(CreateDirectoryChain("ScrBin\\boot.gkx"), 1);
  EXPECT_TRUE(fs::is_directory("ScrBin"));
  EXPECT_FALSE(fs::exists("ScrBin/boot.gkx"));

  EXPECT_EQ(CreateDirectoryChain("a\\b\\c.txt"), 1);
  EXPECT_TRUE(fs::is_directory("a/b"));
  EXPECT_FALSE(fs::exists("a/b/c.txt"));

  // The trail byte 0x5C does not split the folder "ソ".
  EXPECT_EQ(CreateDirectoryChain("\x83\x5C\\x.gkx"), 1);
  EXPECT_TRUE(fs::is_directory("\xE3\x82\xBD"));
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

TEST_F(DirectoryChain, UsesAFolderOfAnotherCaseAndRefusesFilesAndEscapes) {
  fs::create_directories("scrbin");
  EXPECT_EQ(CreateDirectoryChain("SCRBIN\\sub\\x.gkx"), 1);
  EXPECT_TRUE(fs::is_directory("scrbin/sub"));
  EXPECT_FALSE(fs::exists("SCRBIN"));

  WriteFile("taken", "file");
  EXPECT_EQ(CreateDirectoryChain("taken\\x.gkx"), 0);
  EXPECT_EQ(CreateDirectoryChain("..\\out\\x.gkx"), 0);
  EXPECT_EQ(CreateDirectoryChain("\\abs\\x.gkx"), 0);
  EXPECT_FALSE(fs::exists(root_ / "out"));
}

}  // namespace
