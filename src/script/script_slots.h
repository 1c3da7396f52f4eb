// Loaded scripts: the script slots, the loader of compiled images (and of
// sources, compiled on the way), labels, and the engine's script start-up.
//
// Slot numbers: 1 to 31 are fixed slots, -1 to -63 the slots of the
// most-recently-used cache; 0 means none.
//
// Code positions are CodePos values (script/vm.h): byte offset from the
// slot's code start plus one, 0 = none. Label positions and marker positions
// inside a slot stay plain byte offsets (-1 = none), as in the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/code_word.h"
#include "script/command_table.h"
#include "script/compiler.h"
#include "script/handler_services.h"
#include "script/vm.h"

inline constexpr int kFixedScriptSlots = 31;
inline constexpr int kCacheScriptSlots = 63;
inline constexpr size_t kScriptNameSize = 260;

// A label look-up remembered by the pool offset of the label's name: the
// string and the label table do not change while the slot stays loaded.
struct LabelCacheEntry {
  int32_t poolOffset = -1;  // -1: empty
  CodePos position = kNoCodePos;
};
inline constexpr int kLabelCacheSize = 64;
inline uint32_t LabelCacheIndex(uint32_t poolOffset) { return (poolOffset * 2654435761u) >> 26; }
static_assert(kLabelCacheSize == 64, "LabelCacheIndex gives 6 bits");

// The targets of a block marker for each structured command, found on first
// use (kMarkerTargetUnknown until then; -1: none).
inline constexpr int32_t kMarkerTargetUnknown = -2;
enum MarkerSearch : int {
  kMarkerElseOrEndIf,     // If2
  kMarkerEndIf,           // Else
  kMarkerCaseOrEndSwitch, // Switch, Case
  kMarkerBreak,
  kMarkerContinue,
  kMarkerSearchCount,
};
struct MarkerTargets {
  int32_t of[kMarkerSearchCount];
  CodePos position[kMarkerSearchCount];  // of the target marker, once found
};

struct ScriptSlot {
  char baseName[kScriptNameSize] = {};  // last path component cut at its first "."; empty = free
  char fileName[kScriptNameSize] = {};  // the name it was loaded by, as given
  char key[kScriptNameSize] = {};       // the normalised look-up key (see ScriptKey)

  // The sections, decoded from a validated image. The pool always ends with
  // a NUL when it is not empty; every pool offset in code, labels and
  // markers has been checked against it, and every position lies inside
  // the code on a word boundary (or at its end).
  std::vector<char> poolData;
  std::vector<LabelEntry> labelData;
  std::vector<BlockMarker> markerData;
  std::vector<CodeWord> codeData;

  // Views of the sections for the VM and the flow commands.
  // code is not null while the slot is loaded, even for empty code.
  const CodeWord* code = nullptr;
  uint32_t codeWordCount = 0;
  const char* pool = nullptr;
  uint32_t poolSize = 0;
  const LabelEntry* labels = nullptr;
  uint32_t labelCount = 0;
  const BlockMarker* markers = nullptr;
  uint32_t markerCount = 0;

  NameHash labelHash;  // label name -> byte offset

  // Successful label look-ups by name offset; cleared with the sections.
  LabelCacheEntry labelCache[kLabelCacheSize];
  // The entry found last, tried first: a loop's jump finds its target
  // without waiting for the hash.
  LabelCacheEntry lastLabel;
  // One entry per marker, sized when the image is decoded.
  std::vector<MarkerTargets> markerTargets;
  // The VM's dispatch record of every code word and of the position past
  // them, and the statements it runs whole (script/vm.h).
  std::vector<DispatchWord> dispatch;
  std::vector<StatementForm> statements;
};

// Raised whenever any slot's sections are replaced or released, so that a
// caller holding views of a slot knows to take them again.
extern uint32_t& ScriptSlotGeneration;  // a field of script/script_state.h

