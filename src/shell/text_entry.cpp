/*
 * Edits and draws the text entry fields that scripts define. RunTextEntry is the step that drives
 * it: it takes finished text from the IME into the active field, or lays out a composition still
 * in progress, or applies the edit keys, then redraws if a repaint was requested and reports the
 * caret's place. A caret is kept as column and line, and two opposite walks over the text turn it
 * into a byte position and back. Text is UTF-16 or Shift-JIS depending on UnicodeMode, and
 * positions and lengths count bytes in both.
 */
#include "shell/text_entry.h"

#include <cstring>
#include <string>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "graphics/surface.h"
#include "platform/ime.h"
#include "platform/text.h"
#include "script/registers.h"
#include "shell/ime.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "text/text_render.h"
#include "text/text_view.h"

// These names refer to fields of the Shell record, so resetting that record also empties the entry
// fields.
TextEntryField (&TextEntryFields)[kTextEntryFieldCount] = Shell.textEntry.fields;
int32_t& ActiveTextEntryField = Shell.textEntry.activeField;

// clang-format off
const uint8_t CharacterClassTable[256] = {
    // 0x00-0x1F: control characters
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // 0x20-0x2F: space ! " # $ % & ' ( ) * + , - . /
    4, 3, 3, 3, 3, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3,
    // 0x30-0x3F: digits : ; < = > ?
    7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 3, 3, 3, 3, 3, 3,
    // 0x40-0x5F: @ A-Z [ \ ] ^ _
    3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 2, 3, 3, 4,
    // 0x60-0x7F: ` a-z { | } ~ DEL
    3, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6,
    6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 3, 3, 3, 3, 0,
    // 0x80-0x9F: 0x80 not allowed, lead bytes
    0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    // 0xA0-0xDF: 0xA0 not allowed, half-width katakana
    0, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5,
    // 0xE0-0xFF: lead bytes, 0xFD-0xFF not allowed
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0,
};
// clang-format on

