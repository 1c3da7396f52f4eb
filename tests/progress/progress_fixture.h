// Shared pieces of the page-layer tests: operands for calling run handlers
// the way the VM does, and a fixture that resets the layer and records the
// debug log.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "progress/progress_state.h"
#include "script/code_word.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "sound/music_record.h"
#include "sound/sound.h"

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgressState();
    ResetMusicRecord();
    // The music look-up asks the stream library whether an ogg file exists.
    InitStreamLibrary();
    memset(RegisterFile, 0, sizeof RegisterFile);
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override {
    ShutdownStreamLibrary();
    SetDebugLogSink(old_);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> log_;
  DebugLogSink old_;
};

// A fresh program folder (a "game" folder in a temporary root) made
// current, the save root chosen in it, and the scrambler on the build's key
// with a fixed trailer word, so that written files are reproducible.
#include <filesystem>
#include <fstream>

#include "base/build_settings.h"
#include "platform/clock.h"
#include "resources/archive.h"
#include "resources/data_file.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"
#include "support/operands.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
inline void WriteBytes(const fs::path& p, const Bytes& b) {
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
}
inline void PutLe(Bytes& b, size_t at, uint32_t v, int width = 4) {
  for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline constexpr uint32_t kTestTrailerWord = 0x600DF00Du;
inline constexpr PlatformSystemTime kTestTime = {2024, 3, 5, 15, 13, 45, 30, 250};

class SaveFolderTest : public ProgressTest {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    std::string tmpl = (fs::temp_directory_path() / "progress-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    game_ = root_ / "game";
    fs::create_directories(game_);
    // An earlier test (a whole run) may have left the current folder deleted.
    std::error_code ec;
    old_ = fs::current_path(ec);
    if (ec) old_ = fs::temp_directory_path();
    fs::current_path(game_);
    SetProgramFolderReadOnlyForTests(false);
    ChooseSaveRoot(game_.c_str());
    SetScrambleKeyMode(0);
    DeriveScrambleKey(build_settings::kScrambleStartKey);
    SetTrailerWordMode(0);
    DeriveTrailerWord(kTestTrailerWord);
    PlatformSetCalendarOverride(&kTestTime);
  }
  void TearDown() override {
    PlatformSetCalendarOverride(nullptr);
    SetDataWriteObserver(nullptr, nullptr);
    SetDataWriteFailure(-1);
    SetProgramFolderReadOnlyForTests(false);
    ResetSaveRoot();
    UnmountAllArchives();
    fs::current_path(old_);
    fs::remove_all(root_);
    ProgressTest::TearDown();
  }
  // Files of the folder whose names begin with prefix.
  static std::vector<std::string> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      std::string n = e.path().filename().string();
      if (n.compare(0, prefix.size(), prefix) == 0) out.push_back(n);
    }
    return out;
  }
  fs::path root_, game_, old_;
};
