/*
 * Builds small .fpk archives in memory, writes them to the fixture's program folder, mounts them
 * and checks which bytes a path then gives. Mounting fills rows of the shared MountTable, one for
 * each archive and each archive nested in it. A read asks the rows from the lowest up and then the
 * loose files, and descrambles or unpacks what it finds. A mount therefore has to come before the
 * reads that rely on it, and its row decides which archive wins. Failures are told by the return
 * value and by FileError, which each thread has for itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "fixtures.h"
#include "resources/archive.h"
#include "resources/data_file.h"
#include "resources/fbx.h"
#include "resources/scrambler.h"

namespace {

class Archives : public ProgramFolderTest {
 protected:
  std::string Load(const char* path, uint32_t offset = 0, uint32_t length = 0) {
    uint32_t size = 0;
    char* data = static_cast<char*>(LoadDataFile(path, 1, 0, &size, offset, length));
    if (!data) return "<none>";
    std::string s(data, size);
    FreeDataFile(data);
    return s;
  }
  // Which rows answer the path.
  std::vector<int> RowsWith(const char* path) {
    // Asks each row by itself instead of stopping at the first match, so that a path held by
    // several archives or by none shows as such.
    std::vector<int> rows;
    for (int r = 0; r < kMountRows; ++r) {
      uint32_t i;
      if (FindArchiveEntry(path, &i, r)) rows.push_back(r);
    }
    return rows;
  }
};

Bytes ScrambledBytes(const std::string& payload) {
  Bytes b = ToBytes(payload);
  // Twelve bytes of room for the trailer. n goes in as the payload's length and comes out as the
  // stored length.
  b.resize(payload.size() + 12);
  uint32_t n = static_cast<uint32_t>(payload.size());
  ScrambleBuffer(b.data(), &n, 0);
  b.resize(n);
  return b;
}

TEST_F(Archives, MountsAndFindsEntriesWithoutRegardToCase) {
  WriteFile("empty.fpk", BuildFpk("", {}));
  // MountArchive takes the first row to fill and returns how many it filled. An archive without
  // entries still takes one.
  EXPECT_EQ(MountArchive("empty.fpk", 0), 1);
  EXPECT_TRUE(RowsWith("").empty());

  WriteFile("one.fpk", BuildFpk("Graph\\", {{"bg01.PNG", ToBytes("one")}}));
  EXPECT_EQ(MountArchive("ONE.FPK", 1), 1);  // the archive file itself in any case
  EXPECT_EQ(RowsWith("graph\\BG01.png"), std::vector<int>{1});
  EXPECT_EQ(Load("GRAPH\\bg01.png"), "one");
  // One letter too few or too many has to miss, so a name must match in its whole length.
  EXPECT_TRUE(RowsWith("Graph\\bg01.PN").empty());
  EXPECT_TRUE(RowsWith("Graph\\bg01.PNGX").empty());

  // Many entries: every one is found by the binary search, and misses between them miss.
  std::vector<FpkItem> items;
  // The numbers run from 100 to 208 in steps of 3. With three digits throughout, the names sort in
  // the same order as the numbers.
  for (int i = 0; i < 37; ++i) {
    const std::string number = std::to_string(i * 3 + 100);
    items.push_back({"f" + number + ".dat", ToBytes(std::to_string(i))});
  }
  WriteFile("Data/many.fpk", BuildFpk("", items));
  EXPECT_EQ(MountArchive("data\\many.fpk", 2), 1);
  EXPECT_EQ(MountTable[2].prefix, "data\\");  // the folder of the archive's name
  for (int i = 0; i < 37; ++i) {
    EXPECT_EQ(Load(("Data\\F" + std::to_string(i * 3 + 100) + ".DAT").c_str()), std::to_string(i));
    // f101 falls between f100 and f103, and the last of these, f209, lies past the end of the
    // list.
    EXPECT_TRUE(RowsWith(("Data\\f" + std::to_string(i * 3 + 101) + ".dat").c_str()).empty());
  }
}

TEST_F(Archives, OverrideOrderArchivesThenLooseFiles) {
  WriteFile("QX7D_AD2.fpk", BuildFpk("Graph\\", {{"bg.png", ToBytes("patch2")}}));
  WriteFile("QX7D_AD1.fpk", BuildFpk("Graph\\", {{"bg.png", ToBytes("patch1")}, {"p1.png", ToBytes("p1")}}));
  WriteFile("QX7D_Grp.fpk", BuildFpk("Graph\\", {{"bg.png", ToBytes("base")}, {"base.png", ToBytes("b")},
                                                 {"p1.png", ToBytes("base p1")}}));
  WriteFile("Graph/bg.png", "loose");
  WriteFile("Graph/loose.png", "only loose");
  // AD2, AD1 and Grp take rows 0, 1 and 2, and the lowest row that has a path answers. So bg.png
  // comes from AD2, p1.png from AD1 and base.png from Grp.
  EXPECT_EQ(MountStartupArchives(), 3);
  EXPECT_EQ(MountTable[0].path, "QX7D_AD2.fpk");
  EXPECT_EQ(MountTable[2].path, "QX7D_Grp.fpk");

  char out[260];
  uint32_t flags = 0;
  ASSERT_EQ(ResolveDataPath(out, sizeof out, &flags, "bg", "Graph", kResolveRequest), 1);
  // The resolver adds the folder and the extension. It gives .PNG in capitals although the entry
  // is bg.png, which works because lookups disregard case.
  EXPECT_STREQ(out, "Graph\\bg.PNG");
  // An archived entry gives 0x10100, a scrambled one 0x10300 as a later test shows, and a loose
  // file 0.
  EXPECT_EQ(flags, 0x10100u);
  EXPECT_EQ(Load(out), "patch2");
  EXPECT_EQ(Load("Graph\\p1.png"), "p1");
  EXPECT_EQ(Load("Graph\\base.png"), "b");
  EXPECT_EQ(Load("Graph\\loose.png"), "only loose");
  // Without the archives only the loose file answers.
  uint32_t size;
  void* d = LoadDataFile("Graph\\bg.png", 0, 0, &size, 0, 0);
  EXPECT_EQ(std::string(static_cast<char*>(d), size), "loose");
  FreeDataFile(d);
  ASSERT_EQ(ResolveDataPath(out, sizeof out, &flags, "Graph\\loose.png", "Graph", kResolveRequest), 1);
  EXPECT_EQ(flags, 0u);
}

TEST_F(Archives, NestedArchivesMountBreadthFirst) {
  Bytes deep = BuildFpk("D\\", {{"d.txt", ToBytes("deep")}});
  Bytes a = BuildFpk("A\\", {{"a.txt", ToBytes("in a")}, {"deep.FPK", deep}});
  Bytes b = BuildFpk("B\\", {{"b.txt", ToBytes("in b")}});
  Bytes outer = BuildFpk("P\\", {{"a.fpk", a}, {"b.fpk", b}, {"o.txt", ToBytes("outer")}});
  WriteFile("outer.fpk", outer);
  WriteFile("next.fpk", BuildFpk("", {{"n.txt", ToBytes("next")}}));
  ASSERT_EQ(MountArchive("outer.fpk", 0), 4);
  EXPECT_EQ(MountTable[0].prefix, "P\\");
  EXPECT_EQ(MountTable[1].prefix, "P\\A\\");
  EXPECT_EQ(MountTable[2].prefix, "P\\B\\");
  EXPECT_EQ(MountTable[3].prefix, "P\\A\\D\\");  // after every first-level nest
  EXPECT_EQ(MountTable[3].path, "outer.fpk");
  EXPECT_EQ(Load("P\\o.txt"), "outer");
  EXPECT_EQ(Load("p\\a\\A.TXT"), "in a");
  EXPECT_EQ(Load("P\\B\\b.txt"), "in b");
  EXPECT_EQ(Load("P\\A\\D\\d.txt"), "deep");
  // The nest itself stays an ordinary entry.
  EXPECT_EQ(Load("P\\a.fpk"), std::string(a.begin(), a.end()));
  // Rows 0 to 3 are taken, so the next archive starts at row 4.
  EXPECT_EQ(MountArchive("next.fpk", 4), 1);
  EXPECT_EQ(Load("n.txt"), "next");
}

TEST_F(Archives, BadArchivesAreRefusedAndLeaveNoRows) {
  Bytes good = BuildFpk("", {{"g.txt", ToBytes("good")}});
  Bytes wrongVersion = BuildFpk("", {{"x.txt", ToBytes("x")}}, {.version = "0101"});
  Bytes bigHeader = BuildFpk("", {}, {.headerSizeOverride = 281});
  Bytes lyingCount = BuildFpk("", {{"x.txt", ToBytes("x")}}, {.countOverride = 1000000});
  Bytes outside = BuildFpk("", {{"x.txt", ToBytes("x")}});
  // The fixed header takes 20 bytes and the end zero of the empty prefix one more, so the first
  // entry starts at 21 and its size lies 8 bytes in, at 29.
  PutU32(outside, 20 + 1 + 8, 4096);  // the entry's size reaches past the file
  // 20 bytes and the three letters make 23, which leaves no room in the header for the prefix's
  // end zero.
  Bytes noNul = BuildFpk("abc", {}, {.headerSizeOverride = 23});  // prefix fills the header
  // The entry is made to cover the archive itself, so mounting the nest would find the same nest
  // again at each level.
  Bytes selfNest = BuildFpk("", {{"self.fpk", {}}});
  PutU32(selfNest, 21 + 4, 0);                                       // offset: its own start
  PutU32(selfNest, 21 + 8, static_cast<uint32_t>(selfNest.size()));  // size: all of it
  struct Case {
    const char* what;
    Bytes bytes;
    int error;
  };
  // 241 answers the cut header and the entry count the file cannot hold, 243 the fields that break
  // the format's rules. The missing file at the end gives 240.
  const Case cases[] = {
      {"wrong version", wrongVersion, 243},  {"header above 280", bigHeader, 243},
      {"lying entry count", lyingCount, 241}, {"entry outside the file", outside, 243},
      {"prefix without end", noNul, 243},     {"self-nesting entry", selfNest, 243},
      {"cut header", Bytes(good.begin(), good.begin() + 10), 241},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("QX7D_AD9.fpk", c.bytes);
    WriteFile("QX7D_AD8.fpk", good);
    EXPECT_EQ(MountArchive("QX7D_AD9.fpk", 0), 0);
    EXPECT_EQ(FileError, c.error);
    // The next archive takes the same row.
    EXPECT_EQ(MountStartupArchives(), 1);
    EXPECT_EQ(MountTable[0].path, "QX7D_AD8.fpk");
    EXPECT_EQ(RowsWith("g.txt"), std::vector<int>{0});
    // Clears the table, so that the next case starts with no rows filled.
    UnmountAllArchives();
  }
  EXPECT_EQ(MountArchive("missing.fpk", 0), 0);
  EXPECT_EQ(FileError, 240);
}

TEST_F(Archives, AFailedNestedMountClearsEveryRowItFilled) {
  Bytes ok1 = BuildFpk("", {{"n1.txt", ToBytes("1")}});
  Bytes ok2 = BuildFpk("", {{"n2.txt", ToBytes("2")}});
  // This nest is listed after two good ones, so the outer archive and both of them come before the
  // failure and all have to be taken back.
  Bytes bad = BuildFpk("", {}, {.version = "0200"});
  WriteFile("QX7D_AD9.fpk",
            BuildFpk("", {{"a.fpk", ok1}, {"b.fpk", ok2}, {"c.fpk", bad}, {"top.txt", ToBytes("t")}}));
  WriteFile("QX7D_AD8.fpk", BuildFpk("", {{"eight.txt", ToBytes("8")}}));
  EXPECT_EQ(MountStartupArchives(), 1);
  // The row where the failed mount began is free again for the next archive.
  EXPECT_EQ(MountTable[0].path, "QX7D_AD8.fpk");
  for (const char* gone : {"top.txt", "n1.txt", "n2.txt", "a.fpk"}) {
    SCOPED_TRACE(gone);
    EXPECT_TRUE(RowsWith(gone).empty());
    EXPECT_EQ(ProbeDataFile(gone, 1), 0);
  }
  EXPECT_EQ(Load("eight.txt"), "8");
}

TEST_F(Archives, NestsBeyondTheLastRowFail) {
  // A chain of 70 nested archives needs more rows than there are.
  Bytes inner = BuildFpk("", {{"end.txt", ToBytes("end")}});
  // Each turn wraps the archive so far in another, which makes 71 archives at one row each.
  for (int i = 0; i < 70; ++i) inner = BuildFpk("", {{"n.fpk", inner}});
  WriteFile("chain.fpk", inner);
  EXPECT_EQ(MountArchive("chain.fpk", 0), 0);
  EXPECT_EQ(FileError, 244);
  // The rows filled before the table ran out have to be empty again, not just the one that failed.
  for (int r = 0; r < kMountRows; ++r) EXPECT_TRUE(MountTable[r].entries.empty());
}

TEST_F(Archives, ScrambledAndPackedEntries) {
  const std::string text = "0123456789 scrambled payload";
  Bytes fbxPlain = ToBytes("packed text, packed text, packed text");
  Bytes fbx = EncodeFbx(fbxPlain.data(), fbxPlain.size(), "TXT");
  uint32_t n = static_cast<uint32_t>(fbx.size());
  // Packed first and scrambled second, so a read has to descramble before it unpacks. The 12 bytes
  // are room for the trailer.
  fbx.resize(n + 12);
  ScrambleBuffer(fbx.data(), &n, 0);
  fbx.resize(n);
  // The 1 flags an entry as scrambled. bad.dat has the flag but plain bytes, so that descrambling
  // it must fail.
  WriteFile("QX7D_Sys.fpk", BuildFpk("Dat\\", {{"s.dat", ScrambledBytes(text), 1},
                                               {"bad.dat", ToBytes("never scrambled"), 1},
                                               {"p.FBX", fbx, 1}}));
  ASSERT_EQ(MountStartupArchives(), 1);
  char out[260];
  uint32_t flags = 0;
  ASSERT_EQ(ResolveDataPath(out, sizeof out, &flags, "s", "Dat", kResolveRequest), 1);
  EXPECT_EQ(flags, 0x10300u);
  EXPECT_EQ(Load(out), text);
  // A part of a scrambled entry: the whole is descrambled, then cut.
  EXPECT_EQ(Load("Dat\\s.dat", 11, 9), "scrambled");
  EXPECT_EQ(Load("Dat\\s.dat", 11, 0), "scrambled payload");
  // An entry flagged but not scrambled fails instead of giving garbage.
  EXPECT_EQ(Load("Dat\\bad.dat"), "<none>");
  EXPECT_EQ(FileError, 33);
  EXPECT_EQ(Load("Dat\\p.fbx"), std::string(fbxPlain.begin(), fbxPlain.end()));

  Bytes buf(8, 0);
  uint32_t size = 0;
  // The buffer gets 8 bytes while size reports the whole entry, 28 bytes, so a caller can tell
  // from size that the data was cut.
  ReadDataFileInto("Dat\\s.dat", 1, 0, buf.data(), 8, &size, 0, 0);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(std::string(buf.begin(), buf.end()), "01234567");

  DataFileLocation loc;
  ASSERT_EQ(LocateDataFile("dat\\S.DAT", 1, &loc), 1);
  EXPECT_TRUE(loc.archived);
  EXPECT_TRUE(loc.scrambled);
  EXPECT_EQ(loc.row, 0);
  // entry is an index into the entries of the row found, where the name stands without the prefix
  // and as it was packed, whatever the case of the request.
  EXPECT_EQ(MountTable[0].entries[loc.entry].name, std::string("s.dat"));

  // An archived entry's time is its archive's.
  int64_t a = 0, b = 0;
  ASSERT_EQ(GetDataFileTime(&a, "Dat\\s.dat"), 1);
  ASSERT_EQ(GetDataFileTime(&b, "QX7D_Sys.fpk"), 1);
  EXPECT_EQ(a, b);
}

}  // namespace

namespace {

// The picture loader thread reads data while the main thread does: each
// read keeps its own facts and each thread its own FileError.
TEST_F(Archives, ReadsFromTwoThreadsKeepTheirOwnFactsAndErrors) {
  const std::string secret = "scrambled entry read from two threads";
  Bytes plain(5000);
  // The pattern repeats after 251 bytes and so does not fall in step with blocks of 256, which
  // makes a misplaced piece show.
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i % 251);
  WriteFile("QX7D_Grp.fpk", BuildFpk("Graph\\", {{"s.dat", ScrambledBytes(secret), 1},
                                                 {"p.fbx", EncodeFbx(plain.data(), plain.size(), "BMP")}}));
  WriteFile("Graph/loose.bin", plain);
  ASSERT_EQ(MountStartupArchives(), 1);
  std::atomic<int> bad{0};
  // Reader 0 stays on the scrambled entry. Reader 1 takes turns between the packed entry and the
  // loose file, which hold the same plain bytes, so one expected value serves for both. Failures
  // are counted in an atomic because both threads add to it.
  auto reader = [&](int which) {
    for (int i = 0; i < 300; ++i) {
      uint32_t size = 0;
      const char* name = which == 0 ? "Graph\\s.dat" : (i % 2 ? "Graph\\p.fbx" : "Graph\\loose.bin");
      void* d = LoadDataFile(name, 1, 0, &size, 0, 0);
      // FileError must be 0 after a good read, although the miss that ended the previous turn left
      // 32 in this thread and the other thread may be failing at the same moment.
      bool ok = d && FileError == 0 &&
                (which == 0 ? std::string(static_cast<char*>(d), size) == secret
                            : Bytes(static_cast<uint8_t*>(d), static_cast<uint8_t*>(d) + size) == plain);
      FreeDataFile(d);
      if (!ok) ++bad;
      if (LoadDataFile("Graph\\missing.png", 1, 0, &size, 0, 0) != nullptr || FileError != 32) ++bad;
    }
  };
  std::thread other(reader, 1);
  reader(0);
  // The join comes before the count is read and before the locals the lambda holds by reference go
  // away.
  other.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