namespace {

// The record's scratch, scratch2 and view buffers are shared by the commit, layout and drawing
// code. A function that fills one must be done with it before it calls another that uses the same
// one.
TextEntryStateRecord& Entry = Shell.textEntry;

bool Wide() { return UnicodeMode != 0; }

// Units are stored low byte first. Two bytes are read, so pos must not lie beyond the terminating
// zero unit.
uint16_t UnitAt(const uint8_t* text, int32_t pos) {
  return static_cast<uint16_t>(text[pos] | text[pos + 1] << 8);
}
bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Widths are in columns, where a full-width character takes two. 'A' and the half-width katakana
// U+FF71 take 1, U+3042 takes 2.
int32_t UnitWidth(uint16_t u) { return u < 0x100 || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2; }

// The bytes and columns of the character at pos (0 and 0 at the end); the
// layout walks call it once a character.
inline int32_t CharAt(const uint8_t* text, int32_t pos, bool wide, int32_t* width) {
  if (wide) {
    const uint16_t u = UnitAt(text, pos);
    if (u == 0) {
      *width = 0;
      return 0;
    }
    // Reading the next unit stays inside the text: u is not zero, so at least the terminator
    // follows it.
    if (IsHigh(u) && IsLow(UnitAt(text, pos + 2))) {
      *width = 2;
      return 4;
    }
    *width = UnitWidth(u);
    return 2;
  }
  const uint8_t c = text[pos];
  if (c == 0) {
    *width = 0;
    return 0;
  }
  *width = IsSjisLead(c) && text[pos + 1] != 0 ? 2 : 1;
  // In Shift-JIS a character takes as many bytes as columns, so one number serves for both. A lead
  // byte right before the NUL counts as a single byte, which keeps a walk from stepping over the
  // terminator.
  return *width;
}

// The field's capacity and line width as they count.
int32_t CapacityOf(const TextEntryField& f) {
  const int32_t c = f.definition[kEntryCapacity];
  // The capacity is in bytes, not characters: it is compared with byte positions, so in wide mode
  // a capacity of 8 holds four ordinary characters.
  return c < 0 ? 0 : c > kTextEntryCapacityMax ? kTextEntryCapacityMax : c;
}
int32_t LineWidthOf(const TextEntryField& f) {
  const int32_t w = f.definition[kEntryLineWidth];
  return w < 1 ? 1 : w;
}

int32_t CaretPosition(const TextEntryField& f) {
  int32_t pos = 0, atEnd = 0;
  LocateWrappedPosition(&pos, &atEnd, CapacityOf(f), LineWidthOf(f), f.text, f.caret.column, f.caret.line);
  return pos;
}

// The opposite of CaretPosition. The text must already be changed and terminated, because the walk
// reads it up to pos.
void PlaceCaret(TextEntryField& f, int32_t pos) {
  CountWrappedLines(&f.caret.column, &f.caret.line, &f.caret.atEnd, CapacityOf(f), LineWidthOf(f), f.text, pos);
}

bool SameCaret(const EntryCaret& a, const EntryCaret& b) {
  return a.column == b.column && a.line == b.line && a.atEnd == b.atEnd;
}

int32_t UnitBytes() { return Wide() ? 2 : 1; }

// Writes the NUL (a zero unit) at pos.
void Terminate(uint8_t* text, int32_t pos) {
  text[pos] = 0;
  if (Wide()) text[pos + 1] = 0;
}

bool FieldExists(int32_t field) {
  if (field >= 0 && field < kTextEntryFieldCount) return true;
  DebugLog(0, kLogScript, "Text entry field %d does not exist (0 to 3)\n", field);
  return false;
}

// An active number outside the table means that no field is active. It is not logged, unlike a bad
// number that a script passes in.
TextEntryField* ActiveField() {
  const int32_t a = ActiveTextEntryField;
  return a >= 0 && a < kTextEntryFieldCount ? &TextEntryFields[a] : nullptr;
}

// Writes the characters of from at text + p while each fits the capacity;
// returns the position after the last one written.
int32_t CopyWhileItFits(uint8_t* text, int32_t p, int32_t capacity, const uint8_t* from) {
  int32_t bytes = 0, width = 0;
  for (int32_t i = 0;;) {
    const int32_t next = NextEntryChar(&bytes, &width, from, i);
    // The first character that does not fit ends the copy, even if a shorter one after it would
    // fit, so text is cut at its end and never has a gap. The caller writes the terminator.
    if (bytes == 0 || p + bytes > capacity) return p;
    std::memcpy(text + p, from + i, static_cast<size_t>(bytes));
    p += bytes;
    i = next;
  }
}

// The commit: the result string, through the code page and filtered, goes
// in at the caret, and what followed the caret after it, while each
// character fits the capacity.
void CommitResult(TextEntryField& f) {
  CompositionStoreRecord& store = CompositionStore;
  uint8_t* filtered = Entry.scratch;
  if (Wide()) {
    // Only characters of the code page remain.
    const int32_t units = store.result.length / 2;
    std::u16string in(static_cast<size_t>(units), u'\0');
    for (int32_t i = 0; i < units; ++i) in[static_cast<size_t>(i)] = static_cast<char16_t>(UnitAt(store.result.bytes, 2 * i));
    std::string sjis = Utf16ToSjis(in.data(), in.size());
    sjis.resize(SjisCutLength(sjis.data(), sjis.size(), kTextEntryTextSize - 1));
    std::u16string back = SjisToUtf16(sjis.data(), sjis.size());
    // The byte limit on the Shift-JIS text does not bound this one: 100 ASCII bytes become 100
    // units, which are 200 bytes. The last unit is left for the terminator.
    if (back.size() > kTextEntryTextSize / 2 - 1) back.resize(kTextEntryTextSize / 2 - 1);
    uint8_t* raw = Entry.scratch2;
    for (size_t i = 0; i < back.size(); ++i) {
      raw[2 * i] = static_cast<uint8_t>(back[i] & 0xFF);
      raw[2 * i + 1] = static_cast<uint8_t>(back[i] >> 8);
    }
    Terminate(raw, static_cast<int32_t>(2 * back.size()));
    // The filter drops characters but adds none, so its output fits a buffer as large as its
    // input.
    FilterEntryText(filtered, raw);
  } else {
    uint8_t* raw = Entry.scratch2;
    const int32_t n = store.result.length < kTextEntryTextSize - 1 ? store.result.length : kTextEntryTextSize - 1;
    std::memcpy(raw, store.result.bytes, static_cast<size_t>(n));
    raw[n] = 0;
    FilterEntryText(filtered, raw);
  }
  const int32_t capacity = CapacityOf(f);
  int32_t p = CaretPosition(f);
  // The old tail is kept before anything is written over it.
  uint8_t* tail = Entry.scratch2;
  const int32_t length = EntryTextLength(f.text);
  // scratch2 held the raw result until now. It can take the tail only because the filter has
  // already copied what it needs into scratch.
  std::memcpy(tail, f.text + p, static_cast<size_t>(length - p));
  Terminate(tail, length - p);
  // New text goes in first, so when the field is full it is the old tail that loses characters. In
  // wide mode with capacity 8, text ABCD and the caret after B, committing X gives ABXC: D no
  // longer fits, and the caret stands after X at byte 6.
  p = CopyWhileItFits(f.text, p, capacity, filtered);
  const int32_t caretAt = p;
  p = CopyWhileItFits(f.text, p, capacity, tail);
  Terminate(f.text, p);
  PlaceCaret(f, caretAt);
  Entry.displayCaretKnown = false;
  store.result.length = 0;
  // Without clearing this bit the next RunTextEntry would commit again.
  store.segmentMask &= ~kSegmentMaskResult;
  ImeRepaintRequest = 1;
  // Makes RunTextEntry skip the edit keys once, so that the key which confirmed the text does not
  // also act on the field.
  TextEntryChanged = 1;
}

bool ShowsComposition() {
  return (CompositionStore.segmentMask & ((1u << kShownSegmentCount) - 1)) != 0;
}

// The display caret over the field's text up to the caret and the
// composition after it.
void PlaceCompositionCaret(TextEntryField& f) {
  // The view holds the text before the caret and then the composition segments. What follows the
  // caret is left out, since it cannot affect where the composition's caret falls.
  const int32_t caretAt = CaretPosition(f);
  uint8_t* view = Entry.view;
  std::memcpy(view, f.text, static_cast<size_t>(caretAt));
  int32_t n = caretAt;
  for (int s = 0; s < kShownSegmentCount; ++s) {
    const ImeString& seg = CompositionStore.CompositionSegment[s];
    std::memcpy(view + n, seg.bytes, static_cast<size_t>(seg.length));
    n += seg.length;
  }
  Terminate(view, n);
  const int64_t limit = ImeRequests.compositionLimit < 0 ? 0 : ImeRequests.compositionLimit;
  // Lines wrap only below the capacity, so the composition's own limit is added; otherwise a
  // composition at the end of a full field would run on along one line. The sum is made in 64 bits
  // and cut to INT32_MAX, as a large limit plus the text length could overflow.
  const int64_t capacity = EntryTextLength(f.text) + limit;
  // The IME's cursor counts units, not bytes. In wide mode, a caret at byte 6 and a cursor of 3
  // give byte 12.
  const int32_t position = caretAt + CompositionStore.cursor * UnitBytes();
  EntryCaret c{};
  CountWrappedLines(&c.column, &c.line, &c.atEnd, static_cast<int32_t>(capacity > INT32_MAX ? INT32_MAX : capacity),
                    LineWidthOf(f), view, position > n ? n : position);
  if (!SameCaret(c, f.displayCaret)) ImeRepaintRequest = 1;
  f.displayCaret = c;
  // displayCaret now includes the composition, so it has to be laid out again from the field's
  // text alone once the composition ends.
  Entry.displayCaretKnown = false;
}

void RemoveAt(TextEntryField& f, int32_t pos) {
  int32_t bytes = 0, width = 0;
  NextEntryChar(&bytes, &width, f.text, pos);
  if (bytes == 0) return;
  const int32_t length = EntryTextLength(f.text);
  // The two ranges overlap, hence memmove. At the end of the text there is no character and
  // nothing is removed.
  std::memmove(f.text + pos, f.text + pos + bytes, static_cast<size_t>(length - pos - bytes));
  Terminate(f.text, length - bytes);
}

// The edit keys from the repeated buttons, in their order.
void EditKeys(TextEntryField& f) {
  const uint32_t repeat = LogicalButtons[kButtonsRepeat];
  constexpr uint32_t kEditKeys = 0xF | (1u << 24) | (1u << 25);
  if (!(repeat & kEditKeys)) return;
  Entry.displayCaretKnown = false;
  const int32_t capacity = CapacityOf(f), lineWidth = LineWidthOf(f);
  int32_t bytes = 0, width = 0;
  // Asked afresh for each key, because several can be set in one call and each works from where
  // the one before left the caret. With bits 0 and 24 both set, the caret steps back and then the
  // character it reached is removed.
  auto at = [&] { return CaretPosition(f); };
  if (repeat & (1u << 0)) {
    PlaceCaret(f, PrevEntryChar(&bytes, &width, f.text, at()));
    ImeRepaintRequest = 1;
  }
  if (repeat & (1u << 1)) {
    PlaceCaret(f, NextEntryChar(&bytes, &width, f.text, at()));
    ImeRepaintRequest = 1;
  }
  // Walks back to the nearest place on an earlier line that is not to the right of the starting
  // column. From column 3, over a line of full-width characters at columns 0 and 2, it lands on
  // column 2. With no earlier line it ends at the start of the text.
  if (repeat & (1u << 2)) {
    const EntryCaret from = f.caret;
    int32_t p = at();
    EntryCaret c = from;
    while (p > 0) {
      p = PrevEntryChar(&bytes, &width, f.text, p);
      CountWrappedLines(&c.column, &c.line, &c.atEnd, capacity, lineWidth, f.text, p);
      if (c.line < from.line && c.column <= from.column) break;
    }
    f.caret = c;
    ImeRepaintRequest = 1;
  }
  // Walks forward to the first place on a later line at or right of the starting column, or to the
  // end of the text. It rounds the other way from the upward move: column 1 over full-width
  // characters leads to column 2.
  if (repeat & (1u << 3)) {
    const EntryCaret from = f.caret;
    int32_t p = at();
    EntryCaret c = from;
    for (;;) {
      const int32_t next = NextEntryChar(&bytes, &width, f.text, p);
      if (bytes == 0) break;
      p = next;
      CountWrappedLines(&c.column, &c.line, &c.atEnd, capacity, lineWidth, f.text, p);
      if (c.atEnd || (c.line > from.line && c.column >= from.column)) break;
    }
    f.caret = c;
    ImeRepaintRequest = 1;
  }
  if (repeat & (1u << 24)) {
    const int32_t p = at();
    RemoveAt(f, p);
    // The position stays the same but the column and line may not. With a line width of 4 and the
    // caret at column 3, removing a narrow character that stands before a full-width one moves the
    // caret to column 0 of the next line, where that character now wraps.
    PlaceCaret(f, p);
    ImeRepaintRequest = 1;
  }
  if (repeat & (1u << 25)) {
    const int32_t p = PrevEntryChar(&bytes, &width, f.text, at());
    // At the start of the text PrevEntryChar reports 0 bytes and nothing is removed.
    if (bytes > 0) RemoveAt(f, p);
    PlaceCaret(f, p);
    ImeRepaintRequest = 1;
  }
}

// Supplies the single argument of a "%s" format, so typed text is never itself read as a format.
// It keeps only the pointer, so the text must outlive the render call.
class PieceArgs : public FormatArgs {
 public:
  PieceArgs(const char* text) : text_(text) {}
  int Count() const override { return 1; }
  bool Number(int, int32_t*) const override { return false; }
  bool String(int, char* out, size_t cap) const override {
    CopySjisBounded(out, cap, text_);
    return true;
  }

