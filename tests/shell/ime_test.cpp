// The input method's requests and its composition store: the modes the
// request flags give, refused changes, the segment table from attribute
// bytes, the system's events as attributes, and the composition limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ime.h"
#include "platform/window.h"
#include "shell/ime.h"
#include "shell/startup.h"

namespace {

class ImeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineState();
    PlatformImeReset();
    UnicodeMode = 1;
    AttachImeContext();
    ResetImeRequests();
  }
  void TearDown() override {
    ReleaseImeContext();
    PlatformImeReset();
  }

  // The store's form of UTF-16 text.
  static std::vector<uint8_t> Bytes(const std::u16string& s) {
    std::vector<uint8_t> b;
    for (char16_t u : s) {
      b.push_back(static_cast<uint8_t>(u & 0xFF));
      b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
  }
  static std::u16string Text(const ImeString& s) {
    std::u16string out;
    for (int32_t i = 0; i + 1 < s.length; i += 2) out.push_back(static_cast<char16_t>(s.bytes[i] | s.bytes[i + 1] << 8));
    return out;
  }
  static void Compose(const std::u16string& text, const std::vector<uint8_t>& attributes, int32_t cursor = 0) {
    const std::vector<uint8_t> bytes = Bytes(text);
    ImeCompositionInput in{};
    in.text = bytes.data();
    in.textLength = static_cast<int32_t>(bytes.size());
    in.attributes = attributes.data();
    in.attributeLength = static_cast<int32_t>(attributes.size());
    in.cursor = cursor;
    HandleComposition(kImeChangeComposition | kImeChangeAttributes | kImeChangeCursor, in);
  }
  static void Event(PlatformEventKind kind, const std::string& utf8, int32_t start = 0, int32_t length = 0) {
    PlatformEvent e;
    e.kind = kind;
    e.text = utf8;
    e.a = start;
    e.b = length;
    FilterImeMessage(e);
  }
  static std::u16string Segment(int s) { return Text(CompositionStore.CompositionSegment[s]); }
};

TEST_F(ImeTest, RequestFlagsGiveTheModesLaterBitsWinning) {
  struct Case {
    int32_t conversionFlags, sentenceFlags;
    int32_t conversion, sentence;
  };
  const Case cases[] = {
      {0x4001, 0, 0, 0},       // bit 0 wins over bit 14
      {0x4000, 0, 25, 0},      // full-width hiragana with romaji
      {0x6000, 0, 27, 0},      // bit 13 over bit 14
      {0x0120, 0, 19, 0},      // bit 5 over bit 8
      {0x0600, 0, 11, 0},      // bit 9 over bit 10
      {0, 0x2, 0, 4},          // automatic, whatever the conversion
      {0x4000, 0x12, 25, 4},   // bit 1 over bit 4
      {0, 0x1C, 0, 16},        // bit 2 over bits 3 and 4
  };
  for (const Case& c : cases) {
    PlatformImeSetConversion(7, 9);
    ImeRequests.conversionRequest = c.conversionFlags;
    ImeRequests.sentenceRequest = c.sentenceFlags;
    SyncImeState();
    int32_t conversion = -1, sentence = -1;
    GetImeConversion(&conversion, &sentence);
    EXPECT_EQ(conversion, c.conversionFlags ? c.conversion : 7) << std::hex << c.conversionFlags;
    EXPECT_EQ(sentence, c.sentenceFlags ? c.sentence : 9) << std::hex << c.sentenceFlags;
  }
  // -1 keeps a mode.
  SetImeConversion(-1, 1);
  int32_t conversion = -1, sentence = -1;
  GetImeConversion(&conversion, &sentence);
  EXPECT_EQ(sentence, 1);
}

