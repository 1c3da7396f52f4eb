// The renderers: the formatter's grammar, lines, and both ways onto the
// destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "script/registers.h"
#include "script/vm.h"
#include "text/text_render.h"
#include "text_fixture.h"

namespace {

using text_test::Sjis;

class Numbers : public FormatArgs {
 public:
  explicit Numbers(std::vector<int32_t> v) : v_(std::move(v)) {}
  int Count() const override { return static_cast<int>(v_.size()); }
  bool Number(int i, int32_t* out) const override {
    *out = v_[i];
    return true;
  }
  bool String(int, char*, size_t) const override { return false; }

 private:
  std::vector<int32_t> v_;
};

TEST(RenderFormat, Grammar) {
  struct Case {
    const char* format;
    std::vector<int32_t> args;
    std::string want;
  } cases[] = {
      {"%5d|", {42}, "   42|"},
      {"%-5d|", {42}, "42   |"},
      {"%%d %d", {7}, "%d 7"},              // "%%" takes no argument
      {"a%ldb%dc", {1, 2}, "a1c"},           // a length letter drops the piece and its text, taking no argument
      {"a%.0db%dc", {1, 2}, "a1c"},          // a precision starting with 0: dropped
      {"a%05db%dc", {1, 2}, "a00001b2c"},    // the 0 flag, then width 5
      {"a%005db%dc", {1, 2}, "a1c"},         // a width starting with 0 after the flags: dropped
      {"a%.3d|", {5}, "a005|"},
      {"%x %X %#x %u", {255, 255, 255, -1}, "ff FF 0xff 4294967295"},
      {"%c%c", {0x141, -0x3F}, "A\xC1"},      // the low byte
      {"tail%", {}, "tail"},                  // a lone final "%" is dropped
      {"%d%d", {1}, "1"},                     // a missing argument prints nothing
      {"%q|%d", {3}, "3"},
  };
  for (const Case& c : cases) {
    char out[kRenderTextSize];
    FormatRenderText(out, sizeof out, c.format, Numbers(c.args));
    EXPECT_EQ(std::string(out), c.want) << c.format;
  }
}

TEST(RenderFormat, Bounds) {
  // Widths over 1024 count as 1024; the output stops at 4095 bytes, on a whole character.
  char out[kRenderTextSize];
  EXPECT_EQ(FormatRenderText(out, sizeof out, "%99999d", Numbers({1})), 1024u);
  std::string format;
  for (int i = 0; i < 5; ++i) format += "%1000d";
  EXPECT_EQ(FormatRenderText(out, sizeof out, format.c_str(), Numbers({1, 2, 3, 4, 5})), 4095u);
  format.assign(1, 'x');
  for (int i = 0; i < 2100; ++i) format += Sjis("あ");
  EXPECT_EQ(FormatRenderText(out, sizeof out, format.c_str(), Numbers({})), 4095u);
  EXPECT_EQ(std::string(out, 3), std::string("x").append(Sjis("あ")));
}

TEST(RenderFormat, PrintfOperands) {
  // "%s" of a number is the string packed from that register, bounded by the register file.
  std::memset(RegisterFile, 0, sizeof RegisterFile);
  std::memcpy(&RegisterFile[100], "hello", 6);
  std::memset(&RegisterFile[4990], 'z', 40);  // no NUL up to the end
  RegisterFile[7] = 123;
  const CodeWord words[] = {{0, 0, ParamInt, 100}, {0, 0, ParamRegister, 7}, {0, 0, ParamInt, 4990}};
  char out[kRenderTextSize];
  FormatRenderPrintf(out, sizeof out, "%s %d [%s]", words, 3);
  EXPECT_EQ(std::string(out), "hello 123 [" + std::string(40, 'z') + "]");
  std::memset(RegisterFile, 0, sizeof RegisterFile);
}

class WideArgs : public WideFormatArgs {
 public:
  int Count() const override { return 3; }
  bool Number(int i, int32_t* out) const override {
    *out = i == 0 ? 42 : 0x3042;
    return i != 2;
  }
  bool String(int i, std::u16string* out) const override {
    *out = u"\u3042\U0002000Bz";
    return i == 2;
  }
};

TEST(RenderFormat, Wide) {
  struct Case {
    std::u16string format;
    std::u16string want;
  } cases[] = {
      {u"[%5d]", u"[   42]"},
      {u"%d%c%s", u"42\u3042\u3042\U0002000Bz"},
      {u"%d%c%.2s|", u"42\u3042\u3042|"},  // a precision never splits a pair
      {u"%d%c%-5s|", u"42\u3042\u3042\U0002000Bz |"},  // widths count units
      {u"%%%d", u"%42"},
      {u"%ld%d", u"42"},  // the dropped piece takes no argument
      {u"a%", u"a"},
  };
  for (const Case& c : cases) {
    char16_t out[kRenderWideUnits];
    FormatRenderTextWide(out, kRenderWideUnits, c.format.c_str(), WideArgs());
    EXPECT_EQ(std::u16string(out), c.want);
  }
  char16_t out[64];
  const std::u16string piece = u"%-4d\u3042";
  EXPECT_EQ(FormatWideNumber(out, 64, piece.data(), piece.size(), 7), 6u);  // "7   " and two bytes
  EXPECT_EQ(std::u16string(out), u"7   \u3042");
}

}  // namespace