 private:
  const char* text_;
};

class WidePieceArgs : public WideFormatArgs {
 public:
  WidePieceArgs(const char16_t* text, size_t units) : text_(text), units_(units) {}
  int Count() const override { return 1; }
  bool Number(int, int32_t*) const override { return false; }
  bool String(int, std::u16string* out) const override {
    out->assign(text_, units_);
    return true;
  }

 private:
  const char16_t* text_;
  size_t units_;
};

// Draws one piece (bytes [from, to) of text) at a column and line.
void DrawPiece(const TextEntryField& f, int32_t surface, const int32_t* row, const uint8_t* text, int32_t from,
               int32_t to, int32_t column, int32_t line) {
  if (to <= from) return;
  // Both scratch buffers are overwritten here, so the text passed in must not lie in either.
  // DrawFields passes a field's own text or the view buffer.
  uint8_t* piece = Entry.scratch;
  std::memcpy(piece, text + from, static_cast<size_t>(to - from));
  Terminate(piece, to - from);
  uint8_t* escaped = Entry.scratch2;
  const int32_t n = EscapeEntryText(escaped, static_cast<int32_t>(sizeof Entry.scratch2), piece);
  const int32_t* d = f.definition;
  RenderTextParams p{};
  p.destSurface = surface;
  // The advance belongs to a full-width character, so a column is half of it: advance 24 at column
  // 3 gives x 36. The product is made in 64 bits because both factors can come from a script.
  p.x = static_cast<int32_t>(static_cast<int64_t>(d[kEntryAdvance]) * column / 2);
  p.y = static_cast<int32_t>(static_cast<int64_t>(d[kEntryLineHeight]) * line);
  p.width = static_cast<int32_t>(static_cast<int64_t>(d[kEntryColumnWidth]) * LineWidthOf(f));
  p.height = d[kEntryDrawHeight];
  p.spriteFlag = 0;
  p.fontNumber = d[kEntryFont];
  p.advance = d[kEntryAdvance];
  p.lineHeight = d[kEntryLineHeight];
  p.doubleSize = SmoothTextOffNow() ? 0 : 1;
  p.colour = row[kRowColour];
  p.backgroundColour = row[kRowBackground];
  p.firstShadow = p.lastShadow = -1;
  // A row draws one shadow at most: colour B when it is not negative, else colour A, else none.
  if (row[kRowShadowB] >= 0) {
    p.firstShadow = d[kEntryShadowBFirst];
    p.lastShadow = d[kEntryShadowBLast];
    p.shadowColour = row[kRowShadowB];
  } else if (row[kRowShadowA] >= 0) {
    p.firstShadow = d[kEntryShadowAFirst];
    p.lastShadow = d[kEntryShadowALast];
    p.shadowColour = row[kRowShadowA];
  }
  if (Wide()) {
    static_assert(sizeof(char16_t) == 2);
    // The length n is in bytes, so half of it is the unit count.
    const WidePieceArgs args(reinterpret_cast<const char16_t*>(escaped), static_cast<size_t>(n / 2));
    RenderTextWide(p, u"%s", args);
  } else {
    const PieceArgs args(reinterpret_cast<const char*>(escaped));
    RenderText(p, "%s", args);
  }
}

// Draws a part from (column, line) on: pieces of whole lines.
void DrawPart(const TextEntryField& f, int32_t surface, const int32_t* row, const uint8_t* text, int32_t length,
              int32_t* column, int32_t* line) {
  const int32_t lineWidth = LineWidthOf(f);
  int32_t start = 0, startColumn = *column;
  int32_t bytes = 0, width = 0;
  for (int32_t i = 0; i < length;) {
    const int32_t next = NextEntryChar(&bytes, &width, text, i);
    if (bytes == 0) break;
    // A full line is drawn as one piece when the next character no longer fits. With a line width
    // of 4 and a start at column 3, three narrow characters give one piece at column 3 and a
    // second, of two characters, on the next line. Column and line are handed back so that the
    // next segment continues there.
    if (*column + width > lineWidth) {
      DrawPiece(f, surface, row, text, start, i, startColumn, *line);
      *column = 0;
      ++*line;
      start = i;
      startColumn = 0;
    }
    *column += width;
    i = next;
  }
  DrawPiece(f, surface, row, text, start, length, startColumn, *line);
}

bool FieldChrId(const TextEntryField& f, int32_t* id) {
  *id = f.definition[kEntryChr];
  return *id > 0;
}

void DrawFields() {
  for (int i = 0; i < kTextEntryFieldCount; ++i) {
    const TextEntryField& f = TextEntryFields[i];
    int32_t id = 0;
    if (!FieldChrId(f, &id)) continue;
    ChrRecord* chr = id < kSpriteChrCount ? GetChr(id) : nullptr;
    if (!chr) {
      if (id >= kSpriteChrCount) DebugLog(0, kLogScript, "Text entry field %d: Chr %d is no sprite; not drawn\n", i, id);
      continue;
    }
    const int32_t surface = chr->sourceSurface;
    if (!GetSurf(surface)) continue;
    DXGLfillRect(surface, nullptr, 0xFF00FF00u);
    int32_t column = 0, line = 0;
    DrawPart(f, surface, f.rows[kTextRow], f.text, EntryTextLength(f.text), &column, &line);
    // The composition is drawn over the field's text from the caret on. The text after the caret
    // is not moved aside; it makes room only when the result is committed.
    if (i == ActiveTextEntryField) {
      column = f.caret.column;
      line = f.caret.line;
      for (int s = 0; s < kShownSegmentCount; ++s) {
        const ImeString& seg = CompositionStore.CompositionSegment[s];
        if (seg.length <= 0) continue;
        // The view buffer is used because DrawPiece needs both scratch buffers for itself.
        uint8_t* part = Entry.view;
        std::memcpy(part, seg.bytes, static_cast<size_t>(seg.length));
        Terminate(part, seg.length);
        DrawPart(f, surface, f.rows[s], part, seg.length, &column, &line);
      }
    }
    // The Chr shows the new picture at the next composition.
    chr->changed = 1;
  }
}

// The candidate list opens beside the active field's display caret.
void PlaceImeCaret(const TextEntryField& f, int32_t x, int32_t y) {
  int32_t id = 0;
  if (!FieldChrId(f, &id) || id >= kSpriteChrCount) return;
  const ChrRecord* chr = ChrAt(id);
  if (!chr) return;
  // Double-size text is drawn at twice the place, and a Chr in extended
  // mode 17 halves it (single-size text it shows as it stands).
  const bool doubleSize = !SmoothTextOffNow();
  const float s = doubleSize ? 2.0f : 1.0f;
  const float k = doubleSize && chr->extDrawMode == 17 + 1 ? 0.5f : 1.0f;
  const float sx = chr->scaleX * k, sy = chr->scaleY * k;
  // The place on the surface is taken relative to the Chr's source corner, scaled, and added to
  // where the Chr's own corner stands. With the Chr at 100, anchor and source at 0, scale 1,
  // double-size text and mode 17, x 36 gives 100 + 72 * 0.5 = 136.
  const float px = static_cast<float>(chr->x) - static_cast<float>(chr->anchorX) * chr->scaleX +
                   (static_cast<float>(x) * s - static_cast<float>(chr->sourceX)) * sx;
  const float py = static_cast<float>(chr->y) - static_cast<float>(chr->anchorY) * chr->scaleY +
                   (static_cast<float>(y) * s - static_cast<float>(chr->sourceY)) * sy;
  // Written as a negated test so that NaN fails it too. Converting NaN or a value far out of range
  // to an integer is undefined.
  if (!(px > -1e6f && px < 1e6f && py > -1e6f && py < 1e6f)) return;
  const int32_t w = static_cast<int32_t>(static_cast<float>(f.definition[kEntryAdvance]) * s * sx);
  const int32_t h = static_cast<int32_t>(static_cast<float>(f.definition[kEntryLineHeight]) * s * sy);
  PlatformImeSetCaret(static_cast<int32_t>(px), static_cast<int32_t>(py), w < 1 ? 1 : w, h < 1 ? 1 : h);
}

}  // namespace

