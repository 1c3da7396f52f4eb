// A writer of the global save file killed at random moments never leaves a
// file that the next start refuses.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "progress/global_save.h"
#include "progress_fixture.h"

namespace {

using CrashSafety = SaveFolderTest;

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

TEST_F(CrashSafety, KilledWritersLeaveTheLastOrTheNextGeneration) {
  uint32_t seed = std::random_device{}();
  if (const char* fixed = getenv("CRASH_TEST_SEED")) seed = static_cast<uint32_t>(strtoul(fixed, nullptr, 10));
  std::printf("crash test seed %u (set CRASH_TEST_SEED to repeat)\n", seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 rng(seed);
  const std::string helper = std::string(TEST_HELPERS_DIR) + "/global_save_writer";
  // The scrambler settings of a fresh process, as the writer has them.
  DeriveTrailerWord(build_settings::kTrailerWordInitial);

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

    Progress.GlobalSaveData = {};
    ASSERT_EQ(ReadGlobalSave(), 1);
    const uint32_t found = static_cast<uint32_t>(GetGlobalValue(0));
    ASSERT_TRUE(found == last || found == last + 1) << "file " << found << ", last reported " << last;
    caughtBetween += found == last + 1 ? 1 : 0;
    for (uint32_t i = 0; i < kReadFlagCount / 32; ++i)
      ASSERT_EQ(Progress.GlobalSaveData.ReadFlags[i], PatternWord(found, i)) << "word " << i;
    last = found;

    std::vector<std::string> temporaries = FilesStartingWith(game_, ".QX7D_gbl.dat.tmp");
    ASSERT_LE(temporaries.size(), 1u);
    if (!temporaries.empty()) {
      ++leftTemporary;
      Progress.GlobalWriteEnabled = 1;
      ASSERT_EQ(WriteGlobalSave(), 1);
      EXPECT_TRUE(FilesStartingWith(game_, ".QX7D_gbl.dat.tmp").empty());
    }
  }
  std::printf("%d kills left a temporary, %d fell after a rename\n", leftTemporary, caughtBetween);
}

}  // namespace
