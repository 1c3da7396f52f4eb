/*
 * Feeds schedule text to the parser and compares the entries that come out, then checks the token
 * readers, the list calls and the search for the file on their own. Most parsing goes through one
 * helper that returns a list's entries, so a row of the table is just text and the entries wanted
 * from it. The lookup tests write records whose title names their source, load them by folder and
 * base name, and tell from the titles which file was chosen. There the steps build on each other:
 * files and mounted archives stay in place, so a new source has to win or lose against the earlier
 * ones.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/fbx.h"
#include "resources/fixtures.h"
#include "simulation/schedule.h"

namespace {

// Shift-JIS bytes: "元日" (New Year's Day), "祝" and "日".
#define GANJITSU "\x8C\xB3\x93\xFA"
// Macros, so that they join neighbouring literals while each hex escape ends at its own closing
// quote. Written in one literal, a following letter such as a or b would be taken as a further hex
// digit.
#define IWAI "\x8F\x6A"
#define HI "\x93\xFA"

// The part of an entry the table compares. Rows fill it by position, so the order of the fields
// must stay. Times and the three values are left out here and have a test of their own.
struct Want {
  uint32_t kind;
  int year, month, day, weekday;
  const char* title;
  const char* text;
};

// An empty want means that the text must give no entry at all, not that the row is unchecked.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Want> want;
};

// The size is passed along with the pointer, so rows that stop in the middle of a character or an
// escape test the end of the input. With flags left at 0 the kind comes back as the text has it.
std::vector<ScheduleEntry> Parse(const std::string& text, uint32_t flags = 0) {
  ScheduleList list;
  ParseScheduleText(&list, text.data(), text.size(), flags);
  return list.entries;
}

TEST(ScheduleFile, RecordsOfFourteenFields) {
  // The first twelve fields with their separators; a row adds title and text to reach fourteen.
  // That is why date + "C" is a record of 13 fields.
  const std::string date = "0, 2005, 3, 15, 2, 0, 0, 0, 0, 0, 0, 0, ";
  const std::string title40(40, 'T');
  const ParseCase cases[] = {
      {"yearly holiday with quoted title and text",
       "0x800010, 2005, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, \"" GANJITSU "\", \"" GANJITSU " text\"\r\n",
       {{0x800010, 2005, 1, 1, 0, GANJITSU, GANJITSU " text"}}},
      {"blanks only, bare strings", "0 2005 3 15 7 0 0 0 0 0 0 0 A B\n", {{0, 2005, 3, 15, 7, "A", "B"}}},
      {"a record split after field 7; the next begins on the same line",
       "0, 2005, 3, 15, 2, 10, 30,\r\n 0, 0, 1, 2, 3, X, Y " + date + "P, Q\n",
       {{0, 2005, 3, 15, 2, "X", "Y"}, {0, 2005, 3, 15, 2, "P", "Q"}}},
      {"2005-02-29 drops its line; the next line is read",
       "0, 2005, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0, A, B, " + date + "C, D\n" + date + "E, F\n",
       {{0, 2005, 3, 15, 2, "E", "F"}}},
      {"2004-02-29 is a day", "0, 2004, 2, 29, 0, 0, 0, 0, 0, 0, 0, 0, A, B\n", {{0, 2004, 2, 29, 0, "A", "B"}}},
      {"weekday 8 is bad, 7 is none",
       "0, 2005, 3, 15, 8, 0, 0, 0, 0, 0, 0, 0, A, B\n0, 2005, 3, 15, 7, 0, 0, 0, 0, 0, 0, 0, C, D\n",
       {{0, 2005, 3, 15, 7, "C", "D"}}},
      {"year, month and day checks", "0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, A, B\n0, 10000, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, A, B\n"
                                     "0, 2005, 13, 1, 0, 0, 0, 0, 0, 0, 0, 0, A, B\n0, 2005, 4, 31, 0, 0, 0, 0, 0, 0, 0, 0, A, B\n",
       {}},
      {"escapes: \\n gives CR LF, \\t a tab, a backslash the next character",
       date + "\"a\\nb\", \"\\N\\T\\\"\\\\\\x" HI "\"\n", {{0, 2005, 3, 15, 2, "a\r\nb", "\r\n\t\"\\x" HI}}},
      {"a title of 40 bytes keeps 31; an empty text takes the title", date + title40 + ", \"\"\n",
       {{0, 2005, 3, 15, 2, "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT"}}},
      {"the title is cut at a whole character",
       date + "\"" + std::string(30, 'a') + IWAI "\", x\n", {{0, 2005, 3, 15, 2, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "x"}}},
      {"a bare title of two double-byte characters is its first; the second is the text",
       date + IWAI HI " more\n" + date + "A, B\n", {{0, 2005, 3, 15, 2, IWAI, HI}, {0, 2005, 3, 15, 2, "A", "B"}}},
      {"comments outside and inside a record; // inside quotes is text",
       "// a comment line, 1, 2\r\n0, 2005, 3, // comment\r\n 15, 2, 0, 0, 0, 0, 0, 0, 0, \"a//b\", c // end\n",
       {{0, 2005, 3, 15, 2, "a//b", "c"}}},
      {"C numbers: hex, octal, signed, beyond the signed range",
       "0xFFFFFF10, 03725, 03, 017, 2, -1, 0, 0, 0, 0x7FFFFFFF, 4294967295, -2147483648, A, B\n",
       {{0xFFFFFF10, 2005, 3, 15, 2, "A", "B"}}},
      {"two commas make an empty number field", "0, 2005,, 3, 15, 2, 0, 0, 0, 0, 0, 0, 0, A, B\n" + date + "C, D\n",
       {{0, 2005, 3, 15, 2, "C", "D"}}},
      {"a comma before a string field is a bare string", date + "A,, B\n", {{0, 2005, 3, 15, 2, "A", ","}}},
      {"a last record of 13 fields adds nothing", date + "A, B\n" + date + "C", {{0, 2005, 3, 15, 2, "A", "B"}}},
      {"a lead byte at the very end", date + "A, \"b\x82", {{0, 2005, 3, 15, 2, "A", "b"}}},
      {"a backslash at the very end of a quoted string", date + "A, \"b\\", {{0, 2005, 3, 15, 2, "A", "b"}}},
      {"a lead byte at the very end of a bare string", date + "A, \x82", {{0, 2005, 3, 15, 2, "A", "A"}}},
      {"a lead byte at the end of a bad line", "0, x\x82", {}},
      {"nothing but blanks and comments", " \t\r\n// only a comment", {}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ScheduleEntry> got = Parse(c.text);
    // Must stop the test on a mismatch, because the loop below indexes want by the position in
    // got.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const ScheduleEntry& e = got[i];
      const Want& w = c.want[i];
      EXPECT_EQ(e.kind, w.kind);
      EXPECT_EQ(e.date.year, w.year);
      EXPECT_EQ(e.date.month, w.month);
      EXPECT_EQ(e.date.day, w.day);
      EXPECT_EQ(e.date.weekday, w.weekday);
      EXPECT_STREQ(e.title, w.title);
      EXPECT_EQ(e.text, w.text);
    }
  }
}

TEST(ScheduleFile, TimesValuesAndLoadFlags) {
  // Times keep their low 16 bits unchecked; values are whole int32; the load
  // flags go into every entry but bit 31.
  const auto got = Parse("0x100, 2005, 3, 15, 2, 25, 70000, -1, 999, 0x7FFFFFFF, 4294967295, -2147483648, A, \"\"\n",
                         0x81000000u);
  ASSERT_EQ(got.size(), 1u);
  // 0x100 joined with 0x81000000 is 0x81000100; without bit 31 that leaves 0x01000100.
  EXPECT_EQ(got[0].kind, 0x1000100u);
  EXPECT_EQ(got[0].date.hour, 25);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(got[0].date.minute, 70000 & 0xFFFF);
  // The -1 comes back as 65535, which holds only while the field is unsigned.
  EXPECT_EQ(got[0].date.second, 0xFFFF);
  EXPECT_EQ(got[0].date.millisecond, 999);
  EXPECT_EQ(got[0].value1, INT32_MAX);
  // 4294967295 is 0xFFFFFFFF, which read as an int32 is -1.
  EXPECT_EQ(got[0].value2, -1);
  EXPECT_EQ(got[0].value3, INT32_MIN);
  EXPECT_EQ(got[0].text, "A");  // an empty text takes the title
  // Without a title the text stays none.
  const auto untitled = Parse("0, 2005, 3, 15, 2, 0, 0, 0, 0, 0, 0, 0, \"\", \"\"\n");
  ASSERT_EQ(untitled.size(), 1u);
  EXPECT_STREQ(untitled[0].title, "");
  // The empty text takes the title here too, but the title is itself empty.
  EXPECT_TRUE(untitled[0].text.empty());
}

// Four readers walk the same token and must agree on where it ends, including unclosed quotes, a
// lone lead byte and an empty string.
TEST(ScheduleFile, TokenReaderLengthsMatchItsCopies) {
  const char* tokens[] = {"\"\" , next", "\"a\\nb\"x", "abc_9,", "\x82\xA0xyz", ",,", "\"\\", "\x82", "", "\"a\x82"};
  for (const char* t : tokens) {
    std::string copy;
    const char* after = CopyCsvToken(&copy, t);
    // The length counts the closing NUL: abc_9 gives 6 for 5 characters.
    EXPECT_EQ(CsvTokenLength(t), copy.size() + 1) << t;
    EXPECT_EQ(SkipCsvToken(t), after) << t;
    char small[3];
    // Room for two bytes and the NUL. A cut copy must still return the position after the whole
    // token, or the next field would start inside this one.
    EXPECT_EQ(CopyCsvTokenN(small, sizeof small, t), after) << t;
    EXPECT_EQ(std::string(small), copy.substr(0, copy.size() > 2 ? 2 : copy.size())) << t;
  }
  EXPECT_EQ(CsvTokenLength("\"\""), 1u);
  // After the token: blanks, comments, one comma, blanks again.
  const char* p = "12 // c\r\n , 13";
  EXPECT_STREQ(SkipCsvToken(p), "13");
  // Just one comma is taken, so the second is left as the start of the next field. This is what
  // makes the row with two commas in the table above fail as a number.
  EXPECT_STREQ(SkipCsvToken("12,,13"), ",13");
}

TEST(ScheduleFile, AppendGrowsAndClears) {
  ScheduleList list;
  ScheduleEntry e;
  std::strcpy(e.title, "t");
  for (int i = 0; i < 1000; ++i) {
    // Set to -1 on each turn, so an index left unwritten can't pass as the one from the turn
    // before.
    int index = -1;
    e.value1 = i;
    ASSERT_EQ(AppendScheduleEntry(&index, &list, e), 1);
    ASSERT_EQ(index, i);
  }
  EXPECT_EQ(list.entries[999].value1, 999);
  // The test never sets e.text, so the stored text shows that appending fills an empty text from
  // the title, as parsing does.
  EXPECT_EQ(list.entries[999].text, "t");
  EXPECT_EQ(ClearScheduleEntries(&list), 1);
  EXPECT_TRUE(list.entries.empty());
  // The index is optional, and a cleared list can be filled again.
  EXPECT_EQ(AppendScheduleEntry(nullptr, &list, e), 1);
  EXPECT_EQ(FreeScheduleEntries(&list), 1);
  EXPECT_TRUE(list.entries.empty());
}

// Where the file is found: FBX before CPD, archives before loose files.
class ScheduleLookup : public ProgramFolderTest {
 protected:
  static std::string Record(const char* title) {
    return std::string("0x10, 2005, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, \"") + title + "\", x\r\n";
  }
  // Folds the result into one string: "none" if the load fails, "empty" if it succeeds without a
  // title, otherwise all titles joined. Entries from two files would therefore show up as a joined
  // name and fail the comparison.
  std::string Loaded(const char* folder = "Dat", const char* base = "AS_PlanS") {
    ScheduleList list;
    if (!LoadScheduleFile(&list, folder, base, kScheduleLoaded)) return "none";
    std::string titles;
    for (const ScheduleEntry& e : list.entries) {
      EXPECT_TRUE(e.kind & kScheduleLoaded);
      titles += e.title;
    }
    return titles.empty() ? "empty" : titles;
  }
};

TEST_F(ScheduleLookup, FbxBeforeCpdArchiveBeforeLooseFile) {
  EXPECT_EQ(Loaded(), "none");
  WriteFile("Dat/as_plans.cpd", Record("loose"));  // names match in any case
  EXPECT_EQ(Loaded(), "loose");
  const std::string packed = Record("packed");
  WriteFile("Dat/AS_PlanS.FBX", EncodeFbx(packed.data(), packed.size(), "CPD"));
  // The loose CPD is still there, so this shows the FBX winning over it.
  EXPECT_EQ(Loaded(), "packed");
  // Each name in turn, in the archives and then as a loose file: the loose
  // FBX comes before an archived CPD, an archived FBX before the loose one.
  WriteFile("cpd.fpk", BuildFpk("Dat\\", {{"AS_PlanS.CPD", ToBytes(Record("archived cpd"))}}));
  ASSERT_EQ(MountArchive("cpd.fpk", 0), 1);
  // The name decides before the place does: the loose FBX is found before the archived CPD is
  // tried.
  EXPECT_EQ(Loaded(), "packed");
  const std::string archived = Record("archived fbx");
  WriteFile("fbx.fpk", BuildFpk("Dat\\", {{"AS_PlanS.FBX", EncodeFbx(archived.data(), archived.size(), "CPD")}}));
  ASSERT_EQ(MountArchive("fbx.fpk", 1), 1);
  EXPECT_EQ(Loaded(), "archived fbx");
  // A file found with nothing good in it is read all the same.
  WriteFile("Dat/Empty.CPD", "// nothing\r\n");
  EXPECT_EQ(Loaded("Dat", "Empty"), "empty");
  // A name with an extension is tried as it is first; one without never bare.
  WriteFile("Dat/plan.txt", Record("txt"));
  EXPECT_EQ(Loaded("Dat", "plan.txt"), "txt");
  WriteFile("Dat/bare", Record("bare"));
  // The file exists under exactly this name, yet the load fails until bare.CPD is written below.
  EXPECT_EQ(Loaded("Dat", "bare"), "none");
  WriteFile("Dat/bare.CPD", Record("cpd"));
  EXPECT_EQ(Loaded("Dat", "bare"), "cpd");
  // An empty folder gives the base name alone.
  WriteFile("top.CPD", Record("top"));
  EXPECT_EQ(Loaded("", "top"), "top");
}

}  // namespace