// The length is in bytes without the terminator, and the bounds stop the walk at the end of a
// full-size buffer.
int32_t EntryTextLength(const uint8_t* text) {
  int32_t n = 0;
  if (Wide()) {
    while (n < kTextEntryTextSize - 1 && (text[n] | text[n + 1])) n += 2;
  } else {
    while (n < kTextEntryTextSize && text[n]) ++n;
  }
  return n;
}

int32_t NextEntryChar(int32_t* bytes, int32_t* width, const uint8_t* text, int32_t pos) {
  *bytes = CharAt(text, pos, Wide(), width);
  return pos + *bytes;
}

// Gives the start of the character that ends at pos; at the start of the text both counts are 0.
int32_t PrevEntryChar(int32_t* bytes, int32_t* width, const uint8_t* text, int32_t pos) {
  *bytes = *width = 0;
  if (pos <= 0) return 0;
  if (Wide()) {
    const uint16_t u = UnitAt(text, pos - 2);
    // UTF-16 can be read backwards because a low surrogate is recognisable by itself. A pair needs
    // four bytes before pos, hence the bound.
    if (pos >= 4 && IsLow(u) && IsHigh(UnitAt(text, pos - 4))) {
      *bytes = 4;
      *width = 2;
    } else {
      *bytes = 2;
      *width = UnitWidth(u);
    }
    return pos - *bytes;
  }
  // Shift-JIS is walked from the start: a trail byte may look like a lead byte.
  int32_t at = 0, b = 0, w = 0;
  // Keeps the start of the last character seen before pos. For the bytes 0x88 0x9F and pos 2 it
  // answers 0 with 2 bytes, although 0x9F alone would pass for a lead byte.
  for (;;) {
    const int32_t next = NextEntryChar(&b, &w, text, at);
    if (b == 0 || next >= pos) break;
    at = next;
  }
  if (b == 0) return pos;
  *bytes = pos - at;
  *width = w;
  return at;
}