TEST_F(ImeTest, ChangesAgainstTheRequestsAreRefused) {
  // Requests 0: turning on is refused; 1: turning off is; others: both go.
  ImeRequests.enableRequest = 0;
  EXPECT_EQ(EnableIme(1), 0);
  EXPECT_EQ(IsImeEnabled(), 0);
  ImeRequests.enableRequest = 2;
  EXPECT_EQ(EnableIme(1), 1);
  ImeRequests.enableRequest = 1;
  EXPECT_EQ(EnableIme(0), 0);
  EXPECT_EQ(IsImeEnabled(), 1);
  ImeRequests.openRequest = 0;
  EXPECT_EQ(SetImeOpen(1), 0);
  EXPECT_EQ(IsImeOpen(), 0);
  ImeRequests.selfDrawRequest = 0;
  EXPECT_EQ(SetImeSelfDraw(1), 0);
  EXPECT_EQ(IsImeSelfDraw(), 0);

  // The frame's sync applies the requests: enabled and open, text input runs.
  ImeRequests.openRequest = 1;
  SyncImeState();
  EXPECT_EQ(IsImeOpen(), 1);
  EXPECT_TRUE(PlatformImeTextInputOn());
  ImeRequests.openRequest = 0;
  SyncImeState();
  EXPECT_EQ(IsImeOpen(), 0);
  EXPECT_FALSE(PlatformImeTextInputOn());
  // Self-draw asked while closed opens the input method too, unless the
  // open request says closed.
  ImeRequests.openRequest = 2;
  ImeRequests.selfDrawRequest = 1;
  SyncImeState();
  EXPECT_EQ(IsImeSelfDraw(), 1);
  EXPECT_EQ(IsImeOpen(), 1);
  // Without a context nothing works.
  ReleaseImeContext();
  EXPECT_EQ(IsImeOpen(), 0);
  EXPECT_EQ(EnableIme(1), 0);
  EXPECT_EQ(SyncImeState(), 0);
}

TEST_F(ImeTest, TheSegmentTableFromAttributeBytes) {
  // The attributes that lead from the start into each state.
  const std::vector<std::vector<uint8_t>> into = {{}, {2}, {3}, {1}, {0}, {3, 2}};
  // The segment of a character with attribute a in state s.
  const int kSegment[6][6] = {
      {3, 2, 0, 1, 5, 6}, {3, 2, 0, 1, 5, 6}, {3, 5, 4, 1, 5, 6},
      {3, 2, 4, 5, 5, 6}, {3, 5, 5, 5, 5, 6}, {5, 5, 4, 5, 5, 6},
  };
  for (int state = 0; state < 6; ++state) {
    for (uint8_t a = 0; a <= 5; ++a) {
      std::vector<uint8_t> attributes = into[static_cast<size_t>(state)];
      std::u16string text(attributes.size(), u'a');
      attributes.push_back(a);
      text.push_back(u'Z');
      Compose(text, attributes);
      int found = -1;
      for (int s = 0; s < kCompositionSegmentCount; ++s) {
        const std::u16string seg = Segment(s);
        if (!seg.empty() && seg.back() == u'Z') found = s;
        EXPECT_EQ((CompositionStore.segmentMask >> s) & 1, seg.empty() ? 0u : 1u);
      }
      EXPECT_EQ(found, kSegment[state][a]) << "state " << state << " attribute " << int(a);
    }
  }
  // An attribute the system never gives: segment 5.
  Compose(u"ab", {0, 9});
  EXPECT_EQ(Segment(5), u"b");
  // The Part's compositions: converted, target, converted; plain input.
  Compose(u"ABCDE", {2, 2, 1, 2, 2});
  EXPECT_EQ(Segment(0), u"AB");
  EXPECT_EQ(Segment(2), u"C");
  EXPECT_EQ(Segment(4), u"DE");
  EXPECT_EQ(CompositionStore.segmentMask, 0x15u);
  Compose(u"abc", {0, 0, 0});
  EXPECT_EQ(CompositionStore.segmentMask, 0x8u);
}

