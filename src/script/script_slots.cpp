// Script slots: the fixed slots, the most-recently-used cache, the image
// loader (with its whole-image check), the source path, and labels.
#include "script/script_slots.h"

#include <cstring>

#include "base/debug_log.h"
#include "base/reset.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "platform/fonts.h"
#include "resources/data_file.h"
#include "resources/paths.h"
#include "script/chr_scripts.h"
#include "script/script_engine.h"
#include "script/script_state.h"
#include "shell/message_box.h"
#include "text/font_lifecycle.h"

// A reference into the state record, so the increments in ClearLookupCaches and the restore in
// ResetScriptSlots work on the same counter.
uint32_t& ScriptSlotGeneration = ScriptEngine.slots.ScriptSlotGeneration;

namespace {

// This module's part of the interpreter's state.
ScriptSlotTables& Slots = ScriptEngine.slots;

uint8_t LowerAscii(uint8_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c; }

// The record of a slot number (free or not); null for an invalid number.
ScriptSlot* SlotRecord(int number) {
  // Positive numbers are fixed slots and negative ones cache slots, so -3 gives cache[3]. Number 0
  // means "no slot", and entry 0 of both arrays is never handed out.
  if (number >= 1 && number <= kFixedScriptSlots) return &Slots.fixed[number];
  if (number <= -1 && number >= -kCacheScriptSlots) return &Slots.cache[-number];
  return nullptr;
}

// Cached lookups hold results for the slot's former code, so this must run whenever the contents
// are dropped or replaced. The generation rises even when the slot was already free.
void ClearLookupCaches(ScriptSlot* slot) {
  ++ScriptSlotGeneration;
  for (LabelCacheEntry& e : slot->labelCache) e = LabelCacheEntry{};
  slot->lastLabel = LabelCacheEntry{};
}

void ClearSlot(ScriptSlot* slot) {
  // The hash goes first because its names point into poolData, which is emptied below.
  FreeNameHash(&slot->labelHash);
  // An empty baseName is the mark of a free slot; every search in this module tests it.
  slot->baseName[0] = 0;
  slot->fileName[0] = 0;
  slot->key[0] = 0;
  slot->poolData.clear();
  // clear() alone keeps the capacity; the shrink asks for the memory back, as for the other
  // vectors here.
  slot->poolData.shrink_to_fit();
  slot->labelData.clear();
  slot->labelData.shrink_to_fit();
  slot->markerData.clear();
  slot->markerData.shrink_to_fit();
  slot->codeData.clear();
  slot->codeData.shrink_to_fit();
  // These pointers look into the vectors emptied above and would dangle if they were kept.
  slot->code = nullptr;
  slot->codeWordCount = 0;
  slot->pool = nullptr;
  slot->poolSize = 0;
  slot->labels = nullptr;
  slot->labelCount = 0;
  slot->markers = nullptr;
  slot->markerCount = 0;
  ClearLookupCaches(slot);
  slot->markerTargets.clear();
  slot->markerTargets.shrink_to_fit();
  slot->dispatch.clear();
  slot->dispatch.shrink_to_fit();
  slot->statements.clear();
  slot->statements.shrink_to_fit();
}

// Last path component, cut at its first "." (Shift-JIS aware).
void BaseNameOf(const char* name, char* out, size_t cap) {
  // "sys\Main.v2.txt" gives "Main". A name such as ".txt" gives "", which ClaimScriptSlot refuses.
  const char* part = SkipDirectoryPart(name);
  size_t n = 0;
  while (part[n] != 0 && part[n] != '.') {
    if (IsSjisLead(static_cast<uint8_t>(part[n])) && part[n + 1] != 0) {
      n += 2;
    } else {
      ++n;
    }
  }
  CopySjisBoundedN(out, cap, part, n);
}

// Closes the gap so that the numbers in use stay together at the front and 0 marks the end, which
// FindLoadedScript relies on to stop early. A number not in the list changes nothing.
void MruRemove(int k) {
  for (int i = 0; i < kCacheScriptSlots; ++i) {
    if (Slots.cacheOrder[i] != k) continue;
    for (int j = i; j < kCacheScriptSlots - 1; ++j) Slots.cacheOrder[j] = Slots.cacheOrder[j + 1];
    Slots.cacheOrder[kCacheScriptSlots - 1] = 0;
    return;
  }
}

// With the order 2, 5, 1, 0 and k = 1, entries 2 and 5 move back one place and the result is 1, 2,
// 5, 0. While numbers are listed once, an absent k means the entry dropped at the end is a 0.
void MruFront(int k) {
  int at = kCacheScriptSlots - 1;  // absent: every entry moves back, the last drops off
  for (int i = 0; i < kCacheScriptSlots; ++i) {
    if (Slots.cacheOrder[i] == k) {
      at = i;
      break;
    }
  }
  for (int j = at; j > 0; --j) Slots.cacheOrder[j] = Slots.cacheOrder[j - 1];
  Slots.cacheOrder[0] = k;
}

bool SlotRunByAContext(int number) {
  const ChrRecord* main = GetChr(kMainContextId);
  if (main && main->scriptSlot == number) return true;
  // Both limits are needed: count says how many ids are in use, kMaxAnimContexts how many are
  // looked at at most. Ids out of range are skipped before ChrAt sees them.
  for (int i = 0; i < AnimContextList.count && i < kMaxAnimContexts; ++i) {
    const int32_t id = AnimContextList.ids[i];
    if (id < 0 || id >= kChrCount) continue;
    const ChrRecord* chr = ChrAt(id);
    if (chr && chr->scriptSlot == number) return true;
  }
  return false;
}

// Assembled byte by byte, lowest first, so neither the alignment of p nor the byte order of the
// machine matters. PutU32 is the inverse: 0x12345678 is stored as 78 56 34 12.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

bool KnownOperandType(uint16_t type) {
  switch (type) {
    case ParamInt:
    case ParamFloat:
    case ParamString:
    case ParamRegister:
    case ParamRegisterFloat:
    case ParamRegisterString:
    case ParamLocal:
    case ParamLocalFloat:
    case ParamLocalString:
      return true;
    default:
      return false;  // the compiler's placeholder never belongs in code
  }
}

// Returns false so that a check can log its reason and leave in a single statement.
bool ImageFault(const char* what) {
  DebugLog(0, kLogScript, "Script image refused: %s.\n", what);
  return false;
}

// The whole-image check and decode; `slot` may be null (check only).
bool DecodeImage(const uint8_t* data, size_t size, ScriptSlot* slot) {
  // Everything is decoded into local vectors and handed to the slot only at the end, so a refused
  // image leaves the slot untouched. The header holds the signature, the version word, and from
  // byte 8 four offset and size pairs: pool, labels, markers, code.
  if (!data || size < kImageHeaderSize) return ImageFault("too short");
  if (memcmp(data, "GSX1", 4) != 0) return ImageFault("not a compiled script");
  // Command words hold row numbers of CommandTable, so code built against another table would run
  // the wrong commands.
  if (ReadU32(data + 4) != CommandTableVersionWord()) return ImageFault("other command table version");
  struct Section {
    uint64_t offset, size;
  } sec[4];
  // Bytes per entry of each section; a size that is no multiple would leave a partial entry at the
  // end.
  const uint32_t unit[4] = {1, 16, 8, 8};
  for (int i = 0; i < 4; ++i) {
    sec[i].offset = ReadU32(data + 8 + 8 * i);
    sec[i].size = ReadU32(data + 12 + 8 * i);
    if (sec[i].size % unit[i] != 0) return ImageFault("section size");
    // The sum is made in 64 bits: offset 0xFFFFFFF0 with size 0x20 stays too large instead of
    // wrapping round to 0x10.
    if (sec[i].offset < kImageHeaderSize || sec[i].offset + sec[i].size > size) return ImageFault("section outside the file");
  }
  const uint64_t poolSize = sec[0].size, codeSize = sec[3].size;
  // Keeps byte positions in the code within int32_t, the type in which labels and markers store
  // them.
  if (codeSize > 0x7FFFFFF0u) return ImageFault("code too large");
  const uint8_t* pool = data + sec[0].offset;
  // Every pool offset must start a terminated string: a pool that ends
  // with its NUL makes every offset inside it one.
  if (poolSize > 0 && pool[poolSize - 1] != 0) return ImageFault("string pool not terminated");
  // -1 stands for "no string" and is the only value accepted when the pool is empty.
  auto poolOffsetOk = [&](int32_t v) { return v == -1 || (v >= 0 && static_cast<uint64_t>(v) < poolSize); };
  // Positions are word offsets inside the code; the end of the code is a
  // position too (a label or block end on the last line).
  auto positionOk = [&](int32_t v) {
    // For 24 bytes of code in 8-byte words, 0, 8, 16 and 24 pass, while 12 and 32 are refused. -1
    // passes as "no position".
    return v == -1 || (v >= 0 && static_cast<uint64_t>(v) <= codeSize && v % static_cast<int32_t>(sizeof(CodeWord)) == 0);
  };

  const uint64_t labelCount = sec[1].size / 16, markerCount = sec[2].size / 8, wordCount = codeSize / 8;
  // The section was checked against the file size above, so a forged or damaged count cannot ask
  // for more entries than the file holds.
  std::vector<LabelEntry> labels(labelCount);
  for (uint64_t i = 0; i < labelCount; ++i) {
    const uint8_t* p = data + sec[1].offset + 16 * i;
    LabelEntry& e = labels[i];
    // The first and third words of a stored label are not read; BuildScriptImage writes them as 0.
    e.link = 0;
    e.name = static_cast<int32_t>(ReadU32(p + 4));
    e.length = 0;
    e.position = static_cast<int32_t>(ReadU32(p + 12));
    if (!poolOffsetOk(e.name)) return ImageFault("label name outside the pool");
    if (!positionOk(e.position)) return ImageFault("label position");
  }
  std::vector<BlockMarker> markers(markerCount);
  for (uint64_t i = 0; i < markerCount; ++i) {
    const uint8_t* p = data + sec[2].offset + 8 * i;
    BlockMarker& m = markers[i];
    m.depth = ReadU16(p);
    m.kind = ReadU16(p + 2);
    m.position = static_cast<int32_t>(ReadU32(p + 4));
    if (!positionOk(m.position)) return ImageFault("block marker position");
  }
  std::vector<CodeWord> code(wordCount);
  for (uint64_t i = 0; i < wordCount; ++i) {
    const uint8_t* p = data + sec[3].offset + 8 * i;
    CodeWord& w = code[i];
    w.relocFlags = p[0];
    w.operandCount = p[1];
    w.type = ReadU16(p + 2);
    w.value = static_cast<int32_t>(ReadU32(p + 4));
    // The top bit of the type separates operand words from command words.
    if (w.type & 0x8000) {
      if (!KnownOperandType(w.type)) return ImageFault("unknown operand kind");
      if ((w.relocFlags & kRelocPool) || w.type == ParamString) {
        if (!poolOffsetOk(w.value)) return ImageFault("string outside the pool");
      }
    } else {
      // Must come before the next check, which uses the type as an index into CommandTable.
      if (w.type >= kCommandRowCount) return ImageFault("command type outside the table");
      // The word's own count and the table's leftCount are limited together, since both add to the
      // operands of one command.
      if (w.operandCount + CommandTable[w.type].leftCount > kMaxOperands) return ImageFault("operand count");
    }
  }
  // Operand words belong to a command after them: code that ends in
  // operands would run off its end while collecting them.
  if (wordCount > 0 && (code.back().type & 0x8000)) return ImageFault("code ends inside an instruction");
  if (!slot) return true;
  // The pool is copied, so the caller may release the image bytes afterwards.
  slot->poolData.assign(reinterpret_cast<const char*>(pool), reinterpret_cast<const char*>(pool) + poolSize);
  slot->labelData = std::move(labels);
  slot->markerData = std::move(markers);
  slot->codeData = std::move(code);
  return true;
}

// The name with the extension of its last component replaced by ext.
void ReplaceExtension(const char* name, const char* ext, char* out, size_t cap) {
  const char* e = FindPathExtension(name);  // just after the last ".", or the terminator
  size_t stem = static_cast<size_t>(e - name);
  // "ev\a.txt" has stem 5, cut to 4, and becomes "ev\a.gkx". "a" has no dot and is kept whole,
  // while "a." loses its dot, so both give "a.gkx".
  if (*e == 0 && (stem == 0 || name[stem - 1] != '.')) {
    // no extension: keep the whole name and add one
  } else if (stem > 0) {
    --stem;  // drop the "." too
  }
  char buffer[kScriptNameSize * 2];
  // The 8 bytes kept back hold the dot, the extension and its terminator, so ext may have at most
  // 6 characters.
  size_t n = SjisCutLength(name, stem, sizeof buffer - 8);
  memcpy(buffer, name, n);
  buffer[n++] = '.';
  const size_t extLen = strlen(ext);
  memcpy(buffer + n, ext, extLen + 1);
  CopySjisBounded(out, cap, buffer);
}

// Copies the bytes and frees the loader's buffer at once, so callers have only the vector to look
// after. On failure *out is not changed.
bool LoadFileWhole(const char* path, std::vector<uint8_t>* out) {
  uint32_t size = 0;
  void* data = LoadDataFile(path, 1, 1, &size, 0, 0);
  if (!data) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->assign(bytes, bytes + size);
  FreeDataFile(data);
  return true;
}

// A data-layer name as a reader sees it: "/" between folders.
std::string ShownName(const char* name) {
  std::string out;
  for (const char* p = name; *p; ++p) {
    // The second byte of a two-byte character can have the code of a backslash, so pairs are
    // copied whole.
    if (IsSjisLead(static_cast<uint8_t>(*p)) && p[1] != 0) {
      out.append(p, 2);
      ++p;
    } else {
      out.push_back(*p == '\\' ? '/' : *p);
    }
  }
  return out;
}

// Replaces the whole former problem, including its error list; errors must therefore be added
// after this call.
void NoteLoadProblem(ScriptLoadFailure kind, const char* file) {
  ScriptLoadProblem& problem = Slots.lastLoadProblem;
  problem.kind = kind;
  problem.file = ShownName(file);
  problem.errors.clear();
}

// Fills a claimed slot from its image, or from its source. 1 or 0 (with
// the reason noted).
int FillSlot(ScriptSlot* slot, const char* name) {
  char imageName[kScriptNameSize];
  ReplaceExtension(name, "gkx", imageName, sizeof imageName);

  std::vector<uint8_t> image;
  int64_t imageTime = 0;
  char path[kScriptNameSize];
  uint32_t flags = 0;
  bool haveImage = false;
  // An image whose time cannot be read counts as absent, because it could not be compared with the
  // source.
  if (ResolveDataPath(path, sizeof path, &flags, imageName, "ScrBin", 0x1010100) && LoadFileWhole(path, &image) &&
      GetDataFileTime(&imageTime, path)) {
    haveImage = true;
  }

  char sourcePath[kScriptNameSize];
  int64_t sourceTime = 0;
  // The source is only located and dated here. Its bytes are read further down, when no image
  // could be used.
  const bool haveSource = ResolveDataPath(sourcePath, sizeof sourcePath, &flags, name, "Script", 0x1010100) &&
                          GetDataFileTime(&sourceTime, sourcePath);

  // The image stands for its source only when it is strictly newer (times
  // to 100 ns): a source saved in the same tick as its image may be an edit
  // the image does not hold.
  if (haveImage && !(haveSource && imageTime <= sourceTime)) {
    // A refused image is not final while a source exists: after a change of the command table, for
    // example, the script is compiled again below.
    if (DecodeScriptImage(image.data(), image.size(), slot)) return 1;
    DebugLog(0, kLogScript, "Script image [%s] not used.\n", path);
    if (!haveSource) {
      NoteLoadProblem(ScriptLoadFailure::BadImage, path);
      return 0;
    }
  }
  if (!haveSource) {
    // Nothing was resolved, so the requested name is noted instead of a path.
    NoteLoadProblem(ScriptLoadFailure::NotFound, name);
    return 0;
  }

  std::vector<uint8_t> source;
  if (!LoadFileWhole(sourcePath, &source)) {
    DebugLog(0, kLogScript, "Data Load Error:[%s]\n", sourcePath);
    NoteLoadProblem(ScriptLoadFailure::Unreadable, sourcePath);
    return 0;
  }
  const int compiled = CompileScript(0, reinterpret_cast<const char*>(source.data()), source.size());
  std::vector<uint8_t> built;
  if (compiled) {
    // The output belongs to the compiler, so the image, or the formatted errors, must be taken
    // before ResetScriptCompiler.
    built = BuildScriptImage(CompilerResult());
  } else {
    // Comes before the loop, which formats with the file name set here and appends to the list
    // emptied here.
    NoteLoadProblem(ScriptLoadFailure::CompileFailed, sourcePath);
    for (const CompileError& e : CompilerResult().errors)
      Slots.lastLoadProblem.errors.push_back(FormatCompileError(Slots.lastLoadProblem.file, e));
  }
  ResetScriptCompiler();
  if (!compiled) {
    DebugLog(0, kLogScript, "Script Compile Error:[%s] not loaded.\n", sourcePath);
    return 0;
  }

  char outPath[kScriptNameSize + 8];
  // "ScrBin\" has 7 characters and a terminator; the image name is then written from index 7, over
  // that terminator.
  memcpy(outPath, "ScrBin\\", 8);
  CopySjisBounded(outPath + 7, sizeof outPath - 7, imageName);
  // A failed write costs only time: without a newer image on disk, a later load compiles the
  // source again.
  if (!CreateDirectoryChain(outPath) || !WriteDataFile(outPath, built.data(), static_cast<uint32_t>(built.size()))) {
    DebugLog(0, kLogScript, "Script image [%s] not written.\n", outPath);  // the script still runs
  }
  // A fresh image goes through the same decoder as one from disk, so both routes fill the slot
  // alike.
  if (DecodeScriptImage(built.data(), built.size(), slot)) return 1;
  NoteLoadProblem(ScriptLoadFailure::BadImage, sourcePath);
  return 0;
}

}  // namespace