void CountWrappedLines(int32_t* column, int32_t* line, int32_t* atEnd, int32_t capacity, int32_t lineWidth,
                       const uint8_t* text, int32_t pos) {
  const bool wide = Wide();
  int32_t col = 0, ln = 0, p = 0, bytes = 0, width = 0;
  for (;;) {
    bytes = CharAt(text, p, wide, &width);
    if (p >= pos || bytes == 0) break;
    if (col + width > lineWidth && p < capacity) {
      col = 0;
      ++ln;
    }
    col += width;
    p += bytes;
  }
  // bytes and width are those of the character at the position.
  if (p < capacity && ((width > 0 && col + width > lineWidth) || col >= lineWidth)) {
    col = 0;
    ++ln;
  }
  *column = col;
  *line = ln;
  *atEnd = bytes == 0 ? 1 : 0;
}

void LocateWrappedPosition(int32_t* pos, int32_t* atEnd, int32_t capacity, int32_t lineWidth, const uint8_t* text,
                           int32_t column, int32_t line) {
  const bool wide = Wide();
  int32_t col = 0, ln = 0, p = 0, bytes = 0, width = 0;
  for (;;) {
    bytes = CharAt(text, p, wide, &width);
    if (bytes == 0) break;
    if (col + width > lineWidth && p < capacity) {
      col = 0;
      ++ln;
    }
    // The wrap is done before this test, so a caret at column 0 of a wrapped line is found. A
    // column inside a full-width character leads to the character after it, and a column beyond a
    // short line to the start of the next line.
    if (ln > line || (ln == line && col >= column)) break;
    col += width;
    p += bytes;
  }
  *pos = p;
  *atEnd = bytes == 0 ? 1 : 0;
}

