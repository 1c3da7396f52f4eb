/*
 * Tests looking up, loading, writing and timestamping data files by their backslash-separated,
 * case-blind names, against real files on a case-sensitive disk. The fixtures make a fresh
 * temporary program folder current before each test, so relative names in the code under test and
 * in the helpers mean the same place. Path lookups report every candidate to an observer, which
 * lets the tests check the search order as well as the result. Failures are read from the global
 * FileError, which a later call can overwrite, so it is checked straight after the call concerned.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fixtures.h"
#include "resources/data_file.h"
#include "base/sjis.h"
#include "platform/dialogs.h"
#include "platform/window.h"
#include "resources/fbx.h"
#include "resources/paths.h"
#include "shell/app_info.h"

namespace {

// Global because the observer is a plain function pointer. Probes pile up across calls, so a test
// that compares the list clears it first.
std::vector<std::string> g_probes;
void RecordProbe(const char* candidate, void*) { g_probes.emplace_back(candidate); }

class Resolver : public ProgramFolderTest {
 protected:
  void SetUp() override {
    ProgramFolderTest::SetUp();
    g_probes.clear();
    SetDataProbeObserver(RecordProbe, nullptr);
  }
  // The observer comes off before the base class removes the folder, so nothing done afterwards is
  // recorded.
  void TearDown() override {
    SetDataProbeObserver(nullptr, nullptr);
    ProgramFolderTest::TearDown();
  }
  // Returns 1 for a hit and 0 for a miss. The buffer is copied out in both cases, because a miss
  // still leaves a path in it.
  int Resolve(const char* name, const char* category, uint32_t* flags, std::string* out = nullptr) {
    char buf[260];
    int r = ResolveDataPath(buf, sizeof buf, flags, name, category, kResolveRequest);
    if (out) *out = buf;
    return r;
  }
};

TEST_F(Resolver, ProbesCandidatesInTableOrder) {
  struct Case {
    const char* name;
    const char* category;
    std::vector<std::string> probes;
  };
  // Repeated entries are real repeated probes and count. An extension from the table replaces one
  // already in the name: "sub\x.y" in Sound becomes "sub\x.WAV", not "sub\x.y.WAV". An unknown
  // category tries just the bare name.
  const Case cases[] = {
      {"bg01", "Graph",
       {"bg01", "bg01", "bg01", "bg01.FBX", "bg01.BMP", "bg01.PNG", "bg01.DDS", "bg01", "Graph\\bg01",
        "Graph\\bg01.FBX", "Graph\\bg01.BMP", "Graph\\bg01.PNG", "Graph\\bg01.DDS"}},
      {"bg01.png", "graph",  // categories compare without case
       {"bg01.png", "bg01.png", "bg01.png", "bg01.FBX", "bg01.BMP", "bg01.PNG", "bg01.DDS", "bg01.png",
        "Graph\\bg01.png", "Graph\\bg01.FBX", "Graph\\bg01.BMP", "Graph\\bg01.PNG", "Graph\\bg01.DDS"}},
      {"foo", "ScrBin",
       {"foo", "foo.FBX", "foo.GKX", "foo.IPT", "ScrBin\\foo.FBX", "ScrBin\\foo.GKX", "ScrBin\\foo.IPT"}},
      {"sub\\x.y", "Sound",
       {"sub\\x.y", "sub\\x.y", "sub\\x.y", "sub\\x.WAV", "sub\\x.OGG", "sub\\x.y", "Sound\\sub\\x.y",
        "Sound\\sub\\x.WAV", "Sound\\sub\\x.OGG"}},
      {"foo", "Nothing", {"foo"}},
      {"foo", "", {"foo", "foo", "foo"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " in " + c.category);
    g_probes.clear();
    // Starts nonzero so that the check for 0 proves a miss resets the flags.
    uint32_t flags = 123;
    std::string out;
    EXPECT_EQ(Resolve(c.name, c.category, &flags, &out), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(g_probes, c.probes);
    // After a miss the buffer holds the last candidate tried, for example "Graph\bg01.DDS".
    EXPECT_EQ(out, c.probes.back());
  }
}

TEST_F(Resolver, FindsLooseFilesInAnyCase) {
  WriteFile("GRAPH/Bg01.Png", "picture");
  WriteFile("script/Intro.GKS", "source");
  uint32_t flags = 0;
  std::string out;
  ASSERT_EQ(Resolve("bg01", "Graph", &flags, &out), 1);
  EXPECT_EQ(out, "Graph\\bg01.PNG");
  EXPECT_EQ(flags, uint32_t(kResolveFromCategory));
  // The full Graph list for a bare name has 13 candidates, and "Graph\bg01.PNG" is the twelfth, so
  // the DDS one is not reached.
  EXPECT_EQ(g_probes.size(), 12u);  // stopped at the hit

  uint32_t size = 0;
  // The resolved path has the table's spelling, not the disk's "GRAPH/Bg01.Png", so loading must
  // match case by itself.
  void* data = LoadDataFile(out.c_str(), 1, 1, &size, 0, 0);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(data), size), "picture");
  FreeDataFile(data);

  ASSERT_EQ(Resolve("SCRIPT\\intro.gks", "Script", &flags, &out), 1);
  EXPECT_EQ(flags, 0u);  // the name itself
  EXPECT_EQ(out, "SCRIPT\\intro.gks");
}

TEST_F(Resolver, SeesFilesAddedInTheSameTimestampTick) {
  // A folder listing is cached until the folder's time changes; a file
  // added within the same tick of the file system's clock leaves it as it
  // was, and must still be found.
  WriteFile("Dat/a.txt", "a");
  uint32_t flags;
  // This lookup has to come before b.txt exists: it puts a listing without that file in the cache.
  ASSERT_EQ(Resolve("a", "Dat", &flags), 1);
  struct stat before;
  ASSERT_EQ(stat("Dat", &before), 0);
  WriteFile("Dat/b.txt", "b");
  // Puts back the folder times read before b.txt was added, so the time alone cannot reveal the
  // change.
  struct timespec same[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, "Dat", same, 0), 0);
  EXPECT_EQ(Resolve("b", "Dat", &flags), 1);
}

TEST_F(Resolver, RefusesNamesThatLeaveTheProgramFolder) {
  WriteFile(root_ / "outside.txt", "secret");
  WriteFile("Dat/inside.txt", "ok");
  const std::string absolute = (root_ / "outside.txt").string();
  // Covers climbing out directly, climbing out through a real folder with either slash, rooted
  // names, drive prefixes and the host's own absolute path. The last entry points into the string
  // above, which must outlive the array.
  const char* refused[] = {"..\\outside.txt", "Dat\\..\\..\\outside.txt", "Dat/../../outside.txt",
                           "\\outside.txt", "C:outside.txt", "C:\\outside.txt", absolute.c_str()};
  for (const char* name : refused) {
    SCOPED_TRACE(name);
    g_probes.clear();
    uint32_t flags = 7;
    EXPECT_EQ(Resolve(name, "Dat", &flags), 0);
    EXPECT_EQ(flags, 0u);
    EXPECT_EQ(ProbeDataFile(name, 1), 0);
    EXPECT_EQ(LoadDataFile(name, 1, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(FileError, 32);
    EXPECT_EQ(WriteDataFile(name, "x", 1), 0);
    EXPECT_EQ(FileError, 48);
  }
  // The refused writes must not have emptied or replaced the file outside.
  EXPECT_EQ(ReadFile(root_ / "outside.txt"), ToBytes("secret"));
  uint32_t flags;
  // A "." component stays inside the folder and is accepted. The file is inside.txt, so the hit
  // also needs an added extension.
  EXPECT_EQ(Resolve("Dat\\.\\inside", "Dat", &flags), 1);
}

class DataFile : public ProgramFolderTest {};

TEST_F(DataFile, LoadSelectsOffsetAndLength) {
  Bytes hundred(100);
  // Each byte equals its own position, so the first and last bytes loaded show which range was
  // read.
  for (int i = 0; i < 100; ++i) hundred[i] = static_cast<uint8_t>(i);
  WriteFile("h.bin", hundred);
  struct Case {
    uint32_t offset, length, size;
  };
  // Length 0 means up to the end, and a longer length is cut there: offset 10 with length 200
  // gives 90. An offset at or past the end still succeeds, with size 0.
  const Case cases[] = {{0, 0, 100}, {10, 0, 90}, {10, 200, 90}, {10, 5, 5}, {0, 7, 7}, {100, 0, 0}, {150, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset * 1000 + c.length);
    uint32_t size = 0xDEAD;
    uint8_t* data = static_cast<uint8_t*>(LoadDataFile("h.bin", 1, 0, &size, c.offset, c.length));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, c.size);
    if (size) {
      EXPECT_EQ(data[0], c.offset);
      EXPECT_EQ(data[size - 1], c.offset + size - 1);
    }
    FreeDataFile(data);
  }
  WriteFile("empty", Bytes{});
  uint32_t size = 5;
  void* data = LoadDataFile("empty", 1, 0, &size, 0, 0);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  FreeDataFile(data);
  FreeDataFile(nullptr);
}

TEST_F(DataFile, ReadIntoNeverPassesTheCapacity) {
  WriteFile("save.dat", Bytes(100, 0x5A));
  Bytes buf(64, 0);
  uint32_t size = 0;
  // The stated capacity is 50 but the buffer has 64 bytes, so the zeros from index 50 on would
  // show an overrun.
  ReadDataFileInto("save.dat", 0, 0, buf.data(), 50, &size, 0, 0);
  EXPECT_EQ(size, 100u);  // larger than the buffer: the caller's size test refuses it
  EXPECT_EQ(buf[49], 0x5A);
  EXPECT_EQ(buf[50], 0);

  size = 0;
  ReadDataFileInto("save.dat", 0, 0, buf.data(), 64, &size, 90, 0);
  EXPECT_EQ(size, 10u);

  // A marker value: a failed read must leave the caller's size alone.
  size = 77;
  ReadDataFileInto("missing.dat", 0, 0, buf.data(), 64, &size, 0, 0);
  EXPECT_EQ(size, 77u);
  EXPECT_EQ(FileError, 32);
}

TEST_F(DataFile, FbxFilesAreUnpackedOrRefused) {
  Bytes plain = ToBytes("hello hello hello hello, fbx");
  WriteFile("Graph/cur.fbx", EncodeFbx(plain.data(), plain.size(), "PNG"));
  uint32_t size = 0;
  // Offset and length count unpacked bytes: 6 and 5 pick the second "hello".
  uint8_t* data = static_cast<uint8_t*>(LoadDataFile("graph\\CUR.FBX", 1, 0, &size, 6, 5));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "hello");
  FreeDataFile(data);

  Bytes buf(plain.size(), 0);
  size = 0;
  // As with plain files, the size reported is the full 28 unpacked bytes though just 10 are
  // copied.
  ReadDataFileInto("Graph\\cur.fbx", 1, 0, buf.data(), 10, &size, 0, 0);
  EXPECT_EQ(size, plain.size());
  EXPECT_EQ(std::string(buf.begin(), buf.begin() + 10), "hello hell");
  EXPECT_EQ(buf[10], 0);

  // An empty packed file is a valid empty file.
  WriteFile("e.fbx", EncodeFbx("", 0, "TXT"));
  data = static_cast<uint8_t*>(LoadDataFile("e.fbx", 1, 0, &size, 0, 0));
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(size, 0u);
  FreeDataFile(data);

  // Not FBX, a lying unpacked size, a broken stream: FileError 1, size untouched.
  Bytes lying = EncodeFbx(plain.data(), plain.size(), "PNG");
  // Bytes 12 to 15 of the header hold the unpacked size, low byte first.
  PutU32(lying, 12, 0xFFFFFFF0u);
  Bytes broken = EncodeFbx(plain.data(), plain.size(), "PNG");
  // Cuts into the end markers that close the stream.
  broken.resize(broken.size() - 2);
  const std::pair<const char*, Bytes> bad[] = {
      {"x.fbx", ToBytes("not an FBX file at all")}, {"lying.fbx", lying}, {"broken.fbx", broken}};
  for (const auto& [name, bytes] : bad) {
    SCOPED_TRACE(name);
    WriteFile(name, bytes);
    EXPECT_EQ(LoadDataFile(name, 1, 0, &size, 0, 0), nullptr);
    EXPECT_EQ(FileError, 1);
    size = 55;
    ReadDataFileInto(name, 1, 0, buf.data(), static_cast<uint32_t>(buf.size()), &size, 0, 0);
    EXPECT_EQ(FileError, 1);
    EXPECT_EQ(size, 55u);
  }
}

TEST_F(DataFile, OpenErrorBoxOnlyWhenAsked) {
  // The caption is the current title, as a script may have set it (its
  // SetAppInfo on key 0 retitles the window).
  SetAppInfoDefaults();
  PlatformSetWindowTitle("Retitled by a script");
  PlatformScriptMessageBoxes(true);
  // Drops boxes recorded earlier, so the count below covers this test alone.
  PlatformTakeShownMessageBoxes();
  PlatformQueueMessageBoxAnswer(kAnswerCancel);
  EXPECT_EQ(LoadDataFile("Graph\\none.png", 1, 1, nullptr, 0, 0), nullptr);
  EXPECT_EQ(FileError, 32);
  EXPECT_EQ(LoadDataFile("Graph\\none.png", 1, 0, nullptr, 0, 0), nullptr);
  auto shown = PlatformTakeShownMessageBoxes();
  // Two loads failed, but the one with 0 as its third argument must stay silent.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Cannot open file 'Graph\\none.png'");
  EXPECT_EQ(shown[0].caption, "Retitled by a script");
  EXPECT_EQ(shown[0].style & 0xF, uint32_t(kBoxRetryCancel));
  PlatformScriptMessageBoxes(false);
  SetAppInfoDefaults();
}

TEST_F(DataFile, WriteReplacesWholeAndKeepsTheOldFileOnFailure) {
  ASSERT_EQ(CreateDirectoryChain("ScrBin\\boot.gkx"), 1);
  // The first text is longer than the second, so a write over it without truncation would leave a
  // visible tail.
  ASSERT_EQ(WriteDataFile("ScrBin\\boot.gkx", "a long first version", 20), 1);
  ASSERT_EQ(WriteDataFile("SCRBIN\\BOOT.GKX", "short", 5), 1);  // the same file in any case
  EXPECT_EQ(ReadFile("ScrBin/boot.gkx"), ToBytes("short"));
  // One entry means no second file under the other spelling and no leftover temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator("ScrBin"), fs::directory_iterator()), 1);

  EXPECT_EQ(WriteDataFile("NoFolder\\x.gkx", "x", 1), 0);
  EXPECT_EQ(FileError, 48);

  // A write that fails midway (file size limit, as a full disk would)
  // leaves the old file whole and no temporary file behind.
  Bytes big(64 * 1024, 0x11);
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
  // write fail with an error instead.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Just the soft limit drops, so the old value can be restored without privileges. At 4096 bytes,
  // the 65536-byte write fails partway.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int r = WriteDataFile("ScrBin\\boot.gkx", big.data(), static_cast<uint32_t>(big.size()));
  // Saved before the cleanup and the checks. The checks wait until the limit is lifted, since it
  // would also apply to test output sent to a file.
  int err = FileError;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r, 0);
  // 49 marks a failure while writing, unlike the 48 for a target that could not be opened.
  EXPECT_EQ(err, 49);
  EXPECT_EQ(ReadFile("ScrBin/boot.gkx"), ToBytes("short"));
  EXPECT_EQ(std::distance(fs::directory_iterator("ScrBin"), fs::directory_iterator()), 1);
}

TEST_F(DataFile, FileTimes) {
  WriteFile("Dat/t.txt", "t");
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};  // 2001-09-09, +500 ns
  ASSERT_EQ(utimensat(AT_FDCWD, "Dat/t.txt", times, 0), 0);
  int64_t t = 0;
  ASSERT_EQ(GetDataFileTime(&t, "dat\\T.TXT"), 1);
  // The result counts 100 ns units from 1601, which is 11644473600 seconds before 1970. The 500 ns
  // make the final 5, and being set on the modification time alone they show which time is read.
  EXPECT_EQ(t, (1000000000LL + 11644473600LL) * 10000000LL + 5);
  EXPECT_EQ(GetDataFileTime(&t, "Dat\\none.txt"), 0);
  EXPECT_EQ(FileError, 32);
}

TEST(HeapBlock, ResizeMovesOrFailsInPlace) {
  void* b = malloc(10);
  memset(b, 7, 10);
  // The zero flag clears the added bytes, 10 to 99. After success the old pointer must not be used
  // or freed, as the block may have moved.
  uint8_t* grown = static_cast<uint8_t*>(ResizeHeapBlock(kHeapZeroMemory, b, 10, 100));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[9], 7);
  EXPECT_EQ(grown[10], 0);
  EXPECT_EQ(grown[99], 0);
  // In place only: a block far too small for the new size stays as it is.
  EXPECT_EQ(ResizeHeapBlock(kHeapReallocInPlaceOnly, grown, 100, size_t(1) << 30), nullptr);
  // A failed resize leaves the block and its ownership with the caller, so it is still freed
  // below.
  EXPECT_EQ(grown[9], 7);
  free(grown);
}

}  // namespace