// Returns null for slot 0 and for a free slot without a word; only a number outside both ranges is
// logged. PeepScriptSlot logs nothing.
ScriptSlot* GetScriptSlot(int slotNumber) {
  if (slotNumber == 0) return nullptr;
  ScriptSlot* slot = SlotRecord(slotNumber);
  if (!slot) {
    DebugLog(0, kLogScript, "Script slot %d does not exist.\n", slotNumber);
    return nullptr;
  }
  return slot->baseName[0] ? slot : nullptr;
}

ScriptSlot* PeekScriptSlot(int slotNumber) {
  ScriptSlot* slot = SlotRecord(slotNumber);
  return slot && slot->baseName[0] ? slot : nullptr;
}

// Changes the name in place. Going byte by byte cannot damage a two-byte character, because ":"
// and "/" lie below the range of Shift-JIS second bytes.
void NormalizeScriptPath(char* name) {
  if (!name) return;
  for (char* p = name; *p; ++p) {
    if (*p == ':' || *p == '/') *p = '\\';
  }
}

// The result points into path. Only a backslash separates folders here, so other separators must
// have been through NormalizeScriptPath. A path ending in a backslash gives "".
const char* SkipDirectoryPart(const char* path) {
  if (!path) return path;
  const char* part = path;
  for (const char* p = path; *p;) {
    // In the character 95 5C the second byte equals a backslash; stepping over pairs keeps it from
    // splitting the name.
    if (IsSjisLead(static_cast<uint8_t>(*p)) && p[1] != 0) {
      p += 2;
      continue;
    }
    if (*p == '\\') part = p + 1;
    ++p;
  }
  return part;
}