int32_t FilterEntryText(uint8_t* out, const uint8_t* in) {
  int32_t i = 0, n = 0;
  if (Wide()) {
    for (;;) {
      const uint16_t u = UnitAt(in, i);
      if (u == 0) break;
      if (IsHigh(u) && IsLow(UnitAt(in, i + 2))) {
        std::memcpy(out + n, in + i, 4);
        n += 4;
        i += 4;
        continue;
      }
      // A lone surrogate makes no character.
      const uint8_t cls = u < 0x100 ? CharacterClassTable[u] : 0;
      // The table describes Shift-JIS bytes, so for units from 0x80 to 0xFF its classes 1 and 5 do
      // not mean a lead byte or katakana, and those units are dropped. Half-width katakana is kept
      // here by being above 0x100.
      const bool keep = !IsHigh(u) && !IsLow(u) && (u >= 0x100 || cls == 2 || cls == 3 || cls == 4 || cls == 6 || cls == 7);
      if (keep) {
        std::memcpy(out + n, in + i, 2);
        n += 2;
      }
      i += 2;
    }
    Terminate(out, n);
    return n;
  }
  for (;;) {
    const uint8_t c = in[i];
    if (c == 0) break;
    const uint8_t cls = CharacterClassTable[c];
    if (cls == 1) {
      // A lead byte at the end has no character to make.
      if (in[i + 1] == 0) break;
      out[n++] = c;
      out[n++] = in[i + 1];
      i += 2;
      continue;
    }
    // Class 5 is kept here, since half-width katakana is a single byte in Shift-JIS.
    if (cls != 0) out[n++] = c;
    ++i;
  }
  out[n] = 0;
  return n;
}

