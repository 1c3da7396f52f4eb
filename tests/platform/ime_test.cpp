// The input method layer on the system's text input: text input runs exactly
// while the input method is enabled and open, self-draw restarts it with its
// hints, injected events take the pump's path and are dropped while text
// input is off; and the UTF-16 conversions the fields rely on.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <vector>

#include "platform/ime.h"
#include "platform/text.h"
#include "platform/window.h"

namespace {

TEST(WideText, JisFormsSurviveTheCodePageAndWhatItLacksIsDropped) {
  struct Case {
    const char* what;
    std::u16string in;
    std::string sjis;
  };
  const Case cases[] = {
      {"wave dash as the full-width tilde", u"\u301C", "\x81\x60"},
      {"the full-width tilde itself", u"\uFF5E", "\x81\x60"},
      {"minus sign", u"\u2212", "\x81\x7C"},
      {"em dash", u"\u2014", "\x81\x5C"},
      {"double vertical line", u"\u2016", "\x81\x61"},
      {"cent, pound, not", u"\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xCA"},
      {"a Latin-1 letter is dropped", u"a\u00E9b", "ab"},
      {"half-width katakana stay one byte", u"\uFF71", "\xB1"},
      {"a pair outside the plane goes whole", u"x\U0001F600y", "xy"},
      {"a lone surrogate goes", u"x\xD800y\xDC00", "xy"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToSjis(c.in.data(), c.in.size()), c.sjis) << c.what;

  EXPECT_EQ(Utf8ToUtf16("\xE3\x80\x9C", true), u"\uFF5E");
  EXPECT_EQ(Utf8ToUtf16("\xE3\x80\x9C", false), u"\u301C");
  EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80", false), u"a\U0001F600");
  EXPECT_EQ(Utf8ToUtf16("a\xC3", false), u"a\uFFFD");        // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80", false), u"\uFFFD\uFFFD\uFFFD");  // an encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(u"\u3042\U0001F600"), "\xE3\x81\x82\xF0\x9F\x98\x80");
  const std::string sjis = "\x82\xA0" "A\xB1\x82";  // a lead byte without its trail byte at the end
  EXPECT_EQ(SjisToUtf16(sjis.data(), sjis.size()), u"\u3042A\uFF71");
}

class ImeLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformUseDummyDrivers(true);
    ASSERT_TRUE(PlatformVideoInit());
    ASSERT_TRUE(PlatformCreateMainWindow("ime", 800, 600));
    PlatformImeReset();
    PlatformClearWindowEvents();
  }
  void TearDown() override { PlatformVideoQuit(); }

  static std::vector<PlatformEvent> Pumped() {
    PlatformPumpEvents();
    std::vector<PlatformEvent> out;
    PlatformEvent e;
    while (PlatformTakeWindowEvent(&e)) out.push_back(e);
    return out;
  }
};

TEST_F(ImeLayer, TextInputRunsExactlyWhileEnabledAndOpen) {
  EXPECT_FALSE(PlatformImeSetOpen(true)) << "a disabled input method does not open";
  EXPECT_FALSE(PlatformImeTextInputOn());
  ASSERT_TRUE(PlatformImeEnable(true));
  EXPECT_FALSE(PlatformImeTextInputOn()) << "enabled but closed";
  ASSERT_TRUE(PlatformImeSetOpen(true));
  EXPECT_TRUE(PlatformImeTextInputOn());
  EXPECT_TRUE(SDL_IsTextInputActive());

  // Self-draw restarts the running text input with the hints that say so.
  ASSERT_TRUE(PlatformImeSetSelfDraw(true));
  PlatformImeRecord r = PlatformImeRecorded();
  EXPECT_EQ(r.starts, 2u);
  EXPECT_EQ(r.stops, 1u);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_INTERNAL_EDITING), "1");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_SHOW_UI), "1");
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT), "1");

  // Closing ends self-draw; disabling closes.
  ASSERT_TRUE(PlatformImeSetOpen(false));
  EXPECT_FALSE(PlatformImeSelfDraw());
  EXPECT_FALSE(PlatformImeTextInputOn());
  EXPECT_FALSE(SDL_IsTextInputActive());
  PlatformImeSetOpen(true);
  PlatformImeEnable(false);
  EXPECT_FALSE(PlatformImeOpen());
  EXPECT_FALSE(PlatformImeTextInputOn());
  PlatformImeEnable(true);
  PlatformImeSetOpen(true);
  EXPECT_STREQ(SDL_GetHint(SDL_HINT_IME_INTERNAL_EDITING), "0") << "self-draw ended with the close";

  // The modes are kept and reported back.
  PlatformImeSetConversion(25, 4);
  int32_t conversion = 0, sentence = 0;
  PlatformImeGetConversion(&conversion, &sentence);
  EXPECT_EQ(conversion, 25);
  EXPECT_EQ(sentence, 4);
}

TEST_F(ImeLayer, EventsTakeThePumpsPathAndAreDroppedWhileTextInputIsOff) {
  PlatformInjectCommit("lost");
  PlatformInjectComposition("lost", 0, 0);
  EXPECT_TRUE(Pumped().empty());

  PlatformImeEnable(true);
  PlatformImeSetOpen(true);
  // A long composition comes whole; its selection is kept inside the text.
  const std::string longText = "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98\xE3\x81\xB8\xE3\x82\x93\xE3\x81\x8B"
                               "\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xBB\xE3\x82\x93\xE3\x81\x94";  // 11 characters
  PlatformInjectComposition(longText.c_str(), 9, 5);
  PlatformInjectCommit("abc");
  // A long commit comes in pieces of whole characters, as the system splits it.
  std::string longCommit;
  for (int i = 0; i < 20; ++i) longCommit += "\xE3\x81\x82";
  PlatformInjectCommit(longCommit.c_str());
  const std::vector<PlatformEvent> events = Pumped();
  ASSERT_GE(events.size(), 4u);
  EXPECT_EQ(events[0].kind, PlatformEventKind::TextEditing);
  EXPECT_EQ(events[0].text, longText);
  EXPECT_EQ(events[0].a, 9);
  EXPECT_EQ(events[0].b, 2);
  EXPECT_EQ(events[1].kind, PlatformEventKind::TextInput);
  EXPECT_EQ(events[1].text, "abc");
  std::string joined;
  for (size_t i = 2; i < events.size(); ++i) {
    EXPECT_EQ(events[i].kind, PlatformEventKind::TextInput);
    EXPECT_EQ(events[i].text.size() % 3, 0u);
    joined += events[i].text;
  }
  EXPECT_EQ(joined, longCommit);

  PlatformImeSetOpen(false);
  PlatformInjectCommit("x");
  EXPECT_TRUE(Pumped().empty());
}

TEST_F(ImeLayer, TheCaretGoesToTheSystemOnce) {
  PlatformImeSetCaret(100, 200, 24, 30);
  PlatformImeRecord r = PlatformImeRecorded();
  ASSERT_TRUE(r.caretSet);
  // No present path: the picture's coordinates are the window's.
  EXPECT_EQ(r.caret.left, 100);
  EXPECT_EQ(r.caret.top, 200);
  EXPECT_EQ(r.caret.right, 124);
  EXPECT_EQ(r.caret.bottom, 230);
}

}  // namespace
