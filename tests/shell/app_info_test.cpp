/*
 * Exercises the keyed application strings and numbers as they pass between their entries and the
 * script registers. Each test starts from registers filled with a marker and default entries, so a
 * stray write shows up as a changed marker. Text is packed into registers as raw bytes, four to a
 * cell, and compared in that form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/build_settings.h"
#include "platform/window.h"
#include "script/registers.h"
#include "shell/app_info.h"

namespace {

// The explicit length keeps NUL bytes, so a comparison covers the terminator too.
std::string Packed(int reg, size_t bytes) {
  return std::string(reinterpret_cast<const char*>(RegisterFile) + reg * 4, bytes);
}

void Pack(int reg, const std::string& text) {
  memcpy(reinterpret_cast<char*>(RegisterFile) + reg * 4, text.c_str(), text.size() + 1);
}

class AppInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(RegisterFile, 0x55, sizeof RegisterFile);
    SetAppInfoDefaults();
  }
};

TEST_F(AppInfoTest, GetCopiesWithinTheCells) {
  GetAppInfoInto(100, 2, 0x100);
  EXPECT_EQ(Packed(100, 8), std::string("%s Ver.\0", 8));
  EXPECT_EQ(GetRegister(102), 0x55555555);  // nothing past the cells

  GetAppInfoInto(200, 64, 0x000);
  EXPECT_STREQ(reinterpret_cast<const char*>(&RegisterFile[200]), build_settings::kAppTitle);

  GetAppInfoInto(300, 1, 0x102);
  EXPECT_EQ(GetRegister(300), 1);

  // Refused: negative register, no cells, unknown key.
  GetAppInfoInto(-1, 2, 0x102);
  GetAppInfoInto(400, 0, 0x102);
  GetAppInfoInto(400, 2, 0x104);
  EXPECT_EQ(GetRegister(400), 0x55555555);
}

TEST_F(AppInfoTest, GetCutsAtAWholeCharacter) {
  // 亜 = 88 9F (its trail byte is also a lead byte), あ = 82 A0.
  struct Text {
    std::string text;
    int cells;
    std::string want;
  };
  // One cell is 4 bytes, 3 of them for text: 88 9F fits, 82 alone would be half a character, so
  // the result is 2 bytes and a NUL.
  const Text cases[] = {
      {"\x88\x9F\x82\xA0", 1, std::string("\x88\x9F\0", 3)},
      {"ab\x88\x9F\x88\x9F\x88\x9F", 2, std::string("ab\x88\x9F\x88\x9F\0", 7)},
      {"\x88\x9F\x82\xA0\x88\x9F", 2, std::string("\x88\x9F\x82\xA0\x88\x9F\0", 7)},
  };
  for (const Text& c : cases) {
    Pack(10, c.text);
    SetAppInfoFrom(0x200, 10);
    // These 64 bytes are registers 0 to 15, so the source text at 10 is wiped too and the result
    // must come from the entry.
    memset(RegisterFile, 0x55, 64);
    GetAppInfoInto(0, c.cells, 0x200);
    EXPECT_EQ(Packed(0, c.want.size()), c.want) << c.cells << " cells";
  }
}

TEST_F(AppInfoTest, GetNeverWritesPastTheRegisterFile) {
  // Only 4 bytes remain here despite the 1000 cells requested: three characters and the NUL.
  GetAppInfoInto(kRegisterCount - 1, 1000, 0x000);
  std::string last = Packed(kRegisterCount - 1, 4);
  EXPECT_EQ(last, std::string(build_settings::kAppTitle, 3) + '\0');
}

TEST_F(AppInfoTest, SetStoresAndRetitles) {
  Pack(50, "New caption");
  SetAppInfoFrom(0, 50);
  EXPECT_STREQ(FindAppInfo(0)->text, "New caption");
  EXPECT_EQ(PlatformWindowTitle(), "New caption");

  SetRegister(60, 7);
  SetAppInfoFrom(0x103, 60);
  EXPECT_EQ(FindAppInfo(0x103)->value, 7);

  // A long string is cut to the entry, at a whole character.
  std::string longText(254, 'a');
  // The first pair would end at 256 bytes; the expected 254 means it is dropped whole, not halved
  // at 255.
  longText += "\x82\xA0\x82\xA0";
  Pack(1000, longText);
  SetAppInfoFrom(0x201, 1000);
  EXPECT_EQ(strlen(FindAppInfo(0x201)->text), 254u);

  // Key 0 retitles even when nothing is stored.
  PlatformSetWindowTitle("other");
  SetAppInfoFrom(0, -1);
  EXPECT_EQ(PlatformWindowTitle(), "New caption");
  SetAppInfoFrom(0x999, 50);  // unknown key: ignored
}

}  // namespace
