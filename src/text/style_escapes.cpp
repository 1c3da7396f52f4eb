// The message escapes of colours and shadows, ruby and character names.
#include <algorithm>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/voice_chr.h"
#include "text/escape_text.h"
#include "text/fonts.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

// String operands of ruby escapes: 255 bytes cut at a whole character.
constexpr size_t kRubyTextSize = 256;
constexpr int kStyleColours = 5;  // text, background, shadow, fourth, fifth

MessageWindow& Window() { return *CurrentMessageWindow.window; }

// Whether the cursor's next operand is there (not left out).
bool NextOperandPresent(const OperandCursor* c) { return c->nextOperand >= 0 && c->nextOperand < c->operandCount; }

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

void MarkWindowChanged(const MessageWindow& w) {
  if (ChrRecord* chr = WindowChrOf(w)) chr->changed = 1;
}

// Colour i of a style's five, in field order.
int32_t& StyleColour(TextStyle& st, int i) {
  switch (i) {
    case 0: return st.colour;
    case 1: return st.backgroundColour;
    case 2: return st.shadowColour;
    case 3: return st.colour4;
    default: return st.colour5;
  }
}

void SetShadow(OperandCursor* cursor, bool ruby) {
  int32_t colour = 0, first = 0, last = 0;
  cursor = GetNumberParam(cursor, &colour);
  cursor = GetNumberParam(cursor, &first);
  GetNumberParam(cursor, &last);
  BeginMessageCommand();
  MessageWindow& w = Window();
  TextStyle* const styles[2] = {ruby ? &w.defaultRubyStyle : &w.defaultStyle, ruby ? &w.rubyStyle : &w.style};
  for (TextStyle* st : styles) {
    st->shadowColour = colour;
    st->firstShadow = first;
    st->lastShadow = last;
  }
}

// A string as \R( measures it: double-byte characters a x s wide, single
// bytes trunc((a + 1) / 2) x s (a lead byte without its trail counts as one).
struct TextMeasure {
  int64_t width;
  int32_t bytes;
  bool twoSingles;  // exactly two single-byte characters
};
TextMeasure MeasureRubyText(const char* text, int32_t advance, int32_t s) {
  TextMeasure m{0, 0, false};
  int singles = 0, doubles = 0;
  const size_t n = std::strlen(text);
  for (size_t i = 0; i < n;) {
    if (IsSjisLead(static_cast<uint8_t>(text[i])) && i + 1 < n) {
      m.width += static_cast<int64_t>(advance) * s;
      i += 2;
      ++doubles;
    } else {
      m.width += static_cast<int64_t>(advance + int64_t{1}) / 2 * s;
      ++i;
      ++singles;
    }
  }
  m.bytes = static_cast<int32_t>(n);
  m.twoSingles = singles == 2 && doubles == 0;
  return m;
}

// Where the shorter of the two strings goes under or over the longer: its
// offset from the pen and the advance it is drawn with.
struct RubyPlacement {
  int64_t offset;
  int32_t advance;
};
RubyPlacement PlaceShorter(const TextMeasure& shorter, int32_t ownAdvance, int64_t longerWidth, int32_t s) {
  if (shorter.bytes >= 3) {
    // Spread: from the longer's left edge to its right edge.
    return {0, Wrap(2 * (longerWidth / s - ownAdvance) / (shorter.bytes - 2))};
  }
  if (shorter.twoSingles) {
    // Two half-width characters drawn with no advance would overprint:
    // they are centred with their own.
    return {(longerWidth - shorter.width) / 2, ownAdvance};
  }
  return {(longerWidth - static_cast<int64_t>(ownAdvance) * s) / 2, 0};
}

// \R( and \NameR(: the base at the pen with the ruby over it, the shorter
// of the two centred or spread over the longer. Measured as given, drawn
// as the drawn forms say.
void DrawRubyPair(const char* base, const char* baseDrawn, const char* ruby, const char* rubyDrawn) {
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  const int32_t a = w.font.advance, r = w.rubyFont.advance;
  const TextMeasure mb = MeasureRubyText(base, a, s), mr = MeasureRubyText(ruby, r, s);
  RubyPlacement basePlace{0, a}, rubyPlace{0, r};
  if (mb.width < mr.width)
    basePlace = PlaceShorter(mb, a, mr.width, s);
  else
    rubyPlace = PlaceShorter(mr, r, mb.width, s);

  const MessageWindow kept = w;
  w.penX = Wrap(kept.penX + rubyPlace.offset);
  w.penY = Wrap(kept.penY - static_cast<int64_t>(s) * FontDefaultsFor(kept.rubyFont.fontNumber).size);
  w.font = FontSpec{kept.rubyFont.fontNumber, kept.rubyFont.width, kept.rubyFont.height, rubyPlace.advance,
                    kept.rubyFont.lineHeight};
  w.style.colour = kept.rubyStyle.colour;
  w.style.backgroundColour = kept.rubyStyle.backgroundColour;
  w.style.shadowColour = kept.rubyStyle.shadowColour;
  w.style.firstShadow = kept.rubyStyle.firstShadow;
  w.style.lastShadow = kept.rubyStyle.lastShadow;
  DrawTextRun(rubyDrawn);

  w.penX = Wrap(kept.penX + basePlace.offset);
  w.penY = kept.penY;
  w.column = kept.column;
  w.font = kept.font;
  w.font.advance = basePlace.advance;
  w.style = kept.style;
  DrawTextRun(baseDrawn);

  w.penX = Wrap(kept.penX + std::max(mb.width, mr.width));
  w.font.advance = kept.font.advance;
  MarkWindowChanged(w);
}

}  // namespace

