#include "shell/ime.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/sjis.h"
#include "platform/ime.h"
#include "platform/text.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

ImeRequestState& ImeRequests = Shell.ime.ImeRequests;
int32_t& ImeRepaintRequest = Shell.ime.ImeRepaintRequest;
int32_t& TextEntryChanged = Shell.ime.TextEntryChanged;
CompositionStoreRecord& CompositionStore = Shell.ime.store;

namespace {

ImeState& Ime = Shell.ime;

// The observed state, read back after every change.
void Observe() {
  Ime.enabled = Ime.attached && PlatformImeEnabled() ? 1 : 0;
  Ime.opened = Ime.attached && PlatformImeOpen() ? 1 : 0;
  Ime.selfDraw = Ime.attached && PlatformImeSelfDraw() ? 1 : 0;
  InputLayer.ImeOpenStatus = Ime.opened;
}

// A request of 1 refuses a change to off, a request of 0 a change to on.
bool Refused(int32_t flag, int32_t request) { return (flag == 1 && request == 0) || (flag == 0 && request == 1); }

int32_t UnitBytes() { return UnicodeMode ? 2 : 1; }

void Append(ImeString& s, const uint8_t* bytes, int32_t n) {
  if (n <= 0 || s.length + n > kImeStringSize) return;
  std::memcpy(s.bytes + s.length, bytes, static_cast<size_t>(n));
  s.length += n;
}

void Assign(ImeString& s, const uint8_t* bytes, int32_t n) {
  s.length = 0;
  if (!bytes || n <= 0) return;
  const int32_t room = kImeStringSize - kImeStringSize % 2;
  Append(s, bytes, n < room ? n : room);
}

// The segment and the next state (-1: the state stays) for each state and
// attribute value; an attribute the system never gives goes to segment 5.
struct SegmentCell {
  int8_t segment, next;
};
constexpr SegmentCell kSegmentTable[6][6] = {
    /* 0 start */ {{3, 4}, {2, 3}, {0, 1}, {1, 2}, {5, -1}, {6, -1}},
    /* 1 before the target */ {{3, 4}, {2, 3}, {0, -1}, {1, 2}, {5, -1}, {6, -1}},
    /* 2 target not converted */ {{3, 4}, {5, -1}, {4, 5}, {1, -1}, {5, -1}, {6, -1}},
    /* 3 target converted */ {{3, 4}, {2, -1}, {4, 5}, {5, -1}, {5, -1}, {6, -1}},
    /* 4 input */ {{3, -1}, {5, -1}, {5, -1}, {5, -1}, {5, -1}, {6, -1}},
    /* 5 after the target */ {{5, -1}, {5, -1}, {4, -1}, {5, -1}, {5, -1}, {6, -1}},
};

// Clears the composition, its segments and their bits; a result waiting for
// the editor stays (a composition arriving after a commit, before the editor
// took it, must not lose it).
void ClearStore() {
  CompositionStoreRecord& s = CompositionStore;
  for (ImeString* str : {&s.composition, &s.compositionAttributes, &s.compositionClauses, &s.reading,
                         &s.readingAttributes, &s.readingClauses})
    str->length = 0;
  for (ImeString& seg : s.CompositionSegment) seg.length = 0;
  s.segmentMask &= kSegmentMaskResult;
  s.cursor = 0;
}

// The byte length of the character at i of a composition in the store's form.
int32_t CharacterBytes(const uint8_t* text, int32_t i, int32_t length) {
  if (UnicodeMode) return i + 1 < length ? 2 : 1;
  return IsSjisLead(text[i]) && i + 1 < length ? 2 : 1;
}

void SplitIntoSegments(const ImeCompositionInput& in) {
  CompositionStoreRecord& s = CompositionStore;
  int state = 0;
  for (int32_t i = 0; i < in.textLength;) {
    const int32_t n = CharacterBytes(in.text, i, in.textLength);
    // One attribute a byte, or a unit with UnicodeMode set.
    const int32_t at = UnicodeMode ? i / 2 : i;
    const uint8_t attribute = at < in.attributeLength ? in.attributes[at] : static_cast<uint8_t>(kImeAttrInput);
    const SegmentCell cell = attribute <= kImeAttrFixedConverted ? kSegmentTable[state][attribute] : SegmentCell{5, -1};
    Append(s.CompositionSegment[cell.segment], in.text + i, n);
    s.segmentMask |= 1u << cell.segment;
    if (cell.next >= 0) state = cell.next;
    i += n;
  }
}

// The longest prefix of text[0..length) of at most room bytes that ends on
// a character (a pair of surrogates, a double-byte character kept whole).
int32_t CutOnCharacter(const uint8_t* text, int32_t length, int32_t room) {
  int32_t n = length - length % UnitBytes();
  if (n <= room) return n;
  if (room <= 0) return 0;
  if (!UnicodeMode)
    return static_cast<int32_t>(SjisCutLength(reinterpret_cast<const char*>(text), static_cast<size_t>(length),
                                              static_cast<size_t>(room)));
  n = room - room % 2;
  if (n >= 2) {
    const uint16_t last = static_cast<uint16_t>(text[n - 2] | text[n - 1] << 8);
    if (last >= 0xD800 && last <= 0xDBFF) n -= 2;
  }
  return n;
}

// Appends a commit to the waiting result; past the limit when the
// composition before it was refused, cut to the limit on a character.
void TakeResult(const ImeCompositionInput& in) {
  CompositionStoreRecord& s = CompositionStore;
  if (!(s.segmentMask & kSegmentMaskResult)) {
    s.result.length = 0;
    Ime.resultCutFrom = 0;
  }
  int32_t room = kImeStringSize - s.result.length;
  if (Ime.cutNextCommit) {
    const int32_t limit = ImeRequests.compositionLimit < 0 ? 0 : ImeRequests.compositionLimit;
    const int32_t left = limit - (s.result.length - Ime.resultCutFrom);
    if (left < room) room = left;
  }
  Append(s.result, in.result, CutOnCharacter(in.result, in.resultLength, room));
  s.segmentMask |= kSegmentMaskResult;
}

// The store's form of an event's UTF-8 text, one attribute per unit or
// byte, and the cursor; start and length count characters.
struct EventText {
  std::vector<uint8_t> text, attributes;
  int32_t cursor = 0;
};

EventText ConvertEventText(const PlatformEvent& e, bool composition) {
  EventText out;
  const std::u16string wide = Utf8ToUtf16(e.text, true);
  // Where each character (code point) starts in the units.
  std::vector<int32_t> charStart;
  for (size_t i = 0; i < wide.size(); ++i) {
    if (i > 0 && wide[i] >= 0xDC00 && wide[i] <= 0xDFFF && wide[i - 1] >= 0xD800 && wide[i - 1] <= 0xDBFF) continue;
    charStart.push_back(static_cast<int32_t>(i));
  }
  const int32_t chars = static_cast<int32_t>(charStart.size());
  auto unitOf = [&](int32_t c) { return c >= chars ? static_cast<int32_t>(wide.size()) : charStart[static_cast<size_t>(c)]; };
  const int32_t start = e.a < 0 ? 0 : (e.a > chars ? chars : e.a);
  const int32_t length = e.b < 0 ? 0 : (e.b > chars - start ? chars - start : e.b);
  const int32_t selFirst = unitOf(start), selEnd = unitOf(start + length);
  auto attributeOf = [&](int32_t unit) -> uint8_t {
    if (!composition || length <= 0) return kImeAttrInput;
    if (unit >= selFirst && unit < selEnd) return kImeAttrTargetConverted;
    return kImeAttrConverted;
  };
  const int32_t cursorUnit = length > 0 ? selEnd : selFirst;
  if (UnicodeMode) {
    for (size_t i = 0; i < wide.size(); ++i) {
      out.text.push_back(static_cast<uint8_t>(wide[i] & 0xFF));
      out.text.push_back(static_cast<uint8_t>(wide[i] >> 8));
      out.attributes.push_back(attributeOf(static_cast<int32_t>(i)));
    }
    out.cursor = cursorUnit;
    return out;
  }
  // Shift-JIS: character by character, its attribute on each of its bytes.
  for (size_t i = 0; i < wide.size(); ++i) {
    if (static_cast<int32_t>(i) == cursorUnit) out.cursor = static_cast<int32_t>(out.text.size());
    size_t units = 1;
    if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size()) units = 2;
    const std::string bytes = Utf16ToSjis(wide.data() + i, units);
    for (char b : bytes) {
      out.text.push_back(static_cast<uint8_t>(b));
      out.attributes.push_back(attributeOf(static_cast<int32_t>(i)));
    }
    i += units - 1;
  }
  if (cursorUnit >= static_cast<int32_t>(wide.size())) out.cursor = static_cast<int32_t>(out.text.size());
  return out;
}

}  // namespace

