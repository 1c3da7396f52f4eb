#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"
#include "sound/sound_state.h"

extern char** environ;

namespace {

// How a child process ended, and what it wrote on standard error.
struct ProcessEnd {
  int status = -1;  // the exit status, -1 when it did not exit
  int signal = 0;   // the signal that ended it
  std::string err;
};

// Runs the program exe as a child process with the given environment
// changes (NAME=value, or NAME alone to remove it).
ProcessEnd RunProcess(const std::string& exe, const std::vector<std::string>& envChanges) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    for (const std::string& change : envChanges) {
      std::string name = change.substr(0, change.find('='));
      if (entry.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) env.push_back(entry);
  }
  for (const std::string& change : envChanges) {
    if (change.find('=') != std::string::npos) env.push_back(change);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ProcessEnd end;
  int err[2];
  if (pipe2(err, O_CLOEXEC) != 0) return end;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::string program = exe;
  char* argv[] = {program.data(), nullptr};
  pid_t pid;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(err[1]);
  if (spawned == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(err[0], buf, sizeof buf)) > 0) end.err.append(buf, static_cast<size_t>(n));
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
      if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    }
  }
  close(err[0]);
  return end;
}

int RunEngineProcess(const std::vector<std::string>& envChanges) {
  return RunProcess(std::string(TOOLS_BIN_DIR) + "/vnengine", envChanges).status;
}

bool OneLine(const std::string& text) { return !text.empty() && text.find('\n') == text.size() - 1; }

TEST(ExitStatus, MapsTheCodes) {
  EXPECT_EQ(ExitStatusFromCode(kExitNormal), 0);
  EXPECT_EQ(ExitStatusFromCode(kExitAlreadyRunning), 1);
  EXPECT_EQ(ExitStatusFromCode(kExitNoWindow), 0x12);
  EXPECT_EQ(ExitStatusFromCode(kExitInitFailed), 0x13);
  EXPECT_EQ(ExitStatusFromCode(kExitEnvironmentFailed), 0x11);
}

