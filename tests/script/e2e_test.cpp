// Whole games of script sources, run headless through the gkrun path. The
// scripts use registers from 100 on: the low ones are engine mailboxes
// (register 10 quits).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_harness.h"
#include "platform/process.h"
#include "script/command_handlers.h"
#include "script/command_table.h"
#include "script/operands.h"
#include "script/vm.h"

namespace {

TEST(E2e, WaitHoldsForItsSteps) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "@101 = 1\n"
                 "Wait 3\n"
                 "@102 = 2\n"
                 ":idle\n"
                 "@103 = @103 + 1\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n");
  // Wait 3 holds the context for three steps; the fourth run goes on.
  E2eResult r = game.Run(3);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(101), 1);
  EXPECT_EQ(r.Reg(102), 0);
  r = game.Run(4);
  EXPECT_EQ(r.Reg(102), 2);
  EXPECT_EQ(r.Reg(103), 1);
  r = game.Run(10);
  EXPECT_EQ(r.Reg(103), 7);  // Wait 1 holds one step, so the loop passes once a step
}

TEST(E2e, AnimationContextThatEndsItself) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "CMake 5\n"
                 "CMake 6\n"
                 "CMake 7\n"
                 "CAnime 5, \"a5\"\n"
                 "CAnime 6, \"a6\"\n"
                 "CAnime 7, \"a7\"\n"
                 "@@3 = 1000\n"
                 ":idle\n"
                 "@101 = @101 + 1\n"
                 "@102 = @@3\n"
                 "CAChk 110, 5\n"
                 "CAChk 111, 6\n"
                 "CAChk 112, 7\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n"
                 ":a5\n"
                 "@120 = @120 + 1\n"
                 "CAStop 5, 1\n"
                 "@121 = 99\n"
                 ":a6\n"
                 "@@3 = @@3 + 2\n"
                 "@131 = @@3\n"
                 "@130 = @130 + 1\n"
                 "Wait 1\n"
                 "Jump \"a6\"\n"
                 ":a7\n"
                 "@140 = @140 + 1\n");
  // a7 falls off the end of the code: it ends there, logged.
  E2eResult r = game.Run(5);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(120), 1);   // ran once, then ended itself
  EXPECT_EQ(r.Reg(121), 0);   // nothing after CAStop ran
  // Context 6 moved into the ended context's place and still ran in the
  // same step, so it counted in every step.
  EXPECT_EQ(r.Reg(130), 5);
  EXPECT_EQ(r.Reg(101), 5);
  // Each context has its own locals.
  EXPECT_EQ(r.Reg(131), 10);
  EXPECT_EQ(r.Reg(102), 1000);
  EXPECT_EQ(r.Reg(140), 1);
  EXPECT_EQ(r.Reg(110), 0);
  EXPECT_EQ(r.Reg(111), 1);
  EXPECT_EQ(r.Reg(112), 0);
  EXPECT_TRUE(r.Logged("ran past the end of its code"));
}

TEST(E2e, ContextRemadeByItsOwnCommandLetsTheNextOneRun) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "CMake 5\n"
                 "CMake 6\n"
                 "CAnime 5, \"a5\"\n"
                 "CAnime 6, \"a6\"\n"
                 ":idle\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n"
                 ":a5\n"
                 "CMake 5\n"  // a new Chr over the running one stops its script
                 "@120 = @120 + 1\n"
                 "Wait 1\n"
                 "@121 = 1\n"
                 ":a6\n"
                 "@130 = @130 + 1\n"
                 "Wait 1\n"
                 "Jump \"a6\"\n");
  E2eResult r = game.Run(3);
  EXPECT_EQ(r.Reg(120), 1);  // went on to its yield, then never ran again
  EXPECT_EQ(r.Reg(121), 0);
  EXPECT_EQ(r.Reg(130), 3);  // ran in the same step, and in every step
}

