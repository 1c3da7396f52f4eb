// Writers of the save files killed at random moments never leave a file
// that the next start refuses: the global save file, and a slot save.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "base/little_endian.h"
#include "progress/global_save.h"
#include "progress/progress_commands.h"
#include "progress/slot_save_commands.h"
#include "progress/slot_saves.h"
#include "progress_fixture.h"

namespace {

uint32_t PatternWord(uint32_t generation, uint32_t i) { return generation * 2654435761u + i * 40503u + 1u; }

bool ReadReport(int fd, uint32_t* generation) {
  uint8_t* p = reinterpret_cast<uint8_t*>(generation);
  size_t got = 0;
  while (got < sizeof *generation) {
    ssize_t r = read(fd, p + got, sizeof *generation - got);
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

// What a kill loop checks after each kill.
struct KillLoop {
  std::string helper;   // tests/helpers program that rewrites the file for ever
  fs::path folder;      // where the file and its temporaries live
  std::string temporaryPrefix;
  // Reads the file back: the generation it holds, false when refused or not whole.
  std::function<bool(uint32_t* generation)> readBack;
  // Writes the file once more (after a kill left a temporary).
  std::function<bool()> rewrite;
};

class CrashSafety : public SaveFolderTest {
 protected:
  void RunKillLoop(const KillLoop& loop);
};

void CrashSafety::RunKillLoop(const KillLoop& loop) {
  uint32_t seed = std::random_device{}();
  if (const char* fixed = getenv("CRASH_TEST_SEED")) seed = static_cast<uint32_t>(strtoul(fixed, nullptr, 10));
  std::printf("crash test seed %u (set CRASH_TEST_SEED to repeat)\n", seed);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string helper = std::string(TEST_HELPERS_DIR) + "/" + loop.helper;

  uint32_t last = 0;
  int leftTemporary = 0, caughtBetween = 0;  // how often a kill fell mid-write, after the rename
  for (int run = 0; run < 200; ++run) {
    SCOPED_TRACE("run " + std::to_string(run) + ", seed " + std::to_string(seed));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      close(fds[1]);
      execl(helper.c_str(), helper.c_str(), game_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    const int reports = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < reports; ++i) ASSERT_TRUE(ReadReport(fds[0], &last));
    volatile uint32_t sink = 0;
    for (uint32_t spin = rng() % 3000000; spin > 0; --spin) sink = sink + spin;
    kill(pid, SIGKILL);
    uint32_t generation;
    while (ReadReport(fds[0], &generation)) last = generation;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer ended by itself: " << status;

    uint32_t found = 0;
    ASSERT_TRUE(loop.readBack(&found)) << "the file was refused or not whole";
    ASSERT_TRUE(found == last || found == last + 1) << "file " << found << ", last reported " << last;
    caughtBetween += found == last + 1 ? 1 : 0;
    last = found;

    std::vector<std::string> temporaries = FilesStartingWith(loop.folder, loop.temporaryPrefix);
    ASSERT_LE(temporaries.size(), 1u);
    if (!temporaries.empty()) {
      ++leftTemporary;
      ASSERT_TRUE(loop.rewrite());
      EXPECT_TRUE(FilesStartingWith(loop.folder, loop.temporaryPrefix).empty());
    }
  }
  std::printf("%d kills left a temporary, %d fell after a rename\n", leftTemporary, caughtBetween);
}

TEST_F(CrashSafety, KilledWritersOfTheGlobalFileLeaveTheLastOrTheNextGeneration) {
  // The scrambler settings of a fresh process, as the writer has them.
  DeriveTrailerWord(build_settings::kTrailerWordInitial);
  KillLoop loop;
  loop.helper = "global_save_writer";
  loop.folder = game_;
  loop.temporaryPrefix = ".QX7D_gbl.dat.tmp";
  loop.readBack = [](uint32_t* generation) {
    Progress.GlobalSaveData = {};
    if (ReadGlobalSave() != 1) return false;
    *generation = static_cast<uint32_t>(GetGlobalValue(0));
    for (uint32_t i = 0; i < kReadFlagCount / 32; ++i)
      if (Progress.GlobalSaveData.ReadFlags[i] != PatternWord(*generation, i)) return false;
    return true;
  };
  loop.rewrite = [] {
    Progress.GlobalWriteEnabled = 1;
    return WriteGlobalSave() == 1;
  };
  RunKillLoop(loop);
}

TEST_F(CrashSafety, KilledWritersOfASlotLeaveTheLastOrTheNextGeneration) {
  std::vector<uint8_t> file(kSlotFileSize);
  KillLoop loop;
  loop.helper = "slot_save_writer";
  loop.folder = game_ / "Save";
  loop.temporaryPrefix = ".QX7D_s03.dat.tmp";
  loop.readBack = [&file](uint32_t* generation) {
    if (ReadSlotSaveFile(3, file.data()) != 1) return false;
    const uint8_t* image = file.data() + kSlotImageOffset;
    *generation = GetLe32(image);
    for (uint32_t i = 1; i < kStateImageWords; ++i)
      if (GetLe32(image + 4 * i) != PatternWord(*generation, i)) return false;
    return true;
  };
  loop.rewrite = [&file] {
    std::memcpy(StateImage, file.data() + kSlotImageOffset, kStateImageSize);
    StateImageTaken = 1;
    Operands().Int(3).Run(RunISave);
    return FileError == 0;
  };
  RunKillLoop(loop);
}

}  // namespace