TEST_F(ImeTest, TheSystemsEventsAsAttributesAndCursor) {
  // "かんじへんかん" with characters 2 and 3 selected: the selection is the
  // converted target, the rest converted; the cursor at its end.
  Event(PlatformEventKind::TextEditing,
        "\xE3\x81\x8B\xE3\x82\x93\xE3\x81\x98\xE3\x81\xB8\xE3\x82\x93\xE3\x81\x8B\xE3\x82\x93", 2, 2);
  EXPECT_EQ(Segment(0), u"\u304B\u3093");
  EXPECT_EQ(Segment(2), u"\u3058\u3078");
  EXPECT_EQ(Segment(4), u"\u3093\u304B\u3093");
  EXPECT_EQ(CompositionStore.cursor, 4);
  EXPECT_EQ(ImeRepaintRequest, 1);
  EXPECT_EQ(TextEntryChanged, 1);
  // No selection: all of it input, the cursor at the start given; a
  // character outside the plane is two units, counted as one character.
  Event(PlatformEventKind::TextEditing, "\xF0\xA0\x80\x8B" "ab", 2, 0);
  EXPECT_EQ(CompositionStore.segmentMask, 0x8u);
  EXPECT_EQ(Segment(3).size(), 4u);
  EXPECT_EQ(CompositionStore.cursor, 3);
  // Emptied: nothing shown, and the fields are drawn again.
  ImeRepaintRequest = TextEntryChanged = 0;
  Event(PlatformEventKind::TextEditing, "");
  EXPECT_EQ(CompositionStore.segmentMask, 0u);
  EXPECT_EQ(ImeRepaintRequest, 1);
  EXPECT_EQ(TextEntryChanged, 1);
  // A commit waits for the editor, also across the composition after it;
  // a second commit before the editor took the first joins it. "〜" comes
  // in code page 932's form.
  Event(PlatformEventKind::TextInput, "a\xE3\x80\x9C");
  Event(PlatformEventKind::TextEditing, "b");
  Event(PlatformEventKind::TextInput, "c");
  EXPECT_NE(CompositionStore.segmentMask & kSegmentMaskResult, 0u);
  EXPECT_EQ(Text(CompositionStore.result), u"a\uFF5Ec");
  EXPECT_EQ(CompositionStore.segmentMask & 0x7F, 0u) << "the commit ended the composition";
  // Shift-JIS form: one attribute and the cursor per byte.
  UnicodeMode = 0;
  CompositionStore.segmentMask = 0;
  Event(PlatformEventKind::TextEditing, "a\xE3\x81\x82" "b", 1, 1);
  const ImeString& target = CompositionStore.CompositionSegment[2];
  ASSERT_EQ(target.length, 2);
  EXPECT_EQ(target.bytes[0], 0x82);
  EXPECT_EQ(target.bytes[1], 0xA0);
  EXPECT_EQ(CompositionStore.compositionAttributes.length, 4);
  EXPECT_EQ(CompositionStore.cursor, 3);
}

TEST_F(ImeTest, ACompositionPastTheLimitLeavesTheLastOneAndCutsTheCommit) {
  std::u16string hundred(100, u'\u3042'), hundredOne(101, u'\u3044');
  Compose(hundred, std::vector<uint8_t>(100, 0));
  ASSERT_EQ(Segment(3), hundred);
  ImeRepaintRequest = 0;
  Compose(hundredOne, std::vector<uint8_t>(101, 0));
  EXPECT_EQ(Segment(3), hundred) << "200 bytes fit the limit, 202 do not";
  EXPECT_EQ(ImeRepaintRequest, 0);
  std::string commit;
  for (int i = 0; i < 101; ++i) commit += "\xE3\x81\x84";
  Event(PlatformEventKind::TextInput, commit);
  EXPECT_EQ(Text(CompositionStore.result), std::u16string(100, u'\u3044'));
  // Once a composition fits again, commits are whole.
  CompositionStore.segmentMask = 0;
  Compose(u"x", {0});
  Event(PlatformEventKind::TextInput, commit);
  EXPECT_EQ(Text(CompositionStore.result).size(), 101u);
}

// Without a limit the store still holds at most 4096 bytes a string.
TEST_F(ImeTest, TheStoreHoldsItsStringsWithinTheirSize) {
  ImeRequests.compositionLimit = 1 << 30;
  const std::u16string long3000(3000, u'\u3042');
  Compose(long3000, std::vector<uint8_t>(3000, 0));
  EXPECT_LE(CompositionStore.composition.length, kImeStringSize);
  EXPECT_EQ(Segment(3).size(), 2048u) << "the first 4096 bytes";
  EXPECT_EQ(Segment(3), long3000.substr(0, Segment(3).size()));
  std::string commit;
  for (int i = 0; i < 3000; ++i) commit += "\xE3\x81\x84";
  CompositionStore.segmentMask = 0;
  Event(PlatformEventKind::TextInput, commit);
  EXPECT_LE(CompositionStore.result.length, kImeStringSize);
  EXPECT_GT(CompositionStore.result.length, 0);
}

}  // namespace