void AttachImeContext() {
  Ime.attached = true;
  PlatformImeEnable(false);
  Observe();
}

void ReleaseImeContext() {
  if (Ime.attached) PlatformImeEnable(false);
  Ime.attached = false;
  Observe();
}

void ResetImeRequests() { ImeRequests = ImeState{}.ImeRequests; }

int EnableIme(int32_t flag) {
  if (!Ime.attached || Refused(flag, ImeRequests.enableRequest)) return 0;
  const int r = PlatformImeEnable(flag != 0) ? 1 : 0;
  Observe();
  return r;
}

int IsImeEnabled() {
  Observe();
  return Ime.enabled;
}

int SetImeOpen(int32_t flag) {
  if (!Ime.attached || Refused(flag, ImeRequests.openRequest)) return 0;
  const int r = PlatformImeSetOpen(flag != 0) ? 1 : 0;
  Observe();
  return r;
}

int SetImeSelfDraw(int32_t flag) {
  if (!Ime.attached || Refused(flag, ImeRequests.selfDrawRequest)) return 0;
  PlatformImeSetSelfDraw(flag != 0);
  Observe();
  return 1;
}

int IsImeSelfDraw() {
  Observe();
  return Ime.selfDraw;
}

int SetImeConversion(int32_t conversion, int32_t sentence) {
  if (!Ime.attached) return 0;
  int32_t c = 0, s = 0;
  PlatformImeGetConversion(&c, &s);
  PlatformImeSetConversion(conversion == -1 ? c : conversion, sentence == -1 ? s : sentence);
  return 1;
}

