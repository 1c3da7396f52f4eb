// Operand words with a string pool of their own, for calling a run handler
// the way the VM does.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "script/code_word.h"
#include "script/operands.h"
#include "script/vm.h"

class Operands {
 public:
  Operands& Int(int32_t v) { return Word(ParamInt, v); }
  Operands& Ints(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Int(v);
    return *this;
  }
  Operands& Reg(int32_t i) { return Word(ParamRegister, i); }
  Operands& Local(int32_t i) { return Word(ParamLocal, i); }
  // A word of any operand type.
  Operands& Word(uint16_t type, int32_t v) {
    words_.push_back(CodeWord{0, 0, type, v});
    return *this;
  }
  Operands& Str(const std::string& s) {
    int32_t off = static_cast<int32_t>(pool_.size());
    pool_ += s;
    pool_ += '\0';
    return Word(ParamString, off);
  }
  // The pool is handed back afterwards so that no handler keeps pointing
  // into this object.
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
  std::vector<CodeWord> words_;
  std::string pool_;
};
