// Scripts that loop without yielding, and a quit request that must still end
// the program; compiled images against their sources at full time resolution.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "e2e_harness.h"
#include "graphics/chr.h"
#include "platform/window.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "slots_fixture.h"

namespace {

// Each loops for ever inside one logic step.
struct RunawayCase {
  const char* name;
  const char* source;
};
const RunawayCase kRunaways[] = {
    {"Jump to itself", ":spin\nJump \"spin\"\n"},
    {"ExtJump to its own script", ":spin\nExtJump \"_system\", \"spin\"\n"},
    {"If2 and Continue", ":block\nIf2 1\nContinue\nEndIf\n"},
};

class RunawayScript : public ScriptFolderTest {};

TEST_F(RunawayScript, AQuitRequestEndsTheStep) {
  for (const RunawayCase& c : kRunaways) {
    SCOPED_TRACE(c.name);
    ResetScriptEngine();
    ResetChrTable();
    Write("Script/_system.gks", c.source);
    EngineRunning = 1;
    InitScriptEngine();
    ASSERT_EQ(StartSystemScript("_system.gks"), 1);
    PlatformClearWindowEvents();
    PlatformInjectQuitRequest();
    // Returns (instead of running for ever) and leaves the quit to the frame step.
    EXPECT_EQ(RunScriptsForFrame(), 0);
    EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
    EXPECT_TRUE(Logged("still running after a quit request"));
    // The request stays queued for the main loop.
    EXPECT_TRUE(PlatformQuitRequested());
    PlatformClearWindowEvents();
    EngineRunning = 0;
    FreeScriptSlot(FindLoadedScript(-1, "_system.gks"));
  }
}

// A quit request that arrives while the script spins (injected from the log
// line the script writes just before) ends the run the normal way.
TEST(Runaway, QuitRequestEndsAHeadlessRun) {
  for (const RunawayCase& c : kRunaways) {
    SCOPED_TRACE(c.name);
    E2eGame game;
    // @9999 is outside the register file: reading it writes a log line.
    game.AddScript("_system.gks", std::string(":start\n@1 = @9999\n") + c.source);
    bool injected = false;
    std::vector<std::string> lines;
    auto old = SetDebugLogSink([&](uint32_t, const std::string& line) {
      lines.push_back(line);
      if (!injected && line.find("out of range") != std::string::npos) {
        injected = true;
        PlatformInjectQuitRequest();
      }
    });
    const int code = RunEngineHeadless(game.Dir().c_str(), 100000);
    SetDebugLogSink(old);
    EXPECT_TRUE(injected);
    EXPECT_EQ(code, kExitNormal);
    EXPECT_EQ(EngineShutdownCalls, 1);
    EXPECT_EQ(GetRegister(kQuitRequestRegister), 1);
    // It ended at the step after the one that spun.
    EXPECT_LE(LogicStepsRun, 1);
  }
}

// Without a quit request a long loop in one step is legal and runs to its end.
TEST_F(RunawayScript, LongLoopWithoutQuitRequestRunsToItsEnd) {
  ResetScriptEngine();
  ResetChrTable();
  Write("Script/_system.gks", ":start\n:top\n@1 = @1 + 1\nLoop 100000, \"top\"\nWait 1\n");
  EngineRunning = 1;
  InitScriptEngine();
  ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  PlatformClearWindowEvents();
  EXPECT_EQ(RunScriptsForFrame(), 0);
  EXPECT_EQ(GetRegister(1), 100000);
  EXPECT_EQ(GetRegister(kQuitRequestRegister), 0);
  EngineRunning = 0;
}

class ImageTimes : public ScriptFolderTest {
 protected:
  int FirstValue(int slotNumber) const {
    const ScriptSlot* slot = GetScriptSlot(slotNumber);
    return slot && slot->codeWordCount > 0 ? slot->code[0].value : -999;
  }
};

// The image is used only when it is strictly newer than its source, and times
// count below the second: a source saved in the same second as its image,
// after it, is compiled again.
TEST_F(ImageTimes, ImageOnlyWhenStrictlyNewer) {
  using namespace std::chrono_literals;
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    fs::file_time_type::duration imageAfterSource;
    int expected;  // 1: the image's value, 2: the source's
  } const cases[] = {
      {"equal times", 0ms, 2},
      {"image newer within the second", 300ms, 1},
      {"source newer within the second", -300ms, 2},
  };
  // A whole second plus 100 ms, so that both times fall in one second.
  const fs::file_time_type base =
      std::chrono::floor<std::chrono::seconds>(fs::file_time_type::clock::now()) - 3600s + 100ms;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetScriptSlots();
    Write("ScrBin/t.gkx", ImageOf("Wait 1\n"));
    Write("Script/t.gks", "Wait 2\n");
    const fs::file_time_type sourceTime = c.imageAfterSource < 0ms ? base - c.imageAfterSource : base;
    fs::last_write_time(dir_ / "Script/t.gks", sourceTime);
    fs::last_write_time(dir_ / "ScrBin/t.gkx", sourceTime + c.imageAfterSource);
    EXPECT_EQ(FirstValue(LoadScript(-1, "t.gks")), c.expected);
  }
}

}  // namespace