TEST(E2e, MainContextEndingEndsTheProgram) {
  E2eGame game;
  game.AddScript("_system.gks", ":start\n@101 = 2 + 3 * 4\n@102 = (2 + 3) * 4\n@103 = 7 / 0\n");
  E2eResult r = game.Run(50);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(101), 14);
  EXPECT_EQ(r.Reg(102), 20);
  EXPECT_EQ(r.Reg(103), 0);
  EXPECT_TRUE(r.Logged("ran past the end of its code"));
}

// A stand-in handler on a row that otherwise does nothing records what it
// sees and answers with the next status of a list.
struct ProbeCall {
  int32_t first, second;
};
std::vector<ProbeCall> probeCalls;
std::vector<uint32_t> probeAnswers;

void ProbeHandler(OperandCursor* c) {
  int32_t a = -1, b = -1;
  GetNumberParam(c, &a);
  GetNumberParam(c, &b);
  probeCalls.push_back({a, b});
  size_t n = probeCalls.size() - 1;
  VmStatus |= n < probeAnswers.size() ? probeAnswers[n] : 0;
}

int RowNamed(const char* name) {
  for (int i = 0; i < kCommandRowCount; ++i)
    if (std::string(CommandTable[i].name) == name) return i;
  return -1;
}

class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    row_ = RowNamed("DebugW");
    ASSERT_GE(row_, 0);
    saved_ = CommandRunHandlers[row_];
    CommandRunHandlers[row_] = ProbeHandler;
    probeCalls.clear();
  }
  void TearDown() override { CommandRunHandlers[row_] = saved_; }
  int row_ = -1;
  RunHandler saved_ = nullptr;
};

TEST_F(ProbeTest, RepeatYieldAndJumpRules) {
  E2eGame game;
  // The probe's first operand is computed, so a re-run finds only the
  // literal words of its own instruction: the present words are the last
  // operands and the computed one is missing (its default stays).
  game.AddScript("_system.gks",
                 ":start\n"
                 "@150 = @150 + 1\n"
                 "DebugW @150 + 100, 7, 8, 9, 10\n"
                 "@151 = @151 + 1\n"
                 "Wait 1\n"
                 "Jump \"start\"\n");
  probeAnswers = {kVmRepeat, kVmRepeat | kVmYield, kVmJump, 0};

  E2eResult r = game.Run(1);
  // Repeat alone ran it again in the same step; Repeat with Yield stopped.
  ASSERT_EQ(probeCalls.size(), 2u);
  EXPECT_EQ(probeCalls[0].first, 101);
  EXPECT_EQ(probeCalls[0].second, 7);
  EXPECT_EQ(probeCalls[1].first, -1);
  EXPECT_EQ(probeCalls[1].second, 7);
  EXPECT_EQ(r.Reg(151), 0);

  probeCalls.clear();
  r = game.Run(2);
  // The next step re-ran it; Jump to its own start ran it once more at once.
  ASSERT_EQ(probeCalls.size(), 4u);
  EXPECT_EQ(probeCalls[2].first, -1);
  EXPECT_EQ(probeCalls[3].first, -1);
  EXPECT_EQ(probeCalls[3].second, 7);
  EXPECT_EQ(r.Reg(150), 1);
  EXPECT_EQ(r.Reg(151), 1);

  probeCalls.clear();
  r = game.Run(3);
  ASSERT_EQ(probeCalls.size(), 5u);
  EXPECT_EQ(probeCalls[4].first, 102);
  EXPECT_EQ(r.Reg(150), 2);
  EXPECT_EQ(r.Reg(151), 2);
}

TEST_F(ProbeTest, MainContextAbortSkipsTheAnimationContexts) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "CMake 3\n"
                 "CAnime 3, \"anim\"\n"
                 "Wait 1\n"
                 "DebugW 1, 2, 3, 4, 5\n"
                 "@101 = 1\n"
                 ":anim\n"
                 "@102 = @102 + 1\n"
                 "Wait 1\n"
                 "Jump \"anim\"\n");
  probeAnswers = {kVmAbort};
  E2eResult r = game.Run(20);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.Reg(101), 0);
  EXPECT_EQ(r.Reg(102), 1);  // ran in the first step only
}