// Builds the form in which names are compared: "Sys/Main.TXT" becomes "sys\main". Folders stay in
// the key, and names that differ only in letter case, separators or last extension share one slot.
void ScriptKey(const char* name, char* out, size_t cap) {
  if (cap == 0) return;
  out[0] = 0;
  if (!name) return;
  size_t n = 0, lastComponent = 0, lastDot = static_cast<size_t>(-1);
  for (const char* p = name; *p && n + 1 < cap;) {
    const auto b = static_cast<uint8_t>(*p);
    if (IsSjisLead(b) && p[1] != 0) {
      // A pair that does not fit together with the terminator is left out whole.
      if (n + 2 >= cap) break;
      out[n++] = p[0];
      out[n++] = p[1];
      p += 2;
      continue;
    }
    char c = static_cast<char>(LowerAscii(b));
    if (c == '/' || c == ':') c = '\\';
    if (c == '\\') {
      lastComponent = n + 1;
      // Forgets dots in folder names: "v1.2/main" keeps its full key "v1.2\main".
      lastDot = static_cast<size_t>(-1);
    } else if (c == '.') {
      lastDot = n;
    }
    out[n++] = c;
    ++p;
  }
  // Cuts at the last dot, whereas BaseNameOf cuts at the first: "a.b.txt" has the key "a.b" but
  // the base name "a".
  if (lastDot != static_cast<size_t>(-1) && lastDot >= lastComponent) n = lastDot;
  out[n] = 0;
}