int32_t EscapeEntryText(uint8_t* out, int32_t cap, const uint8_t* in) {
  const int32_t unit = UnitBytes();
  int32_t n = 0, bytes = 0, width = 0;
  for (int32_t i = 0;;) {
    const int32_t next = NextEntryChar(&bytes, &width, in, i);
    if (bytes == 0) break;
    // Only the first byte of a character is looked at, so a Shift-JIS trail byte 0x5C, as in 0x83
    // 0x5C, is not taken for a backslash.
    const uint16_t first = Wide() ? UnitAt(in, i) : in[i];
    const bool mark = first == '#' || first == '\\';
    const int32_t need = bytes + (mark ? unit : 0);
    // A character goes in together with its mark or not at all, and room for the terminator is
    // kept. In wide mode a '#' needs 6 free bytes: mark, character and zero unit.
    if (n + need + unit > cap) break;
    if (mark) {
      out[n] = '\\';
      if (Wide()) out[n + 1] = 0;
      n += unit;
    }
    std::memcpy(out + n, in + i, static_cast<size_t>(bytes));
    n += bytes;
    i = next;
  }
  if (cap >= unit) Terminate(out, n);
  return n;
}

int32_t RunTextEntry(uint32_t mode, int32_t xReg, int32_t yReg) {
  int32_t result = 0;
  TextEntryField* active = ActiveField();
  if (active) {
    TextEntryField& f = *active;
    // The commit comes first because it moves the caret, and a composition that follows in the
    // same call is laid out from there.
    if (CompositionStore.segmentMask & kSegmentMaskResult) CommitResult(f);
    if (ShowsComposition()) {
      PlaceCompositionCaret(f);
      // Stays set while composing, so the first call after the composition ends clears the input
      // instead of treating its last key as an edit.
      TextEntryChanged = 1;
    } else {
      if (TextEntryChanged) {
        ClearInputMasks(1, 1, 0, 0);
        TextEntryChanged = 0;
      } else if (IsImeOpen() && !(mode & kEntryModeNoKeys)) {
        EditKeys(f);
        const uint32_t pressed = LogicalButtons[kButtonsPressed];
        // These three use the pressed buttons, not the repeated ones, so holding a key gives no
        // stream of results. If several are pressed at once the last test that passes decides.
        if ((pressed & (1u << 26)) && (mode & kEntryModeTab)) {
          result = kEntryResultTab;
          ImeRepaintRequest = 1;
        }
        if ((pressed & (1u << 27)) && (mode & kEntryModeEnter)) {
          result = kEntryResultEnter;
          ImeRepaintRequest = 1;
        }
        if ((pressed & (1u << 28)) && (mode & kEntryModeEsc)) {
          result = kEntryResultEsc;
          ImeRepaintRequest = 1;
        }
      }
      // Laid out again only when something it depends on changed since.
      if (!Entry.displayCaretKnown) {
        EntryCaret c{};
        CountWrappedLines(&c.column, &c.line, &c.atEnd, CapacityOf(f), LineWidthOf(f), f.text, CaretPosition(f));
        if (!SameCaret(c, f.displayCaret)) ImeRepaintRequest = 1;
        f.displayCaret = c;
        Entry.displayCaretKnown = true;
      }
    }
  }
  // Several changes in one call lead to a single redraw, and a request is served even when no
  // field is active.
  if (ImeRepaintRequest) {
    DrawFields();
    ImeRepaintRequest = 0;
  }
  if (active) {
    const int32_t x = static_cast<int32_t>(static_cast<int64_t>(active->definition[kEntryAdvance]) * active->displayCaret.column / 2);
    const int32_t y = static_cast<int32_t>(static_cast<int64_t>(active->definition[kEntryLineHeight]) * active->displayCaret.line);
    // A negative register number means the script does not want the value. Without an active field
    // neither register is written.
    if (xReg >= 0) SetRegister(xReg, x);
    if (yReg >= 0) SetRegister(yReg, y);
    PlaceImeCaret(*active, x, y);
  }
  return result;
}

