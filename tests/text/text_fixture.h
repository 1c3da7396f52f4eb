// Shared pieces of the text tests: operand words for run handlers, test face
// lists for the font layer.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "script/code_word.h"
#include "script/vm.h"
#include "text/fonts.h"

namespace text_test {

// Operand words with a string pool of their own, run through a handler the
// way the VM calls it.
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
  Operands& Ints(std::initializer_list<int32_t> values) {
    for (int32_t v : values) Int(v);
    return *this;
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

// A face as an enumeration gives it: outline, Shift-JIS, fixed pitch unless
// the test says otherwise.
inline PlatformFace Face(const std::string& name, uint32_t type = kFontTypeTrueType, uint8_t charSet = 128,
                         uint8_t pitch = 0x31, bool neverFits = false) {
  PlatformFace f{};
  f.fontType = type;
  f.weight = 400;
  f.charSet = charSet;
  f.pitchAndFamily = pitch;
  std::strncpy(f.faceName, name.c_str(), sizeof f.faceName - 1);
  f.boxNeverFits = neverFits;
  return f;
}

inline std::string Sjis(const char* utf8) { return Utf8ToSjis(utf8); }

// Fonts from a face list of the test's own; everything reset around each test.
class FontsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFontState();
    UseFaces({Face("Box Gothic")});
    old_ = SetDebugLogSink([this](uint32_t, const std::string& line) { log_ += line; });
  }
  void TearDown() override {
    SetDebugLogSink(old_);
    ResetFontState();
    PlatformUseTestFaces(nullptr);
    PlatformUseBoxFont(false);
    EXPECT_EQ(PlatformFontCount(), 0) << "fonts left alive";
  }
  void UseFaces(const std::vector<PlatformFace>& faces) {
    faces_ = faces;
    PlatformUseTestFaces(&faces_);
  }
  // Set 0 enabled on one candidate, slot 0 of height h and width w, every
  // font number on (0, 0).
  void SimpleSet(const char* candidate, int32_t h = 24, int32_t w = 12) {
    Fonts.FontSet[0].enable = 1;
    std::strcpy(Fonts.FontSet[0].candidates[0], candidate);
    Fonts.FontSizeSlot[0] = {h, w, {400}};
  }
  std::vector<PlatformFace> faces_;
  std::string log_;
  DebugLogSink old_;
};

}  // namespace text_test