// A fixed slot as hint restricts the search to that slot. Any other hint searches the cache, most
// recent first, and then the fixed slots. The cache order is not changed, and 0 means not loaded.
int FindLoadedScript(int slotHint, const char* name) {
  if (!name) return 0;
  char key[kScriptNameSize];
  ScriptKey(name, key, sizeof key);
  if (slotHint >= 1 && slotHint <= kFixedScriptSlots) {
    const ScriptSlot& s = Slots.fixed[slotHint];
    return s.baseName[0] && strcmp(s.key, key) == 0 ? slotHint : 0;
  }
  for (int i = 0; i < kCacheScriptSlots && Slots.cacheOrder[i] != 0; ++i) {
    const ScriptSlot& s = Slots.cache[Slots.cacheOrder[i]];
    if (s.baseName[0] && strcmp(s.key, key) == 0) return -Slots.cacheOrder[i];
  }
  for (int k = 1; k <= kFixedScriptSlots; ++k) {
    const ScriptSlot& s = Slots.fixed[k];
    if (s.baseName[0] && strcmp(s.key, key) == 0) return k;
  }
  return 0;
}

// Gives a slot its names and its place in the cache order but loads no code; FillSlot does that.
// Number 0 takes the first free cache slot and fails when there is none.
int ClaimScriptSlot(int slotNumber, const char* name) {
  if (!name) return 0;
  int number = slotNumber;
  if (number == 0) {
    for (int k = 1; k <= kCacheScriptSlots; ++k) {
      if (!Slots.cache[k].baseName[0]) {
        number = -k;
        break;
      }
    }
    if (number == 0) return 0;
  }
  ScriptSlot* slot = SlotRecord(number);
  if (!slot) return 0;
  char key[kScriptNameSize];
  ScriptKey(name, key, sizeof key);
  // Claiming again under the same key leaves the names alone and only refreshes the cache order,
  // which is what LoadScript needs for a hit.
  if (!slot->baseName[0] || strcmp(slot->key, key) != 0) {
    char base[kScriptNameSize];
    BaseNameOf(name, base, sizeof base);
    if (!base[0]) return 0;  // an empty base name would mark the slot free
    // Copies all kScriptNameSize bytes, so baseName, and key below, must be at least that long.
    memcpy(slot->baseName, base, sizeof base);
    CopySjisBounded(slot->fileName, sizeof slot->fileName, name);
    memcpy(slot->key, key, sizeof key);
  }
  // Fixed slots are never evicted by age and so have no entry in the order.
  if (number < 0) MruFront(-number);
  return number;
}

