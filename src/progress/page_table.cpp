/*
 * Maps page ids to the place of their IPageStart and to their flags. BuildPageTable takes the
 * cache file when its size is exact and otherwise clears the table and scans the scripts of the
 * file catalogue, so the catalogue has to be filled before that scan. Both ways fill the same
 * record in Progress, which GetPageFlags and LocatePageCode then read. LocatePageCode checks an
 * entry against the loaded script before it gives out a position.
 */
#include "progress/page_table.h"

#include <cstring>

#include "base/debug_log.h"
#include "progress/file_catalogue.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "resources/data_file.h"
#include "resources/paths.h"
#include "script/command_table.h"
#include "script/operands.h"
#include "script/script_slots.h"

namespace {

PageTableRecord& Table() { return Progress.PageTable; }

bool PageInRange(int32_t page) { return page >= 0 && page < kPageCount; }

// Reads kPageCount words, lowest byte first, whatever the host's byte order: the bytes 01 02 00 00
// give 513.
void GetWords(const uint8_t* in, int32_t* out) {
  for (int i = 0; i < kPageCount; ++i, in += 4)
    out[i] = static_cast<int32_t>(uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 |
                                  uint32_t(in[3]) << 24);
}

// The three arrays lie back to back, 80000 bytes each: 8, 80008, 160008 and the end at 240008. A
// change of kPageCount alone stops the build here.
static_assert(kPageInfoOffsetsOffset == kPageInfoKeysOffset + 4 * kPageCount);
static_assert(kPageInfoFlagsOffset == kPageInfoOffsetsOffset + 4 * kPageCount);
static_assert(kPageInfoSize == kPageInfoFlagsOffset + 4 * kPageCount);

// The cache file, when it is there with exactly its size.
bool ReadPageInfo() {
  char path[260];
  uint32_t flags = 0;
  if (!ResolveDataPath(path, sizeof path, &flags, "PageInfo", "ScrBin", kResolveRequest)) return false;
  uint32_t size = 0;
  uint8_t* data = static_cast<uint8_t*>(LoadDataFile(path, 1, 1, &size, 0, 0, 1));
  if (!data) return false;
  bool ok = size == kPageInfoSize;
  if (ok) {
    GetWords(data + kPageInfoKeysOffset, Table().key);
    GetWords(data + kPageInfoOffsetsOffset, Table().codeOffset);
    GetWords(data + kPageInfoFlagsOffset, Table().flags);
  } else {
    DebugLog(0, kLogScript, "BuildPageTable: [%s] has %u bytes, not %u; the scripts are scanned\n", path, size,
             kPageInfoSize);
  }
  // Reached with a right or a wrong size, so the buffer is freed on both ways out.
  FreeDataFile(data);
  return ok;
}

// The IPageStart instructions of one loaded script.
void ScanScript(const ScriptSlot& script, int32_t key, int pageStartRow) {
  // Operands stand before their instruction. With two operands and the IPageStart at word 10, the
  // page is in word 8 and the flags in word 9; with one operand the page is in word 9.
  const CodeWord* code = script.code;
  const uint32_t n = script.codeWordCount;
  for (uint32_t i = 0; i < n; ++i) {
    if (code[i].type != pageStartRow) continue;
    const bool withFlags = code[i].operandCount == 2;
    const uint32_t back = withFlags ? 2 : 1;
    if (i < back) {
      DebugLog(0, kLogScript, "BuildPageTable: [%s] has an IPageStart without its operands at word %u\n", script.fileName, i);
      continue;
    }
    const uint32_t start = i - back;
    const int32_t page = code[start].value;
    if (!PageInRange(page)) {
      DebugLog(0, kLogScript, "BuildPageTable: [%s] starts page %d, outside 0 to %d; skipped\n", script.fileName, page,
               kPageCount - 1);
      continue;
    }
    // A page started twice keeps the entry scanned last.
    Table().key[page] = key;
    Table().codeOffset[page] = static_cast<int32_t>(start * sizeof(CodeWord));
    Table().flags[page] = withFlags ? code[i - 1].value : 0;
  }
}

void ScanCatalogueScripts() {
  const int pageStartRow = RowOfOpcode(OpcodeIPageStart);
  if (pageStartRow < 0) return;
  for (int place = 0; place < kFileCatalogueSize; ++place) {
    const FileCatalogueEntry& e = Progress.FileCatalogue[place];
    if (e.storedKey == 0 || !HasPathExtension(e.name, "gks")) continue;
    // The loader finds the script as a compiled image or as its source; a
    // game that ships only images has its pages found too.
    const int loadedBefore = FindLoadedScript(-1, e.name);
    // A script that was already loaded is scanned where it is and stays loaded; one loaded for the
    // scan is freed again below.
    const int slot = loadedBefore ? loadedBefore : LoadScript(-1, e.name);
    if (slot == 0) continue;
    if (const ScriptSlot* script = GetScriptSlot(slot)) ScanScript(*script, e.storedKey, pageStartRow);
    if (!loadedBefore) FreeScriptSlot(slot);
  }
}

}  // namespace

int BuildPageTable() {
  if (ReadPageInfo()) return 1;
  // Pages that the scan does not find must read as key 0, also when an earlier build had filled
  // them.
  memset(&Table(), 0, sizeof(PageTableRecord));
  ScanCatalogueScripts();
  return 1;
}

int32_t GetPageFlags(int32_t page) { return PageInRange(page) ? Table().flags[page] : 0; }

uint32_t LocatePageCode(int slotNumber, int32_t page, int32_t* flagsOut) {
  // The flags go out before the checks, so the caller has them even when no position is returned.
  if (flagsOut) *flagsOut = GetPageFlags(page);
  if (!PageInRange(page)) {
    DebugLog(0, kLogScript, "LocatePageCode: page %d outside 0 to %d\n", page, kPageCount - 1);
    return kNoCodePos;
  }
  const ScriptSlot* script = GetScriptSlot(slotNumber);
  if (!script) return kNoCodePos;
  // The table may be a stale cache: it is believed only where the script
  // itself agrees.
  const int32_t key = Table().key[page];
  const int32_t offset = Table().codeOffset[page];
  const uint32_t n = script->codeWordCount;
  // The sign of the offset is tested before the cast to unsigned; the later reads of the code rely
  // on the index being below n.
  bool found = key != 0 && key == CatalogueKeyOfFile(script->fileName, kCatalogueScriptName) && offset >= 0 &&
               offset % static_cast<int32_t>(sizeof(CodeWord)) == 0 &&
               static_cast<uint32_t>(offset) / sizeof(CodeWord) < n;
  if (found) {
    const uint32_t i = static_cast<uint32_t>(offset) / sizeof(CodeWord);
    const int row = RowOfOpcode(OpcodeIPageStart);
    const CodeWord* code = script->code;
    // The operand count tells the two forms apart: an IPageStart with two operands right behind
    // word i would mean that i holds flags, not a page.
    const bool oneOperand = i + 1 < n && code[i + 1].type == row && code[i + 1].operandCount != 2;
    const bool twoOperands = i + 2 < n && code[i + 2].type == row && code[i + 2].operandCount == 2;
    found = (oneOperand || twoOperands) && code[i].value == page;
  }
  if (!found) {
    DebugLog(0, kLogScript, "LocatePageCode: page %d is not where the page table says in [%s]\n", page, script->fileName);
    return kNoCodePos;
  }
  return CodePosFromOffset(offset);
}