TEST_F(ProbeTest, AbortEndsTheProgramAtOnce) {
  E2eGame game;
  game.AddScript("_system.gks",
                 ":start\n"
                 "CMake 3\n"
                 "CAnime 3, \"anim\"\n"
                 ":idle\n"
                 "@101 = @101 + 1\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n"
                 ":anim\n"
                 "@102 = @102 + 1\n"
                 "Wait 1\n"
                 "DebugW 1, 2, 3, 4, 5\n"
                 "@103 = 1\n");
  probeAnswers = {kVmAbort};
  E2eResult r = game.Run(20);
  // The animation context aborts in its second step; the program ends with
  // that step.
  EXPECT_EQ(probeCalls.size(), 1u);
  EXPECT_EQ(r.Reg(101), 2);
  EXPECT_EQ(r.Reg(102), 1);
  EXPECT_EQ(r.Reg(103), 0);
}

// The tool itself: its command line, its output lines and its exit status.
TEST(Gkrun, PrintsRegistersAndExitStatus) {
  std::string tool = std::string(TOOLS_BIN_DIR) + "/gkrun";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "gkrun is not built";
  E2eGame game;
  game.AddScript("_system.gks", ":start\n@200 = 6 * 7\n@201 = -1\n:idle\nWait 1\nJump \"idle\"\n");
  auto run = [&](const std::string& args, std::string* out) {
    std::string cmd = tool + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) *out += buf;
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  };
  std::string out;
  EXPECT_EQ(run("'" + game.Dir().string() + "' --steps 3 --regs 199-201", &out), 0);
  EXPECT_EQ(out, "reg 199 = 0\nreg 200 = 42\nreg 201 = -1\n");

  out.clear();
  EXPECT_EQ(run("'" + game.Dir().string() + "' --steps 1", &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(run("'" + game.Dir().string() + "' --regs 1-2", &out), 2);      // no step count
  EXPECT_EQ(run("'" + game.Dir().string() + "' --steps 1 --regs 5-5000", &out), 2);

  // A folder without a system script cannot start.
  E2eGame empty;
  out.clear();
  EXPECT_EQ(run("'" + empty.Dir().string() + "' --steps 5 --regs 0-0", &out), 0xE813 & 0xFF);
  EXPECT_EQ(out, "");  // a run that did not start has no registers to show
}

struct GkrunResult {
  int status;
  std::string out, err;
};

// Runs gkrun in `from`, with the output streams in files beside the game
// (standard output into `out` instead when one is given).
GkrunResult RunGkrun(const E2eGame& game, const std::string& from, const std::string& args, const std::string& out = "") {
  const std::string tool = std::string(TOOLS_BIN_DIR) + "/gkrun";
  const std::filesystem::path o = game.Dir().parent_path() / (game.Dir().filename().string() + ".out");
  const std::filesystem::path e = game.Dir().parent_path() / (game.Dir().filename().string() + ".err");
  const std::string cmd = "cd '" + from + "' && '" + tool + "' " + args + " >" + (out.empty() ? "'" + o.string() + "'" : out) +
                          " 2>'" + e.string() + "'";
  const int st = system(cmd.c_str());
  auto slurp = [](const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  GkrunResult r{WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(o), slurp(e)};
  std::filesystem::remove(o);
  std::filesystem::remove(e);
  return r;
}

// Its usage: the folder relative to where it was started, one line on
// standard error for every refusal.
TEST(Gkrun, FoldersArgumentsAndOutput) {
  const std::string tool = std::string(TOOLS_BIN_DIR) + "/gkrun";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "gkrun is not built";
  E2eGame game;
  game.AddScript("_system.gks", ":start\n@200 = 42\n:idle\nWait 1\nJump \"idle\"\n");
  auto run = [&](const std::string& from, const std::string& args, const std::string& out = "") {
    return RunGkrun(game, from, args, out);
  };
  auto oneLine = [](const std::string& err) { return !err.empty() && err.find('\n') == err.size() - 1; };
  const std::string parent = game.Dir().parent_path().string();
  const std::string name = game.Dir().filename().string();

  GkrunResult r = run(parent, "'" + name + "' --steps 2 --regs 200");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "reg 200 = 42\n");
  EXPECT_EQ(r.err, "");

  // A folder that cannot be entered is the program's status 17, with why.
  r = run(parent, "'" + name + "-missing' --steps 1");
  EXPECT_EQ(r.status, 17);
  EXPECT_EQ(r.err, "gkrun: " + name + "-missing: the game folder cannot be entered (No such file or directory)\n");
  r = run(game.Dir().string(), "Script/_system.gks --steps 1");
  EXPECT_EQ(r.status, 17);
  EXPECT_NE(r.err.find("(not a folder)"), std::string::npos) << r.err;

  const std::string bad[] = {"--steps 1",
                             name + " --steps",
                             name + " --steps -1",
                             name + " --steps 1x",
                             name + " --steps 1 --regs 5-4",
                             name + " --steps 1 --regs 0-5000",
                             name + " --steps 1 --nope",
                             name + " other --steps 1",
                             name + " --steps 1 --steps 2",
                             name};
  for (const std::string& a : bad) {
    r = run(parent, a);
    EXPECT_EQ(r.status, 2) << a;
    EXPECT_TRUE(oneLine(r.err)) << a << ": " << r.err;
    EXPECT_EQ(r.out, "") << a;
  }

  // Output that cannot be written.
  r = run(parent, "'" + name + "' --steps 1 --regs 200", "/dev/full");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "gkrun: the register lines cannot be written (No space left on device)\n");
}

