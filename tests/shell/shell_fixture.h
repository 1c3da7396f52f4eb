// Shared set-up for the shell tests: a temporary game folder with an idle
// system script, and the engine brought up headless in it (window, device,
// input, scripts), ready for the main loop or single frame steps.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/app_info.h"
#include "shell/main_window.h"
#include "shell/startup.h"

// A system script that idles for ever.
inline constexpr char kIdleSystemScript[] = ":idle\nWait 1000\nJump \"idle\"\n";

inline void WriteSystemScript(const std::string& folder, const char* source) {
  std::filesystem::create_directories(folder + "/Script");
  std::ofstream(folder + "/Script/_system.gks", std::ios::binary) << source;
}

inline std::string MakeTempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "shelltest-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  return made ? std::string(made) : std::string();
}

class EngineUpTest : public ::testing::Test {
 protected:
  std::string folder_;
  // The system script the engine starts with.
  virtual const char* SystemScript() const { return kIdleSystemScript; }

  void SetUp() override {
    folder_ = MakeTempFolder();
    ASSERT_FALSE(folder_.empty());
    ResetEngineState();
    PlatformUseManualClock(true);
    PlatformSetClock(100000);
    PlatformUseDummyDrivers(true);
    PlatformScriptMessageBoxes(true);
    ASSERT_TRUE(PlatformSetCurrentFolder(folder_));
    WriteSystemScript(folder_, SystemScript());
    SetAppInfoDefaults();
    for (int32_t& e : InputEnables) e = 1;
    ASSERT_EQ(CreateMainWindow(), 1);
    ASSERT_EQ(EngineInit(), 1);
    ShutdownDue = 1;
    EngineRunning = 1;
    PlatformClearWindowEvents();
  }

  void TearDown() override {
    PlatformRecordPresents(false);
    PlatformVideoQuit();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
};