void CopyCharacterName(int64_t character, int64_t selector, char (&out)[kVoiceNameSize + 1]) {
  out[0] = '\0';
  if (selector < 0 || selector >= kVoiceNameCount) {
    DebugLog(0, kLogScript, "Name selector %lld outside 0 to %d reads an empty name\n",
             static_cast<long long>(selector), kVoiceNameCount - 1);
    return;
  }
  const VoiceChrRecordData* chr = FindVoiceChr(character);  // logged outside 0 to 127
  if (!chr) return;
  const char* name = chr->names[selector];
  CopySjisBoundedN(out, sizeof out, name, strnlen(name, kVoiceNameSize));
}

void RunEscShadow(OperandCursor* cursor) { SetShadow(cursor, false); }
void RunEscShadowR(OperandCursor* cursor) { SetShadow(cursor, true); }

void RunEscFontCol(OperandCursor* cursor) {
  int32_t index = 0, c[kTextPaletteTables] = {};
  cursor = GetNumberParam(cursor, &index);
  for (int32_t& v : c) cursor = GetNumberParam(cursor, &v);
  BeginMessageCommand();
  if (index < 0 || index >= kTextPaletteColours) {
    DebugLog(0, kLogScript, "\\FontCol(: colour number %d outside 0 to %d is ignored\n", index,
             kTextPaletteColours - 1);
    return;
  }
  for (int k = 0; k < kTextPaletteTables; ++k) TextDraw.TextPalette[k][index] = static_cast<uint32_t>(c[k]);
}

void RunEscCol(OperandCursor* cursor) {
  MessageWindow& w = *SelectContextWindow();
  int32_t text = w.style.colour, ruby = 0;
  cursor = GetNumberParam(cursor, &text);
  const bool rubyGiven = NextOperandPresent(cursor);
  GetNumberParam(cursor, &ruby);
  BeginMessageCommand();
  w.style.colour = text < 0 ? w.defaultStyle.colour : text;
  if (rubyGiven) w.rubyStyle.colour = ruby < 0 ? w.defaultRubyStyle.colour : ruby;
}

void RunEscColS(OperandCursor* cursor) {
  MessageWindow& w = *SelectContextWindow();
  int32_t text = w.style.colour, shadow = w.style.shadowColour;
  cursor = GetNumberParam(cursor, &text);
  cursor = GetNumberParam(cursor, &shadow);
  int32_t ruby = text, rubyShadow = shadow;
  cursor = GetNumberParam(cursor, &ruby);
  GetNumberParam(cursor, &rubyShadow);
  BeginMessageCommand();
  w.style.colour = text < 0 ? w.defaultStyle.colour : text;
  w.style.shadowColour = shadow < 0 ? w.defaultStyle.shadowColour : shadow;
  w.rubyStyle.colour = ruby < 0 ? w.defaultRubyStyle.colour : ruby;
  w.rubyStyle.shadowColour = rubyShadow < 0 ? w.defaultRubyStyle.shadowColour : rubyShadow;
}

void RunEscColF(OperandCursor* cursor) {
  int32_t mask = 0;
  cursor = GetNumberParam(cursor, &mask);
  BeginMessageCommand();
  MessageWindow& w = Window();
  // One colour of a pair of styles from the next value; a colour whose value
  // is missing keeps its own.
  auto apply = [&](TextStyle& def, TextStyle& cur, int i, bool keepDefault, bool keepCurrent) {
    if (!NextOperandPresent(cursor)) {
      GetNumberParam(cursor, nullptr);
      return;
    }
    int32_t v = 0;
    cursor = GetNumberParam(cursor, &v);
    if (v >= -1) {
      if (!keepDefault) StyleColour(def, i) = v;
      if (!keepCurrent) StyleColour(cur, i) = v;
    } else if (!keepCurrent) {
      StyleColour(cur, i) = StyleColour(def, i);
    }
  };
  for (int i = 0; i < kStyleColours; ++i) {
    if (mask & (1 << i)) apply(w.defaultStyle, w.style, i, mask & 0x80, mask & 0x40);
    if (mask & (1 << (8 + i))) apply(w.defaultRubyStyle, w.rubyStyle, i, mask & 0x8000, mask & 0x4000);
  }
}

