// The input method: what the scripts ask of it (enabled, open, self-draw,
// conversion and sentence modes, a composition limit), applied once per
// frame and before every composition event; and the composition store, in
// which every composition is split into segments by its attributes so that
// the text-entry fields (shell/text_entry.h) draw it themselves.
//
// Text is Shift-JIS, or UTF-16 units of two bytes each (little-endian)
// with UnicodeMode set; lengths and the limit count bytes either way.
#pragma once
#include <cstdint>

#include "platform/window.h"
#include "shell/ime_open.h"

// What the scripts ask of the input method: 1 on, 0 off, any other value no
// change; the modes' request flags; the most bytes a composition may hold.
struct ImeRequestState {
  int32_t enableRequest, openRequest, selfDrawRequest, conversionRequest, sentenceRequest, compositionLimit;
};

inline constexpr int kImeStringSize = 4096;
inline constexpr int kCompositionSegmentCount = 7;
// Segments 0 to 4 are the composition the fields show: the converted clauses
// before the target, the target not converted, the target converted, input
// not yet converted, the converted clauses after the target. 5 holds input
// errors and characters out of order, 6 fixed converted characters.
inline constexpr int kShownSegmentCount = 5;
inline constexpr uint32_t kSegmentMaskResult = 0x80;  // a result string arrived

// Attribute values of a composition's characters.
enum : uint8_t {
  kImeAttrInput = 0,
  kImeAttrTargetConverted = 1,
  kImeAttrConverted = 2,
  kImeAttrTargetNotConverted = 3,
  kImeAttrInputError = 4,
  kImeAttrFixedConverted = 5,
};

// The change bits of a composition event.
enum : uint32_t {
  kImeChangeComposition = 0x8,
  kImeChangeAttributes = 0x10,
  kImeChangeCursor = 0x80,
  kImeChangeResult = 0x800,
};

struct ImeString {
  uint8_t bytes[kImeStringSize];
  int32_t length;  // bytes
};

// The composition as last read (its attributes, one byte per byte, or per
// unit with UnicodeMode set), the segments, the result waiting for the
// text-entry editor, and the composition cursor (bytes, or units with
// UnicodeMode set). The system gives no clauses and no reading: those
// strings stay empty.
struct CompositionStoreRecord {
  ImeString composition, compositionAttributes, compositionClauses;
  ImeString reading, readingAttributes, readingClauses;
  ImeString CompositionSegment[kCompositionSegmentCount];
  uint32_t segmentMask;  // bit s: segment s not empty; kSegmentMaskResult
  ImeString result;
  int32_t cursor;
};

// Fields of the shell's state record (shell/shell_state.h).
extern ImeRequestState& ImeRequests;
// Set by composition handling: the fields must be drawn again; the editor
// clears it after drawing.
extern int32_t& ImeRepaintRequest;
// Set by composition handling; while set the input update clears the input
// masks; the editor clears it after clearing them itself.
extern int32_t& TextEntryChanged;
extern CompositionStoreRecord& CompositionStore;

void AttachImeContext();
void ReleaseImeContext();
// The requests back to their defaults: nothing on, limit 200.
void ResetImeRequests();
// Applies the requests to the input method; once per frame and before
// every composition event.
int SyncImeState();
// The composition and commit events: 1 when they must not reach the input
// method's own handling (self-draw off).
int FilterImeMessage(const PlatformEvent& event);

// Each refuses (0) a change against its request; afterwards the state.
int EnableIme(int32_t flag);
int IsImeEnabled();
int SetImeOpen(int32_t flag);
int SetImeSelfDraw(int32_t flag);
int IsImeSelfDraw();
// -1 keeps a mode.
int SetImeConversion(int32_t conversion, int32_t sentence);
void GetImeConversion(int32_t* conversion, int32_t* sentence);

// One composition event as the store reads it: the text in the store's form
// with one attribute a byte (a unit with UnicodeMode set), the cursor, and
// the committed text.
struct ImeCompositionInput {
  const uint8_t* text;
  int32_t textLength;  // bytes
  const uint8_t* attributes;
  int32_t attributeLength;
  int32_t cursor;
  const uint8_t* result;
  int32_t resultLength;  // bytes
};
int HandleComposition(uint32_t changes, const ImeCompositionInput& in);

// The conversion mode and sentence mode the request flags give, from the
// current ones.
void ImeModesFromRequests(int32_t conversionFlags, int32_t sentenceFlags, int32_t* conversion, int32_t* sentence);