void SetTextEntryText(int32_t field, const char* sjis) {
  if (!FieldExists(field)) return;
  TextEntryField& f = TextEntryFields[field];
  // The zeroed buffer supplies the terminator, as the copies below write none.
  std::memset(f.text, 0, sizeof f.text);
  const size_t n = SjisCutLength(sjis, std::strlen(sjis), 1023);
  if (Wide()) {
    const std::u16string wide = SjisToUtf16(sjis, n);
    for (size_t i = 0; i < wide.size(); ++i) {
      f.text[2 * i] = static_cast<uint8_t>(wide[i] & 0xFF);
      f.text[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
    }
  } else {
    std::memcpy(f.text, sjis, n);
  }
  PlaceCaret(f, EntryTextLength(f.text));
  f.displayCaret = f.caret;
  Entry.displayCaretKnown = false;
  ImeRepaintRequest = 1;
}

void DefineTextEntryField(int32_t field, const int32_t* definition) {
  if (!FieldExists(field)) return;
  std::memcpy(TextEntryFields[field].definition, definition, sizeof TextEntryFields[field].definition);
  // Line width and capacity may have changed, and the display caret depends on both.
  Entry.displayCaretKnown = false;
}

void DefineTextEntryRow(int32_t field, int32_t row, const int32_t* values) {
  if (!FieldExists(field)) return;
  if (row < 0 || row >= kTextEntryRowCount) {
    DebugLog(0, kLogScript, "Text entry row %d does not exist (0 to 7)\n", row);
    return;
  }
  std::memcpy(TextEntryFields[field].rows[row], values, sizeof TextEntryFields[field].rows[row]);
}

bool ActivateTextEntryField(int32_t field) {
  if (!FieldExists(field)) return false;
  ActiveTextEntryField = field;
  Entry.displayCaretKnown = false;
  return true;
}

void GetTextEntryString(int32_t which, char* out, size_t cap) {
  if (cap == 0) return;
  out[0] = 0;
  const uint8_t* text = nullptr;
  int32_t length = 0;
  // Numbers from 1 pick a composition segment; any other number gives the active field's text.
  // With no active field the result is the empty string already written.
  if (which >= 1 && which <= kShownSegmentCount) {
    const ImeString& seg = CompositionStore.CompositionSegment[which - 1];
    text = seg.bytes;
    length = seg.length;
  } else if (const TextEntryField* f = ActiveField()) {
    text = f->text;
    length = EntryTextLength(f->text);
  }
  if (!text) return;
  // At most 1023 bytes and a NUL are handed out, however large the buffer: cap 256 gives 255 bytes
  // of text.
  const size_t room = cap - 1 < 1023 ? cap - 1 : 1023;
  if (Wide()) {
    std::u16string wide(static_cast<size_t>(length / 2), u'\0');
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<char16_t>(UnitAt(text, static_cast<int32_t>(2 * i)));
    const std::string sjis = Utf16ToSjis(wide.data(), wide.size());
    CopySjisBoundedN(out, room + 1, sjis.data(), sjis.size());
  } else {
    CopySjisBoundedN(out, room + 1, reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  }
}

void ClearTextEntryField(int32_t field) {
  if (field == -1) {
    for (int i = 0; i < kTextEntryFieldCount; ++i) ClearTextEntryField(i);
    return;
  }
  if (!FieldExists(field)) return;
  TextEntryField& f = TextEntryFields[field];
  Entry.displayCaretKnown = false;
  // Text, caret and active number are left as they are. A zero Chr number is enough to make
  // DrawFields pass the field over.
  std::memset(f.definition, 0, sizeof f.definition);
  std::memset(f.rows, 0, sizeof f.rows);
}
