// Chr objects: the sprite records, which are also the script contexts.
#pragma once
#include <cstddef>
#include <cstdint>

// One Chr: 248 bytes of 32-bit fields, stored byte for byte (little-endian)
// in page states and saves, and addressed by word position by animation
// targets and the copy commands; so the layout is fixed and holds no pointer.
struct ChrRecord {
  int32_t destSurface;     // word 0
  uint32_t dirtyGroups;    // 1
  uint32_t redrawGroups;   // 2
  int32_t sourceSurface;   // 3
  uint32_t drawModeBits;   // 4; bit 1: the Chr's alpha alone weighs the source
  int32_t reserved5;       // 5; copied by the copy commands only
  int32_t x;               // 6
  int32_t y;               // 7
  int32_t z;               // 8
  int32_t priority;        // 9
  float positionFactor;    // 10
  int32_t sourceX;         // 11
  int32_t sourceY;         // 12
  int32_t sourceWidth;     // 13
  int32_t sourceHeight;    // 14
  int32_t anchorX;         // 15
  int32_t anchorY;         // 16
  float scaleX;            // 17; negative mirrors
  float scaleY;            // 18
  float scaleZ;            // 19
  int32_t reserved20[3];   // 20-22
  int32_t shown;           // 23
  int32_t changed;         // 24
  int32_t extDrawMode;     // 25; 0 basic drawing, m + 1 extended mode m
  int32_t extDrawSlot;     // 26
  int32_t clipIndex;       // 27
  int32_t tone;            // 28; 255 untoned
  int32_t alpha;           // 29
  int32_t blendMode;       // 30
  uint32_t toneColour;     // 31
  uint32_t colourKey;      // 32; 0xFFFFFF = no key
  int32_t work[4];         // 33-36
  int32_t reserved37[2];   // 37-38
  char scriptName[32];     // 39-46
  int32_t scriptSlot;      // 47; 0 = none
  // 48: the context's next instruction as a code position of the
  // interpreter: byte offset + 1 in the slot's code, 0 = none. Stored copies
  // keep the plain offset (-1 = none); convert with ChrStoredCodeOffset and
  // ChrSetCodeFromStored (script/chr_scripts.h).
  uint32_t codePosition;
  int32_t reserved49;      // 49
  // 50: the typewriter's place in its MsgOut text run: byte offset + 1 in the
  // run, 0 = no run in progress (a stored offset 0 is a real position).
  uint32_t textCursor;
  int32_t windowIndex;     // 51
  int32_t waitCounter;     // 52; milliseconds
  int32_t loopAnchor;      // 53; byte offset of the active Loop's label
  int32_t loopCount;       // 54
  int32_t showDepth;       // 55
  int32_t showStack[3];    // 56-58
  int32_t reserved59;      // 59
  int32_t layer;           // 60; 0 normal, 2 overlay, 3 following overlay
  int32_t followedChr;     // 61
};

inline constexpr size_t kChrRecordSize = 248;
inline constexpr int kChrRecordWords = 62;
static_assert(sizeof(ChrRecord) == kChrRecordSize, "ChrRecord is 248 bytes");
#define CHR_WORD(field, word) static_assert(offsetof(ChrRecord, field) == (word) * 4, #field)
CHR_WORD(destSurface, 0);
CHR_WORD(dirtyGroups, 1);
CHR_WORD(redrawGroups, 2);
CHR_WORD(sourceSurface, 3);
CHR_WORD(drawModeBits, 4);
CHR_WORD(x, 6);
CHR_WORD(y, 7);
CHR_WORD(z, 8);
CHR_WORD(priority, 9);
CHR_WORD(positionFactor, 10);
CHR_WORD(sourceX, 11);
CHR_WORD(sourceHeight, 14);
CHR_WORD(anchorX, 15);
CHR_WORD(anchorY, 16);
CHR_WORD(scaleX, 17);
CHR_WORD(scaleY, 18);
CHR_WORD(scaleZ, 19);
CHR_WORD(shown, 23);
CHR_WORD(changed, 24);
CHR_WORD(extDrawMode, 25);
CHR_WORD(extDrawSlot, 26);
CHR_WORD(clipIndex, 27);
CHR_WORD(tone, 28);
CHR_WORD(alpha, 29);
CHR_WORD(blendMode, 30);
CHR_WORD(toneColour, 31);
CHR_WORD(colourKey, 32);
CHR_WORD(work, 33);
CHR_WORD(scriptName, 39);
CHR_WORD(scriptSlot, 47);
CHR_WORD(codePosition, 48);
CHR_WORD(textCursor, 50);
CHR_WORD(windowIndex, 51);
CHR_WORD(waitCounter, 52);
CHR_WORD(loopAnchor, 53);
CHR_WORD(loopCount, 54);
CHR_WORD(showDepth, 55);
CHR_WORD(showStack, 56);
CHR_WORD(layer, 60);
CHR_WORD(followedChr, 61);
#undef CHR_WORD

// The record as stored states keep it: 62 little-endian words, the script
// name's 32 bytes as they stand (248 bytes).
void WriteChrRecordState(const ChrRecord& chr, uint8_t* out);
// The stored record back into chr, word by word (no check: see below).
void ReadChrRecordState(const uint8_t* in, ChrRecord& chr);
// Whether a stored record can be taken without any field indexing past its
// table: surfaces -1 to 1003, extended mode 0 to 48 (m + 1, the BlitTable's
// extended slots), clip index 0-15, window 0-31, show depth 0-3, layer 0, 2
// or 3, followed Chr 0-1499, and a NUL inside the script name. Words whose
// stored form means something else (the code position, word 49) are the
// checks of the state that stores them. 1 or 0.
int CheckChrRecordState(const uint8_t* in);

// Word k of a record (0 to 61), for targets addressed by word position.
// Out of range reads 0 and writes nothing (with a DebugLog line).
int32_t GetChrWord(const ChrRecord& chr, int64_t word);
void SetChrWord(ChrRecord& chr, int64_t word, int32_t value);

inline constexpr int kChrCount = 1501;  // ids 0 to 1500; 1500 is the main context
inline constexpr int kSpriteChrCount = 1500;

// The Chr table is graphics data that the interpreter reads and writes too
// (a Chr is also a script context): this header is all it needs of the
// graphics layer. Records live in fixed storage: creating a Chr never
// allocates.

// Checked look-up by id: null for an id outside 0-1500 (with a DebugLog line)
// and for an id without a Chr.
ChrRecord* GetChr(int64_t id);
// The same without the log line, for walks over every id.
ChrRecord* ChrAt(int32_t id);
// The table itself (kChrCount entries, null where no Chr is), for the walks
// the composition makes over every id each frame.
ChrRecord* const* ChrTableEntries();

// A record with the creation defaults, for one of the caller's own that is
// drawn with DrawChrRecord and never enters the table.
ChrRecord NewChrRecord();

// The table's own steps of making and freeing a Chr; CreateChr and FreeChr
// (script/chr_scripts.h) wrap them with stopping the Chr's script, which is
// the interpreter's. InstallChr puts a record with the creation defaults at
// id over whatever was there; RemoveChr empties the entry. Both log an id
// outside 0-1500, and InstallChr returns null for it.
ChrRecord* InstallChr(int64_t id);
void RemoveChr(int64_t id);

// Show stack (three deep): a push on a full stack and a pop from an empty one
// are skipped, as are both on a depth outside 0 to 3.
void PushChrShown(ChrRecord& chr);
void PopChrShown(ChrRecord& chr);

// Empties the Chr table (start-up, tests).
void ResetChrTable();
