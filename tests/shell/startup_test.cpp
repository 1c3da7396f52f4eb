#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

extern char** environ;

namespace {

// Runs the built engine as a child process with the given environment
// changes (NAME=value, or NAME alone to remove it); returns its exit status.
int RunEngineProcess(const std::vector<std::string>& envChanges) {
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
  std::string exe = std::string(TOOLS_BIN_DIR) + "/vnengine";
  char* argv[] = {exe.data(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status);
}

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
  ASSERT_TRUE(PlatformAcquireInstanceLock(kInstanceName, folder_));
  EXPECT_EQ(RunEngineHeadless(folder_.c_str(), 10), kExitAlreadyRunning);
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