// What a run says on standard error and what it leaves: no registers for
// a run that did not start, message boxes on standard error, no run of a
// folder beside another of the same folder, and no lock in the game folder.
TEST(Gkrun, RunsThatDidNotStartAndWhatARunLeaves) {
  if (!std::filesystem::exists(std::string(TOOLS_BIN_DIR) + "/gkrun")) GTEST_SKIP() << "gkrun is not built";
  E2eGame game, other;
  const std::string here = game.Dir().parent_path().string();
  const std::string dir = "'" + game.Dir().string() + "'";

  game.AddScript("_system.gks", ":start\n@200 = 1\nWait 1 2\n");
  GkrunResult r = RunGkrun(game, here, dir + " --steps 2 --regs 200");
  EXPECT_EQ(r.status, 19);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "gkrun: the system script does not compile: Script/_system.gks:3: Invalid right param num. [Wait 1 2]\n");

  // A box the script opens is answered and shown on standard error, never
  // among the register lines.
  game.AddScript("_system.gks", ":start\n@200 = 7\nJump \"nowhere\"\n:idle\nWait 1\nJump \"idle\"\n");
  r = RunGkrun(game, here, dir + " --steps 2 --regs 200");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "reg 200 = 7\n");
  EXPECT_NE(r.err.find("] Label label not found."), std::string::npos) << r.err;

  // While a run of this folder holds its lock, gkrun of it ends with 1 and
  // says so; a run of another folder goes on beside it.
  other.AddScript("_system.gks", ":start\n@200 = 3\n:idle\nWait 1\nJump \"idle\"\n");
  ASSERT_TRUE(PlatformAcquireFolderLock(game.Dir().string()).taken());
  r = RunGkrun(game, here, dir + " --steps 2 --regs 200");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("gkrun: another copy is running in " + game.Dir().string() + " (its lock is "), 0u) << r.err;
  r = RunGkrun(other, here, "'" + other.Dir().string() + "' --steps 2 --regs 200");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "reg 200 = 3\n");
  PlatformReleaseFolderLock();

  for (const auto& entry : std::filesystem::recursive_directory_iterator(game.Dir()))
    EXPECT_NE(entry.path().extension(), ".lock") << entry.path();

  // A timeline is read only as far as one can go.
  r = RunGkrun(game, here, dir + " --steps 1 --input /dev/zero");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "gkrun: /dev/zero: the input timeline is longer than 16 MiB\n");
}

}  // namespace