class StartupTest : public ::testing::Test {
 protected:
  std::string folder_;
  void SetUp() override {
    folder_ = MakeTempFolder();
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override {
    PlatformReleaseInstanceLock();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
};

TEST_F(StartupTest, NoSystemScriptEndsStartUpWithoutShutdown) {
  EXPECT_EQ(RunEngineHeadless(folder_.c_str(), 10), kExitInitFailed);
  EXPECT_EQ(EngineShutdownCalls, 0);
  EXPECT_EQ(ProgramFolder, folder_);
}

TEST_F(StartupTest, ANormalRunEndsWith6820AndShutsDownOnce) {
  WriteSystemScript(folder_, kIdleSystemScript);
  EXPECT_EQ(RunEngineHeadless(folder_.c_str(), 10), kExitNormal);
  EXPECT_EQ(EngineShutdownCalls, 1);
  EXPECT_EQ(LogicStepsRun, 10);
  EXPECT_EQ(ShutdownDue, 0);
}

TEST_F(StartupTest, AMissingFolderFailsTheEnvironment) {
  EngineRunOptions options;
  options.programFolder = folder_ + "/missing";
  options.lockFolder = folder_;
  options.headless = true;
  EXPECT_EQ(RunEngine(options), kExitEnvironmentFailed);
  EXPECT_EQ(EngineShutdownCalls, 0);
}

TEST_F(StartupTest, ALongProgramFolderIsKeptWhole) {
  std::string deep = folder_;
  while (deep.size() < 400) deep += "/folder-with-a-long-name-" + std::to_string(deep.size());
  ASSERT_TRUE(std::filesystem::create_directories(deep));
  EXPECT_EQ(RunEngineHeadless(deep.c_str(), 1), kExitInitFailed);
  EXPECT_EQ(ProgramFolder, deep);
  EXPECT_EQ(std::filesystem::current_path().string(), deep);
}

TEST_F(StartupTest, ASecondInstanceEndsWithOne) {
  ASSERT_TRUE(PlatformAcquireInstanceLock(kInstanceName, folder_).taken());
  // The built program, started while this process holds the lock.
  EXPECT_EQ(RunEngineProcess({"XDG_RUNTIME_DIR=" + folder_}), 1);
  // Once the first instance is gone the lock is free again.
  PlatformReleaseInstanceLock();
  EXPECT_EQ(RunEngineProcess({"XDG_RUNTIME_DIR=" + folder_, "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER=x11"}),
            0x12);
  // With no driver named, SDL would fall back to one that shows nothing:
  // that is no display too.
  EXPECT_EQ(RunEngineProcess({"XDG_RUNTIME_DIR=" + folder_, "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}), 0x12);
}

// The built program copied into an empty game folder and started there as a
// player would, with SDL's dummy video and a dummy sound device that really
// opens (so the sound threads run), its locks in a folder of this test.
class BuiltProgramTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    game_ = folder_ + "/game";
    locks_ = folder_ + "/locks";
    std::filesystem::create_directory(game_);
    std::filesystem::create_directory(locks_);
    chmod(locks_.c_str(), 0700);
    std::filesystem::copy_file(std::string(TOOLS_BIN_DIR) + "/vnengine", game_ + "/vnengine");
    game_ = std::filesystem::canonical(game_).string();
  }
  ProcessEnd Start(const std::vector<std::string>& more = {}) {
    // `more` replaces a default change of the same name.
    std::vector<std::string> env = more;
    const std::string defaults[] = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_RUNTIME_DIR=" + locks_,
                                    "DISPLAY", "WAYLAND_DISPLAY"};
    for (const std::string& d : defaults) {
      const std::string name = d.substr(0, d.find('='));
      bool replaced = false;
      for (const std::string& m : more) replaced = replaced || m.substr(0, m.find('=')) == name;
      if (!replaced) env.push_back(d);
    }
    return RunProcess(game_ + "/vnengine", env);
  }
  std::string game_, locks_;
};

TEST_F(BuiltProgramTest, EveryFailedStartEndsCleanlyWithOneLineSayingWhy) {
  // No system script at all.
  ProcessEnd end = Start();
  EXPECT_EQ(end.signal, 0) << "the exit must not abort";
  EXPECT_EQ(end.status, 19);
  EXPECT_EQ(end.err, "vnengine: no system script _system.gks in " + game_ + "\n");

  // One that does not compile: its name and the line.
  WriteSystemScript(game_, ":start\n@1 = 1\n\n// the next line has one operand too many\nWait 1 2\n");
  end = Start();
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, 19);
  EXPECT_TRUE(OneLine(end.err)) << end.err;
  EXPECT_EQ(end.err.find("vnengine: the system script does not compile: "
                         "Script/_system.gks:5: Invalid right param num. [Wait 1 2]"),
            0u)
      << end.err;

  // Another copy of the user's: the lock it found.
  ASSERT_TRUE(PlatformAcquireInstanceLock(kInstanceName, locks_).taken());
  end = Start();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err, "vnengine: another copy is running (its lock is " + locks_ + "/VORLANE_GAMES_CLASS.lock)\n");
  PlatformReleaseInstanceLock();

  // A run of this game folder (as a headless run holds it).
  const PlatformLockResult folderLock = PlatformAcquireFolderLock(game_, locks_);
  ASSERT_TRUE(folderLock.taken());
  end = Start();
  EXPECT_EQ(end.status, 1);
  EXPECT_EQ(end.err, "vnengine: another copy is running in " + game_ + " (its lock is " + folderLock.path + ")\n");
  PlatformReleaseFolderLock();

  // No runtime folder, and a link where the user's folder in the temporary
  // folder goes: no lock can be made, which is a failure of its own.
  const std::string tmp = folder_ + "/tmp";
  std::filesystem::create_directory(tmp);
  const std::string user = tmp + "/vorlane-" + std::to_string(geteuid());
  std::filesystem::create_directory_symlink(locks_, user);
  end = Start({"XDG_RUNTIME_DIR", "TMPDIR=" + tmp});
  EXPECT_EQ(end.status, 17);
  EXPECT_EQ(end.err, "vnengine: the single-instance lock cannot be taken: " + user + " is a link, not a folder of its own\n");
}

