// End-to-end runs: a game folder with script sources in a temporary folder,
// started headless through the same entry as the gkrun tool, and what it
// leaves behind (registers, exit code, log lines, message boxes).
//
//   E2eGame game;
//   game.AddScript("_system.gks", ":start\n@1 = 2 + 3\n");
//   E2eResult r = game.Run(5);
//   EXPECT_EQ(r.Reg(1), 5);
#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "platform/dialogs.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/vm.h"
#include "shell/startup.h"

struct E2eResult {
  int exitCode = -1;    // WinMain's code
  int exitStatus = -1;  // as the process would exit (ExitStatusFromCode)
  std::vector<int32_t> registers;
  std::vector<std::string> log;
  std::vector<ShownMessageBox> boxes;

  int32_t Reg(int i) const { return i >= 0 && i < static_cast<int>(registers.size()) ? registers[i] : 0; }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

class E2eGame {
 public:
  E2eGame() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "e2e_game_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    if (mkdtemp(buf.data())) dir_ = buf.data();
  }
  ~E2eGame() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  E2eGame(const E2eGame&) = delete;
  E2eGame& operator=(const E2eGame&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }

  // A file below the game folder; "/" separates folders.
  void AddFile(const std::string& relative, const std::string& bytes) {
    std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A script source where the engine looks for sources.
  void AddScript(const std::string& name, const std::string& source) { AddFile("Script/" + name, source); }
#ifdef SOURCE_ROOT
  // The demo's scripts (every ".gks" of demo/), as the demo folder holds them.
  void AddDemoScripts() {
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(SOURCE_ROOT) / "demo"))
      if (e.path().extension() == ".gks") std::filesystem::copy_file(e.path(), dir_ / e.path().filename());
  }
  // The demo's pictures, drawn by demopics (its title can only be left
  // through the choices' pictures); false when the tool is not built or fails.
  bool AddDemoPictures() {
    const std::filesystem::path tool = std::filesystem::path(TOOLS_BIN_DIR) / "demopics";
    if (!std::filesystem::exists(tool)) return false;
    // (An earlier run may have left the process in a folder since removed.)
    std::filesystem::current_path(dir_);
    const std::string cmd = "'" + tool.string() + "' . >/dev/null";
    return std::system(cmd.c_str()) == 0;
  }
#endif

  // Runs the game for `steps` logic steps.
  E2eResult Run(int steps) {
    E2eResult r;
    auto old = SetDebugLogSink([&r](uint32_t, const std::string& line) { r.log.push_back(line); });
    PlatformTakeShownMessageBoxes();
    // Script state of an earlier run in this process must not leak in.
    ResetVm();
    ResetChrTable();
    ResetFlowState();
    r.exitCode = RunEngineHeadless(dir_.c_str(), steps);
    r.exitStatus = ExitStatusFromCode(r.exitCode);
    SetDebugLogSink(old);
    r.registers.assign(RegisterFile, RegisterFile + kRegisterCount);
    r.boxes = PlatformTakeShownMessageBoxes();
    return r;
  }

 private:
  std::filesystem::path dir_;
};
