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

// Operand words with a string pool of their own.
class Operands {
 public:
  Operands& Int(int32_t v) { return Word(ParamInt, v); }
  Operands& Reg(int32_t i) { return Word(ParamRegister, i); }
  Operands& Str(const std::string& s) {
    int32_t off = static_cast<int32_t>(pool_.size());
    pool_ += s;
    pool_ += '\0';
    return Word(ParamString, off);
  }
  void Run(RunHandler handler) {
    ParameterStack.count = 0;
    for (size_t i = 0; i < words_.size(); ++i) ParameterStack.words[i] = words_[i];
    VmState.stringPool = pool_.data();
    VmState.stringPoolSize = static_cast<uint32_t>(pool_.size());
    OperandCursor c{0, static_cast<int8_t>(words_.size()), 0, 0};
    handler(&c);
    VmState.stringPool = nullptr;
    VmState.stringPoolSize = 0;
  }

 private:
  Operands& Word(uint16_t type, int32_t v) {
    words_.push_back(CodeWord{0, 0, type, v});
    return *this;
  }
  std::vector<CodeWord> words_;
  std::string pool_;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProgressState();
    ResetMusicRecord();
    memset(RegisterFile, 0, sizeof RegisterFile);
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_.push_back(line); });
  }
  void TearDown() override { SetDebugLogSink(old_); }
  bool Logged(const std::string& part) const {
    for (const std::string& l : log_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> log_;
  DebugLogSink old_;
};