// The remembered position of the label named by the pool string at
// poolOffset, or kNoCodePos.
inline CodePos CachedPoolLabel(ScriptSlot* slot, uint32_t poolOffset) {
  if (slot->lastLabel.poolOffset == static_cast<int32_t>(poolOffset)) return slot->lastLabel.position;
  const LabelCacheEntry& e = slot->labelCache[LabelCacheIndex(poolOffset)];
  if (e.poolOffset != static_cast<int32_t>(poolOffset)) return kNoCodePos;
  slot->lastLabel = e;
  return e.position;
}
inline void RememberPoolLabel(ScriptSlot* slot, uint32_t poolOffset, CodePos position) {
  LabelCacheEntry& e = slot->labelCache[LabelCacheIndex(poolOffset)];
  e.poolOffset = static_cast<int32_t>(poolOffset);
  e.position = position;
}

// The slot of a number (1..31 or -1..-63), null when it is free; an invalid
// number gives null and a DebugLog line.
ScriptSlot* GetScriptSlot(int slotNumber);
// The same without the log line (callers that look again through a logging
// path when this gives null).
ScriptSlot* PeekScriptSlot(int slotNumber);

// Finds the script by name among the loaded slots, or loads it: a valid
// compiled image in "ScrBin" that is strictly newer than its source (or has
// none), else the source in "Script", compiled and written to "ScrBin\<name>.gkx". hint -1
// picks a cache slot; 1..31 loads into that fixed slot. Slot number or 0.
int LoadScript(int slotHint, const char* name);

// Why the last LoadScript that found no usable script failed (kind None
// after one that loaded). Names are the data layer's (Shift-JIS, "/" between
// folders, as shown to a reader).
enum class ScriptLoadFailure { None, NotFound, Unreadable, CompileFailed, BadImage };
struct ScriptLoadProblem {
  ScriptLoadFailure kind = ScriptLoadFailure::None;
  std::string file;                 // the source or image it concerns
  std::vector<std::string> errors;  // CompileFailed: "FILE:LINE: WHAT [TEXT]", in order
};
const ScriptLoadProblem& LastScriptLoadProblem();

// Code position of the label (measured as an identifier, any letter case),
// of the first label when label is null (the code start when the script has
// none); kNoCodePos when missing, with a message box when showErrors.
CodePos FindLabel(int slotNumber, const char* label, int showErrors);
// LoadScript, then FindLabel; *slotOut is written only on success.
CodePos FindExtLabel(int* slotOut, int slotHint, const char* fileName, const char* label, int showErrors);

int FindLoadedScript(int slotHint, const char* name);
int ClaimScriptSlot(int slotNumber, const char* name);
int PickScriptSlotVictim(int slotHint, const char* name);
int FreeScriptSlot(int slotNumber);

// The part after the last "\" (the whole path when there is none).
const char* SkipDirectoryPart(const char* path);
// The look-up key of a name, used on both sides of the cache: separators
// made "\", the extension of the last component dropped, ASCII letters
// lower-cased (trail bytes of double-byte characters untouched).
void ScriptKey(const char* name, char* out, size_t cap);

// A compiled image in memory; the loader's input and the compiler's output.
inline constexpr uint32_t kImageHeaderSize = 40;
// The image of the compiler's last output: pool at offset 40, then labels,
// markers and code, little-endian.
std::vector<uint8_t> BuildScriptImage(const CompilerOutput& output);
// Validates the whole image and decodes it into the slot's sections (the
// slot's names are left alone). 1, or 0 with a DebugLog line naming the
// fault and the slot's sections left empty.
int DecodeScriptImage(const uint8_t* data, size_t size, ScriptSlot* slot);
// The same check without keeping anything (tests, tools, fuzzing).
int ValidateScriptImage(const uint8_t* data, size_t size);

// Tests and tools: drop every slot and the cache order.
void ResetScriptSlots();