// 0 means either that a cache slot is free or that each one is being run. ClaimScriptSlot tells
// the two apart: given 0, it finds the free slot or fails.
int PickScriptSlotVictim(int /*slotHint*/, const char* /*name*/) {
  for (int k = 1; k <= kCacheScriptSlots; ++k) {
    if (!Slots.cache[k].baseName[0]) return 0;
  }
  int last = kCacheScriptSlots - 1;
  while (last >= 0 && Slots.cacheOrder[last] == 0) --last;
  // Goes from the least recently used entry forward. With the order 3, 1, 2 and slot -2 running,
  // the victim is -1.
  for (int i = last; i >= 0; --i) {
    if (!SlotRunByAContext(-Slots.cacheOrder[i])) return -Slots.cacheOrder[i];
  }
  return 0;
}

// Does not ask whether a context still runs the slot; for evictions PickScriptSlotVictim has
// checked that. Freeing a free slot is allowed and returns its number too.
int FreeScriptSlot(int slotNumber) {
  ScriptSlot* slot = SlotRecord(slotNumber);
  if (!slot) return 0;
  ClearSlot(slot);
  if (slotNumber < 0) MruRemove(-slotNumber);
  return slotNumber;
}

// The reference shows the live record, which the next LoadScript overwrites; copy what must last
// longer.
const ScriptLoadProblem& LastScriptLoadProblem() { return Slots.lastLoadProblem; }