void GetImeConversion(int32_t* conversion, int32_t* sentence) {
  if (!Ime.attached) {
    if (conversion) *conversion = 0;
    if (sentence) *sentence = 0;
    return;
  }
  PlatformImeGetConversion(conversion, sentence);
}

void ImeModesFromRequests(int32_t conversionFlags, int32_t sentenceFlags, int32_t* conversion, int32_t* sentence) {
  // Later bits override earlier ones.
  static constexpr struct {
    int bit;
    int32_t mode;
  } kConversion[] = {{14, 25}, {13, 27}, {10, 9}, {9, 11}, {8, 8}, {5, 19}, {1, 3}, {0, 0}},
    kSentence[] = {{4, 8}, {3, 1}, {2, 16}, {1, 4}, {0, 0}};
  if (conversionFlags != 0)
    for (const auto& m : kConversion)
      if (static_cast<uint32_t>(conversionFlags) & (1u << m.bit)) *conversion = m.mode;
  if (sentenceFlags != 0)
    for (const auto& m : kSentence)
      if (static_cast<uint32_t>(sentenceFlags) & (1u << m.bit)) *sentence = m.mode;
}

int SyncImeState() {
  if (!Ime.attached) return 0;
  const ImeRequestState& r = ImeRequests;
  if (r.enableRequest == 1 && !IsImeEnabled()) EnableIme(1);
  if (r.enableRequest == 0 && IsImeEnabled()) EnableIme(0);
  if (r.openRequest == 1 && !IsImeOpen()) SetImeOpen(1);
  if (r.openRequest == 0 && IsImeOpen()) SetImeOpen(0);
  if (r.selfDrawRequest == 1 && !IsImeSelfDraw()) {
    SetImeSelfDraw(1);
    if (!IsImeOpen()) SetImeOpen(1);
  } else if (r.selfDrawRequest == 0 && IsImeSelfDraw()) {
    SetImeSelfDraw(0);
  }
  int32_t conversion = 0, sentence = 0;
  GetImeConversion(&conversion, &sentence);
  int32_t wantConversion = conversion, wantSentence = sentence;
  ImeModesFromRequests(r.conversionRequest, r.sentenceRequest, &wantConversion, &wantSentence);
  if (wantConversion != conversion || wantSentence != sentence) SetImeConversion(wantConversion, wantSentence);
  if (ImeRepaintRequest && Ime.selfDraw) {
    // The input method draws over the window: the whole picture again.
    PlatformEvent expose;
    expose.kind = PlatformEventKind::Expose;
    PlatformPostWindowEvent(expose);
    ImeRepaintRequest = 0;
  }
  return 1;
}

