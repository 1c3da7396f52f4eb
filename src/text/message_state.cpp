/*
 * Turns three blocks of the global MessageLayer into little-endian bytes and back, so the stored
 * form does not depend on the host's byte order. The Write functions take no size, so the caller
 * must supply a buffer of the block's full size. Each Read runs its Check over the whole block
 * first and assigns to MessageLayer only after that has passed. A Write and its Read must keep the
 * same field order, since the bytes carry no tags or version.
 */
#include "text/message_state.h"

#include <cstring>

namespace {

void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
  // Each byte is widened to unsigned before its shift; as a promoted int, a top byte of 0x80 or
  // more would be shifted into the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t GetInt(const uint8_t* p) { return static_cast<int32_t>(GetLe32(p)); }

// A window is 149 words: every field a 32-bit integer, but for the 8 bytes
// of the auto-ruby mark, which are stored as they stand.
constexpr size_t kWindowWords = kMessageWindowSize / 4;
// The mark lies at byte 0x110, so it takes words 68 and 69.
constexpr size_t kRubyMarkWord = offsetof(MessageWindow, rubyMark) / 4;
constexpr size_t kRubyMarkWords = kRubyMarkSize / 4;
constexpr size_t kCursorKindOffset = offsetof(MessageWindow, cursorKind);
constexpr int32_t kCursorKindLast = 15;
static_assert(kRubyMarkSize % 4 == 0 && offsetof(MessageWindow, rubyMark) % 4 == 0);

void WriteWindow(const MessageWindow& w, uint8_t* out) {
  uint32_t words[kWindowWords];
  std::memcpy(words, &w, sizeof words);
  for (size_t i = 0; i < kWindowWords; ++i) {
    // Passing the mark through PutLe32 would reverse its characters within each word on a
    // big-endian host.
    if (i >= kRubyMarkWord && i < kRubyMarkWord + kRubyMarkWords) continue;
    PutLe32(out + 4 * i, words[i]);
  }
  std::memcpy(out + offsetof(MessageWindow, rubyMark), w.rubyMark, kRubyMarkSize);
}

void ReadWindow(const uint8_t* in, MessageWindow* w) {
  uint32_t words[kWindowWords];
  for (size_t i = 0; i < kWindowWords; ++i) words[i] = GetLe32(in + 4 * i);
  std::memcpy(w, words, sizeof words);
  // Must follow the whole-record copy, which has just filled the mark with words converted as
  // integers.
  std::memcpy(w->rubyMark, in + offsetof(MessageWindow, rubyMark), kRubyMarkSize);
}

}  // namespace

void WriteMessageWindowState(uint8_t* out) {
  for (int i = 0; i < kMessageWindowCount; ++i)
    WriteWindow(MessageLayer.MessageWindowTable[i], out + static_cast<size_t>(i) * kMessageWindowSize);
}

int CheckMessageWindowState(const uint8_t* in, size_t size) {
  if (!in || size != kMessageWindowStateSize) return 0;
  for (int i = 0; i < kMessageWindowCount; ++i) {
    const uint8_t* w = in + static_cast<size_t>(i) * kMessageWindowSize;
    // The NUL has to fall within the 8 bytes, so a mark holds at most 7 bytes of text.
    if (!std::memchr(w + offsetof(MessageWindow, rubyMark), 0, kRubyMarkSize)) return 0;
    // Decoded straight from the stored bytes, because no window has been unpacked yet.
    const int32_t kind = GetInt(w + kCursorKindOffset);
    if (kind < 0 || kind > kCursorKindLast) return 0;
  }
  return 1;
}

int ReadMessageWindowState(const uint8_t* in, size_t size) {
  // All the windows are checked before the first is replaced, so a bad last window cannot leave
  // the table half loaded.
  if (!CheckMessageWindowState(in, size)) return 0;
  for (int i = 0; i < kMessageWindowCount; ++i)
    ReadWindow(in + static_cast<size_t>(i) * kMessageWindowSize, &MessageLayer.MessageWindowTable[i]);
  return 1;
}

void WriteHideState(uint8_t* out) {
  const MessageLayerState& m = MessageLayer;
  // All 32 entries are stored whatever HideCount is, which keeps the block's size fixed and puts
  // the five single words at bytes 256 to 275.
  for (int i = 0; i < kHideListSize; ++i) {
    PutLe32(out + 8 * i, static_cast<uint32_t>(m.HideList[i].chrId));
    PutLe32(out + 8 * i + 4, static_cast<uint32_t>(m.HideList[i].mode));
  }
  uint8_t* words = out + 8 * kHideListSize;
  const int32_t tail[5] = {m.HideCount, m.HideRequest, m.ShowRequest, m.MessageHideState, m.CursorHideWord};
  for (int i = 0; i < 5; ++i) PutLe32(words + 4 * i, static_cast<uint32_t>(tail[i]));
}

int CheckHideState(const uint8_t* in, size_t size) {
  if (!in || size != kHideStateSize) return 0;
  const int32_t count = GetInt(in + 8 * kHideListSize);
  // 32 is accepted because it is a count, not an index: it means a full list.
  return count >= 0 && count <= kHideListSize ? 1 : 0;
}

int ReadHideState(const uint8_t* in, size_t size) {
  if (!CheckHideState(in, size)) return 0;
  MessageLayerState& m = MessageLayer;
  for (int i = 0; i < kHideListSize; ++i) m.HideList[i] = HideEntry{GetInt(in + 8 * i), GetInt(in + 8 * i + 4)};
  const uint8_t* words = in + 8 * kHideListSize;
  m.HideCount = GetInt(words);
  m.HideRequest = GetInt(words + 4);
  m.ShowRequest = GetInt(words + 8);
  m.MessageHideState = GetInt(words + 12);
  m.CursorHideWord = GetInt(words + 16);
  return 1;
}

void WriteNamePlateState(uint8_t* out) {
  for (int s = 0; s < kNamePlateStyleCount; ++s) {
    const NamePlateStyleRecord& r = MessageLayer.NamePlateStyle[s];
    // Six words make 24 bytes a style, so the selector of style 1 lands at byte 24 + 8 = 32.
    const int32_t v[6] = {r.x, r.y, r.selector, r.colour, r.dx, r.dy};
    for (int i = 0; i < 6; ++i) PutLe32(out + 24 * s + 4 * i, static_cast<uint32_t>(v[i]));
  }
}

int CheckNamePlateState(const uint8_t* in, size_t size) { return in && size == kNamePlateStateSize ? 1 : 0; }

int ReadNamePlateState(const uint8_t* in, size_t size) {
  if (!CheckNamePlateState(in, size)) return 0;
  for (int s = 0; s < kNamePlateStyleCount; ++s) {
    const uint8_t* p = in + 24 * s;
    // The values are matched to fields by position, so reordering NamePlateStyleRecord would
    // silently change what is loaded.
    MessageLayer.NamePlateStyle[s] =
        NamePlateStyleRecord{GetInt(p), GetInt(p + 4), GetInt(p + 8), GetInt(p + 12), GetInt(p + 16), GetInt(p + 20)};
  }
  return 1;
}