int LoadScript(int slotHint, const char* name) {
  if (!name || !*name) return 0;
  // Cleared before the search, so a script found in memory does not leave an older problem
  // standing.
  Slots.lastLoadProblem = ScriptLoadProblem{};
  const int fixed = (slotHint >= 1 && slotHint <= kFixedScriptSlots) ? slotHint : 0;
  // A fixed request looks only at its own slot, so a script already held elsewhere is loaded a
  // second time. Otherwise -1 searches the cache and the fixed slots.
  const int found = FindLoadedScript(fixed ? fixed : -1, name);
  if (found) {
    if (found < 0) ClaimScriptSlot(found, name);
    return found;
  }
  int s = 0;
  if (fixed) {
    FreeScriptSlot(fixed);
    s = ClaimScriptSlot(fixed, name);
  } else {
    const int victim = PickScriptSlotVictim(-1, name);
    // The victim must be emptied before the claim, which changes only names and would leave the
    // old code in place.
    if (victim != 0) FreeScriptSlot(victim);
    s = ClaimScriptSlot(victim, name);
  }
  if (s == 0) return 0;
  if (!FillSlot(SlotRecord(s), name)) {
    // Undoes the claim; otherwise the name would be found later in a slot without code.
    FreeScriptSlot(s);
    return 0;
  }
  return s;
}

