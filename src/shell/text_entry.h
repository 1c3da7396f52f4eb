// Text-entry fields: up to four texts the player types (a name), each laid
// out on lines of a fixed number of half-width columns and drawn into the
// source surface of a Chr, with the input method's composition shown at the
// caret in colours of its own. The editor RunTextEntry runs once a logic
// step: it takes what the input method commits, moves the caret and deletes
// with the edit keys, and reports Tab, Enter and Esc.
//
// Texts are Shift-JIS, or UTF-16 units of two bytes each (little-endian)
// with UnicodeMode set; positions, lengths and the capacity count bytes
// either way. Every text ends with a NUL (a zero unit).
#pragma once
#include <cstdint>

inline constexpr int kTextEntryFieldCount = 4;
inline constexpr int kTextEntryDefinitionSize = 13;
inline constexpr int kTextEntryRowCount = 8;
inline constexpr int kTextEntryRowSize = 5;
inline constexpr int kTextEntryTextSize = 4096;
// The most bytes a text may hold: a capacity above counts as this, so that
// the NUL always fits.
inline constexpr int32_t kTextEntryCapacityMax = kTextEntryTextSize - 2;

// The definition's words.
enum : int {
  kEntryChr,          // the Chr whose source surface shows the field; 0 or less: not drawn
  kEntryCapacity,     // bytes
  kEntryLineWidth,    // half-width columns
  kEntryFont,
  kEntryColumnWidth,  // pixels of one column (the drawing area is this x the line width)
  kEntryDrawHeight,   // the drawing area's height for one piece of text
  kEntryAdvance,      // the full-width pitch
  kEntryLineHeight,
  kEntryShadowAFirst, kEntryShadowALast,
  kEntryShadowBFirst, kEntryShadowBLast,
  kEntryStored,
};
// A row: text colour, background (-1 none), shadow colours of styles A and B
// (a negative colour: that style is not used), a fifth word not read. Row 7
// styles the text, rows 0 to 4 the composition's segments 0 to 4.
enum : int { kRowColour, kRowBackground, kRowShadowA, kRowShadowB, kRowUnused };
inline constexpr int kTextRow = 7;

struct EntryCaret {
  int32_t column, line, atEnd;
};

struct TextEntryField {
  int32_t definition[kTextEntryDefinitionSize];
  int32_t rows[kTextEntryRowCount][kTextEntryRowSize];
  uint8_t text[kTextEntryTextSize];
  EntryCaret caret;         // where the next character goes
  EntryCaret displayCaret;  // where the caret shows (in a composition: its cursor)
};

// RunTextEntry's mode bits and results.
inline constexpr uint32_t kEntryModeTab = 1u << 0, kEntryModeEnter = 1u << 4, kEntryModeEsc = 1u << 28;
inline constexpr uint32_t kEntryModeNoKeys = 1u << 31;
inline constexpr int32_t kEntryResultTab = 1, kEntryResultEnter = 16, kEntryResultEsc = 0x10000000;

// Fields of the shell's state record (shell/shell_state.h).
extern TextEntryField (&TextEntryFields)[kTextEntryFieldCount];
extern int32_t& ActiveTextEntryField;

// The class of each byte value: 0 not allowed, 1 double-byte lead, 2 "%" and
// "\", 3 punctuation, 4 space and "_", 5 half-width katakana, 6 letters,
// 7 digits.
extern const uint8_t CharacterClassTable[256];

// The character at byte position pos (bytes and columns; both 0 at the end):
// returns pos + bytes. A lead byte or high surrogate without its second half
// is one invalid unit, so the NUL after it still ends the text.
int32_t NextEntryChar(int32_t* bytes, int32_t* width, const uint8_t* text, int32_t pos);
// The character before pos: returns pos - bytes (both 0 at position 0).
int32_t PrevEntryChar(int32_t* bytes, int32_t* width, const uint8_t* text, int32_t pos);
// Where byte position pos lies once the text is laid out: a character
// starts a new line when it would pass the line width, while its position is
// below the capacity.
void CountWrappedLines(int32_t* column, int32_t* line, int32_t* atEnd, int32_t capacity, int32_t lineWidth,
                       const uint8_t* text, int32_t pos);
// The byte position of (column, line): the first character on a later line,
// or on that line at or after the column, or the end.
void LocateWrappedPosition(int32_t* pos, int32_t* atEnd, int32_t capacity, int32_t lineWidth, const uint8_t* text,
                           int32_t column, int32_t line);
// Copies in without the characters the class table does not allow; returns
// the length in bytes (out holds at least in's length and a NUL).
int32_t FilterEntryText(uint8_t* out, const uint8_t* in);
// Copies in with a "\" before every "#" and "\" (tested at a character's
// first byte or unit only), at most cap bytes with the NUL, cut on a
// character; returns the length in bytes.
int32_t EscapeEntryText(uint8_t* out, int32_t cap, const uint8_t* in);
// The byte length of a text (up to its NUL).
int32_t EntryTextLength(const uint8_t* text);

// One editor step for the active field; xReg and yReg (negative: none)
// receive the display caret in pixels. Returns the result code (0 when no
// key ended the entry).
int32_t RunTextEntry(uint32_t mode, int32_t xReg, int32_t yReg);

// The text-entry command's 128, 129 and 145: a field's definition (13
// words), one of its rows (5 words), the active field. A field outside 0 to 3
// or a row outside 0 to 7 is refused with a DebugLog line.
void DefineTextEntryField(int32_t field, const int32_t* definition);
void DefineTextEntryRow(int32_t field, int32_t row, const int32_t* values);
bool ActivateTextEntryField(int32_t field);
// Sets a field's text from Shift-JIS (at most 1023 bytes), the caret at its
// end; the text-entry command's 144.
void SetTextEntryText(int32_t field, const char* sjis);
// The Shift-JIS text of the active field, or of composition segment 0 to 4
// (which = 1 to 5), cut to cap - 1 bytes (at most 1023) on a character.
void GetTextEntryString(int32_t which, char* out, size_t cap);
// Clears a field's definition and rows (-1: all four).
void ClearTextEntryField(int32_t field);