int HandleComposition(uint32_t changes, const ImeCompositionInput& in) {
  CompositionStoreRecord& s = CompositionStore;
  const bool composition = (changes & (kImeChangeComposition | kImeChangeAttributes)) != 0;
  if (composition) {
    // The system's composition cannot be cut back: one past the limit
    // leaves the last one within it shown, and the commit that follows is
    // cut to the limit.
    if (in.textLength > ImeRequests.compositionLimit) {
      if (!Ime.cutNextCommit) Ime.resultCutFrom = (s.segmentMask & kSegmentMaskResult) ? s.result.length : 0;
      Ime.cutNextCommit = true;
      return 0;
    }
    Ime.cutNextCommit = false;
  }
  ClearStore();
  if (composition) {
    Assign(s.composition, in.text, in.textLength);
    Assign(s.compositionAttributes, in.attributes, in.attributeLength);
    SplitIntoSegments(in);
  }
  if (changes & kImeChangeResult) TakeResult(in);
  s.cursor = composition ? in.cursor : 0;
  if ((s.segmentMask & ~kSegmentMaskResult) != 0 || (changes & kImeChangeResult) || changes == 0) {
    ImeRepaintRequest = 1;
    TextEntryChanged = 1;
  }
  return 0;
}

int FilterImeMessage(const PlatformEvent& event) {
  if (!Ime.attached) return 0;
  if (!Ime.syncGuard) {
    Ime.syncGuard = 1;
    SyncImeState();
    Ime.syncGuard = 0;
  }
  if (event.kind != PlatformEventKind::TextEditing && event.kind != PlatformEventKind::TextInput) return 0;
  const bool composition = event.kind == PlatformEventKind::TextEditing;
  const EventText t = ConvertEventText(event, composition);
  ImeCompositionInput in{};
  uint32_t changes = 0;
  if (composition) {
    // An emptied composition is an event without changes.
    if (!t.text.empty()) changes = kImeChangeComposition | kImeChangeAttributes | kImeChangeCursor;
    in.text = t.text.data();
    in.textLength = static_cast<int32_t>(t.text.size());
    in.attributes = t.attributes.data();
    in.attributeLength = static_cast<int32_t>(t.attributes.size());
    in.cursor = t.cursor;
  } else {
    changes = kImeChangeResult;
    in.result = t.text.data();
    in.resultLength = static_cast<int32_t>(t.text.size());
  }
  HandleComposition(changes, in);
  return Ime.selfDraw ? 0 : 1;
}