CodePos FindLabel(int slotNumber, const char* label, int showErrors) {
  const ScriptSlot* slot = GetScriptSlot(slotNumber);
  if (!slot) {
    DebugLog(0, kLogScript, "FindLabel: no script in slot %d.\n", slotNumber);
    if (showErrors) ShowMessageBox(nullptr, "Label src_buf not found.\n", BuiltInAppTitle(), kBoxOk);
    return kNoCodePos;
  }
  // Without a label the script starts at its first label, or at the start of the code when it has
  // none.
  if (!label) return slot->labelCount > 0 ? CodePosFromOffset(slot->labels[0].position) : CodePosFromOffset(0);
  const NameHashEntry* e = LookupNameHash(&slot->labelHash, label);
  if (e) return CodePosFromOffset(e->value);
  char wanted[256];
  CopySjisBoundedN(wanted, sizeof wanted, label, static_cast<size_t>(MeasureIdentifier(label)));
  DebugLog(0, kLogScript, "FindLabel: label [%s] not found in [%s].\n", wanted, slot->fileName);
  if (showErrors) ShowMessageBox(nullptr, "Label label not found.\n", BuiltInAppTitle(), kBoxOk);
  return kNoCodePos;
}

CodePos FindExtLabel(int* slotOut, int slotHint, const char* fileName, const char* label, int showErrors) {
  const int s = LoadScript(slotHint, fileName);
  if (s == 0) {
    DebugLog(0, kLogScript, "FindExtLabel: script [%s] not loaded.\n", fileName ? fileName : "");
    if (showErrors) ShowMessageBox(nullptr, "ExtLabel file not found.\n", BuiltInAppTitle(), kBoxOk);
    return kNoCodePos;
  }
  const CodePos p = FindLabel(s, label, showErrors);
  // *slotOut is written only on success. When just the label is missing, the script stays loaded.
  if (p != kNoCodePos && slotOut) *slotOut = s;
  return p;
}

// The inverse of DecodeImage: section order, entry sizes and field order must change in both
// together. A pool of 10 bytes and two labels put the labels at header size + 10 and the markers
// at header size + 42.
std::vector<uint8_t> BuildScriptImage(const CompilerOutput& output) {
  std::vector<uint8_t> out;
  const uint32_t poolSize = static_cast<uint32_t>(output.pool.size());
  const uint32_t labelSize = static_cast<uint32_t>(output.labels.size() * 16);
  const uint32_t markerSize = static_cast<uint32_t>(output.markers.size() * 8);
  const uint32_t codeSize = static_cast<uint32_t>(output.code.size() * 8);
  out.reserve(kImageHeaderSize + poolSize + labelSize + markerSize + codeSize);
  for (const char* m = "GSX1"; *m; ++m) out.push_back(static_cast<uint8_t>(*m));
  PutU32(out, CommandTableVersionWord());
  uint32_t offset = kImageHeaderSize;
  for (uint32_t size : {poolSize, labelSize, markerSize, codeSize}) {
    PutU32(out, offset);
    PutU32(out, size);
    offset += size;
  }
  out.insert(out.end(), output.pool.begin(), output.pool.end());
  for (const LabelEntry& e : output.labels) {
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(e.name));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(e.position));
  }
  for (const BlockMarker& m : output.markers) {
    PutU16(out, m.depth);
    PutU16(out, m.kind);
    PutU32(out, static_cast<uint32_t>(m.position));
  }
  for (const CodeWord& w : output.code) {
    out.push_back(w.relocFlags);
    out.push_back(w.operandCount);
    PutU16(out, w.type);
    PutU32(out, static_cast<uint32_t>(w.value));
  }
  return out;
}