TEST_F(BuiltProgramTest, AGameThatQuitsInItsFirstStepEndsWithZero) {
  WriteSystemScript(game_, ":start\n@10 = 1\n:idle\nWait 1\nJump \"idle\"\n");
  const ProcessEnd end = Start();
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(end.status, 0);
  EXPECT_EQ(end.err, "");
  // The run's locks are gone with it.
  EXPECT_TRUE(std::filesystem::is_empty(locks_));
}

int RowNamed(const char* name) {
  for (int i = 0; i < kCommandRowCount; ++i)
    if (std::string(CommandTable[i].name) == name) return i;
  return -1;
}

// Puts a run handler of its own in the row of `name` for one scope.
class HandlerSwap {
 public:
  HandlerSwap(const char* name, RunHandler handler) : row_(RowNamed(name)) {
    if (row_ >= 0) {
      saved_ = CommandRunHandlers[row_];
      CommandRunHandlers[row_] = handler;
    }
  }
  ~HandlerSwap() {
    if (row_ >= 0) CommandRunHandlers[row_] = saved_;
  }
  bool ok() const { return row_ >= 0; }

 private:
  int row_;
  RunHandler saved_ = nullptr;
};

constexpr char kScriptCallingDebugW[] = ":start\nDebugW 1, 2, 3, 4, 5\n:idle\nWait 1000\nJump \"idle\"\n";

TEST_F(StartupTest, AnUnexpectedErrorEndsTheThreadsAndSaysWhy) {
  WriteSystemScript(folder_, kScriptCallingDebugW);
  HandlerSwap swap("DebugW", [](OperandCursor*) { throw std::runtime_error("a fault of the test"); });
  ASSERT_TRUE(swap.ok());
  testing::internal::CaptureStderr();
  const int code = RunEngineHeadless(folder_.c_str(), 10);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, kExitUnexpectedError);
  EXPECT_EQ(ExitStatusFromCode(code), 20);
  EXPECT_NE(err.find(": stopped by an unexpected error: a fault of the test\n"), std::string::npos) << err;
  EXPECT_EQ(EngineShutdownCalls, 0);
  EXPECT_EQ(SoundLayerReady, 0);  // the sound layer (and its threads) ended
  EXPECT_FALSE(PlatformHasMainWindow());
}

TEST_F(StartupTest, AHangUpEndsTheGameAsAQuitDoes) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteSystemScript(folder_, kScriptCallingDebugW);
  // Without its handler a hang-up kills the process: the run must end
  // normally instead, through the shutdown, long before its last step.
  EXPECT_EXIT(
      {
        HandlerSwap swap("DebugW", [](OperandCursor*) { raise(SIGHUP); });
        const int code = RunEngineHeadless(folder_.c_str(), 500);
        _exit(code == kExitNormal && EngineShutdownCalls == 1 && LogicStepsRun < 500 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Shutdown, FarewellWaitIsBounded) {
  PlatformUseManualClock(true);
  PlatformSetClock(0);
  EXPECT_EQ(WaitForFarewellVoice([](int32_t) { return 1; }), kFarewellWaitMs);
  EXPECT_EQ(PlatformTicksMs(), kFarewellWaitMs);
  EXPECT_EQ(WaitForFarewellVoice([](int32_t) { return 0; }), 0u);
}

TEST(Shutdown, NoWaitWhenTheVoiceNeverStarted) {
  ResetEngineState();
  PlatformUseManualClock(true);
  PlatformSetClock(0);
  FarewellVoice = 3;  // no sound device: the voice cannot start
  EngineShutdown();
  EXPECT_EQ(PlatformTicksMs(), 0u);
}

}  // namespace
