// A fresh program folder made current for script-loading tests, with the
// script slots, the VM and the Chr table emptied before and after.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "graphics/chr.h"
#include "resources/archive.h"
#include "script/script_slots.h"
#include "script/vm.h"

class ScriptFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "slots-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // An earlier test may have left the current folder deleted.
    std::error_code ec;
    old_ = std::filesystem::current_path(ec);
    if (ec) old_ = std::filesystem::temp_directory_path();
    std::filesystem::current_path(dir_);
    ResetAll();
    oldSink_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    SetDebugLogSink(oldSink_);
    ResetAll();
    UnmountAllArchives();
    std::filesystem::current_path(old_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  static void ResetAll() {
    ResetScriptSlots();
    ResetChrTable();
    ResetVm();
  }

  // A file below the program folder; "/" separates folders.
  void Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path p = dir_ / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  std::vector<uint8_t> Read(const std::string& relative) const {
    std::ifstream in(dir_ / relative, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(dir_ / relative); }
  // Moves the file's time by the given seconds.
  void Age(const std::string& relative, int seconds) {
    const std::filesystem::path p = dir_ / relative;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::seconds(seconds));
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_) {
      if (l.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // The image our compiler makes of the source.
  static std::vector<uint8_t> ImageOf(const std::string& source) {
    EXPECT_EQ(CompileScript(0, source.data(), source.size()), 1) << source;
    std::vector<uint8_t> image = BuildScriptImage(CompilerResult());
    ResetScriptCompiler();
    return image;
  }

  std::filesystem::path dir_, old_;
  std::vector<std::string> log_;
  DebugLogSink oldSink_;
};