int DecodeScriptImage(const uint8_t* data, size_t size, ScriptSlot* slot) {
  if (!slot) return 0;
  // Decoding into a spare slot first allows a script to be replaced only by an image that passed
  // every check.
  ScriptSlot staged;
  if (!DecodeImage(data, size, &staged)) return 0;  // the slot stays as it was
  // The old names point into the old pool, so the hash must go before poolData is replaced.
  FreeNameHash(&slot->labelHash);
  slot->poolData = std::move(staged.poolData);
  slot->labelData = std::move(staged.labelData);
  slot->markerData = std::move(staged.markerData);
  slot->codeData = std::move(staged.codeData);
  // Views are taken after the moves, from the buffers the slot now owns.
  slot->pool = slot->poolData.empty() ? nullptr : slot->poolData.data();
  slot->poolSize = static_cast<uint32_t>(slot->poolData.size());
  slot->labels = slot->labelData.empty() ? nullptr : slot->labelData.data();
  slot->labelCount = static_cast<uint32_t>(slot->labelData.size());
  slot->markers = slot->markerData.empty() ? nullptr : slot->markerData.data();
  slot->markerCount = static_cast<uint32_t>(slot->markerData.size());
  // Gives an empty script a non-null code pointer; being static, the array outlives the slot. The
  // word count remains 0.
  static const CodeWord kNoWords[1] = {};
  slot->code = slot->codeData.empty() ? kNoWords : slot->codeData.data();
  slot->codeWordCount = static_cast<uint32_t>(slot->codeData.size());
  ClearLookupCaches(slot);
  MarkerTargets unknown;
  for (int32_t& t : unknown.of) t = kMarkerTargetUnknown;
  for (CodePos& p : unknown.position) p = kNoCodePos;
  // One entry per marker, all unknown, so no target of the former script survives.
  slot->markerTargets.assign(slot->markerCount, unknown);
  BuildDispatchWords(slot->code, slot->codeWordCount, slot->poolSize, &slot->dispatch, &slot->statements);
  // Label names point into the slot's own pool.
  if (InitNameHash(&slot->labelHash, static_cast<int>(slot->labelCount), 4096)) {
    for (const LabelEntry& e : slot->labelData) {
      // A label without a name (-1) is skipped. A name of 0 or more has passed the pool check, so
      // the pool is not null here.
      if (e.name >= 0) InsertNameHash(&slot->labelHash, slot->pool + e.name, e.position);
    }
  }
  return 1;
}

int ValidateScriptImage(const uint8_t* data, size_t size) { return DecodeImage(data, size, nullptr) ? 1 : 0; }

void ResetScriptSlots() {
  // Views of slots taken before must be taken again.
  const uint32_t generation = Slots.ScriptSlotGeneration;
  ResetRecord(Slots);
  // The count goes on across the reset, from 7 to 8 for example, so a number remembered earlier
  // does not match again by starting over.
  Slots.ScriptSlotGeneration = generation + 1;
}

void InitScriptEngine() {
  // The main context exists from here on but has no code position until StartSystemScript gives it
  // one.
  if (ChrRecord* main = CreateChr(kMainContextId)) main->codePosition = kNoCodePos;
  // Every font set is still disabled: this only fills the face list.
  BuildFonts();
}

int StartSystemScript(const char* name) {
  // Loading comes first, so a failure returns before the main context is changed.
  const int s = LoadScript(-1, name);
  if (s == 0) return 0;
  ChrRecord* main = GetChr(kMainContextId);
  if (!main) main = CreateChr(kMainContextId);
  if (!main) return 0;
  const ScriptSlot* slot = GetScriptSlot(s);
  main->codePosition = FindLabel(s, nullptr, 0);
  main->textCursor = 0;
  VmState.slotNumber = s;
  CopySjisBounded(main->scriptName, sizeof main->scriptName, slot->baseName);
  // From now on SlotRunByAContext sees this slot as in use, which keeps it from being chosen as a
  // victim.
  main->scriptSlot = s;
  return 1;
}

void ShutdownScriptEngine() {
  FreeChr(kMainContextId);
  ReleaseGlyphSurface();
  DeleteAllFonts();
  PlatformShutdownFonts();
}