void RunEscRuby(OperandCursor* cursor) {
  char base[kRubyTextSize] = "", ruby[kRubyTextSize] = "";
  cursor = GetStringParam(cursor, base, sizeof base);
  GetStringParam(cursor, ruby, sizeof ruby);
  BeginMessageCommand();
  DrawRubyPair(base, base, ruby, ruby);
}

void RunEscRubyMark(OperandCursor* cursor) {
  char mark[kRubyTextSize] = "";
  GetStringParam(cursor, mark, sizeof mark);
  BeginMessageCommand();
  MessageWindow& w = Window();
  std::memset(w.rubyMark, 0, sizeof w.rubyMark);
  const size_t n = std::strlen(mark);
  const size_t first = n >= 2 && IsSjisLead(static_cast<uint8_t>(mark[0])) ? 2 : std::min<size_t>(n, 1);
  std::memcpy(w.rubyMark, mark, first);
}

void RunEscName(OperandCursor* cursor) {
  int32_t selector = 0, character = 0;
  cursor = GetNumberParam(cursor, &selector);
  GetNumberParam(cursor, &character);
  BeginMessageCommand();
  MessageWindow& w = Window();
  char name[kVoiceNameSize + 1];
  CopyCharacterName(character, selector, name);
  const int32_t before = w.penX;
  const TextMeasure m = MeasureRubyText(name, w.font.advance, WindowTextScale(w));
  char escaped[kEscapedTextMax + 1];
  EscapeMessageText(escaped, sizeof escaped, name);
  DrawTextRun(escaped);
  w.penX = Wrap(before + m.width);
  MarkWindowChanged(w);
}

void RunEscNameR(OperandCursor* cursor) {
  int32_t selector = 0, character = 0;
  cursor = GetNumberParam(cursor, &selector);
  GetNumberParam(cursor, &character);
  BeginMessageCommand();
  char name[kVoiceNameSize + 1], ruby[kVoiceNameSize + 1];
  CopyCharacterName(character, selector, name);
  CopyCharacterName(character, static_cast<int64_t>(selector) + 1, ruby);
  char nameDrawn[kEscapedTextMax + 1], rubyDrawn[kEscapedTextMax + 1];
  EscapeMessageText(nameDrawn, sizeof nameDrawn, name);
  EscapeMessageText(rubyDrawn, sizeof rubyDrawn, ruby);
  DrawRubyPair(name, nameDrawn, ruby, rubyDrawn);
}

void RunEscNameGet(OperandCursor* cursor) {
  int32_t selector = 0, character = 0, reg = 0, cells = 0;
  cursor = GetNumberParam(cursor, &selector);
  cursor = GetNumberParam(cursor, &character);
  cursor = GetNumberParam(cursor, &reg);
  GetNumberParam(cursor, &cells);
  BeginMessageCommand();
  if (cells <= 0) {
    DebugLog(0, kLogScript, "\\NameGet(: %d registers hold no name\n", cells);
    return;
  }
  char name[kVoiceNameSize + 1];
  CopyCharacterName(character, selector, name);
  const size_t len = std::strlen(name);
  const size_t room = static_cast<size_t>(cells) * 4;  // cells > 0; a name is at most 31 bytes
  // A name shorter than the registers goes whole with its NUL; a longer one
  // is cut at a whole character and the rest of the last register is zero.
  const size_t bytes = len < room ? len + 1 : room;
  const int64_t last = static_cast<int64_t>(reg) + static_cast<int64_t>((bytes + 3) / 4) - 1;
  if (reg < 0 || last >= kRegisterCount) {
    DebugLog(0, kLogScript, "\\NameGet(: registers %d to %lld are outside 0 to %d\n", reg,
             static_cast<long long>(last), kRegisterCount - 1);
    return;
  }
  uint8_t* at = reinterpret_cast<uint8_t*>(RegisterFile) + static_cast<size_t>(reg) * 4;
  if (len < room) {
    std::memcpy(at, name, len + 1);
  } else {
    const size_t kept = SjisCutLength(name, len, room - 1);
    std::memcpy(at, name, kept);
    std::memset(at + kept, 0, room - kept);
  }
}
