// The run handlers of the page layer's script commands (the I family): the
// operands are fetched here, the work is done by the services that the lower
// layers read.
#include "progress/progress_commands.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "progress/file_catalogue.h"
#include "progress/global_save.h"
#include "progress/music_state.h"
#include "progress/page_table.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "progress/surf_build_log.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/music_record.h"
#include "text/text_draw.h"

namespace {

// The value loops of IGblValGet and IGblValSet: both indexes of step i
// checked, and the loop stops at the first that is out of range.
bool ValueStepInRange(const char* command, int64_t index, int64_t reg) {
  // The callers add the step in 64 bits, so a start near the top of int32 runs out of range here
  // instead of wrapping to a negative index.
  if (index >= 0 && index < kGlobalValueCount && reg >= 0 && reg < kRegisterCount) return true;
  DebugLog(0, kLogScript, "%s: value %lld or register %lld out of range, the rest is not copied\n", command,
           static_cast<long long>(index), static_cast<long long>(reg));
  return false;
}

// Fetches "mask, q0 ... q7" of a query; left-out values are 0.
OperandCursor* FetchQuery(OperandCursor* cursor, uint32_t* mask, int32_t* q) {
  int32_t m = 0;
  cursor = GetNumberParam(cursor, &m);
  *mask = static_cast<uint32_t>(m);
  for (int n = 0; n < kCatalogueAttributeCount; ++n) cursor = GetNumberParam(cursor, &q[n]);
  return cursor;
}

// Lets a caller stop before fetching, so that the field behind a left-out operand is not touched.
bool OperandPresent(const OperandCursor* cursor) { return cursor->nextOperand < cursor->operandCount; }

bool IdInRange(const char* command, int32_t id, int32_t count, bool allowAll) {
  // The value -1 stands for every entry and passes just where the caller allows it. Adding refuses
  // it, since -1 + 1 would be stored as 0, the mark of a free place.
  if ((id >= 0 && id < count) || (allowAll && id == -1)) return true;
  DebugLog(0, kLogScript, "%s: id %d out of range (0 to %d)\n", command, id, count - 1);
  return false;
}

// The first free place takes id + 1; a full list takes nothing.
void AddToList(int32_t* list, const char* command, OperandCursor* cursor, int32_t idCount) {
  int32_t id = -1;
  cursor = GetNumberParam(cursor, &id);
  if (ReplayGuard() || !IdInRange(command, id, idCount, false)) return;
  for (int p = 0; p < kSavedListSize; ++p) {
    // Places hold id + 1 because 0 means free: id 0 is stored as 1. The list is not searched for
    // the id first, so adding the same id twice takes two places.
    if (list[p] == 0) {
      list[p] = id + 1;
      return;
    }
  }
  DebugLog(0, kLogScript, "%s: the list is full, id %d not listed\n", command, id);
}

// Frees every place holding id + 1 (every used place for -1); calls
// onFreed with each freed place.
template <class OnFreed>
void RemoveFromList(int32_t* list, const char* command, OperandCursor* cursor, int32_t idCount, OnFreed onFreed) {
  // Starts at -2, which IdInRange refuses, and not at -1, which would free the whole list.
  int32_t id = -2;
  cursor = GetNumberParam(cursor, &id);
  if (ReplayGuard() || !IdInRange(command, id, idCount, true)) return;
  for (int p = 0; p < kSavedListSize; ++p) {
    // Id 4 frees the places that hold 5. Places already free are passed over, so onFreed runs just
    // for those that were in use. The loop goes on after a match because an id can be listed more
    // than once.
    if (list[p] == 0 || (id != -1 && list[p] != id + 1)) continue;
    list[p] = 0;
    onFreed(p);
  }
}

// For the lists where a freed place needs no further work.
void Nothing(int) {}

}  // namespace

// --- Global save data and the save names.

void RunIFNameSet(OperandCursor* cursor) {
  int32_t set = -1;
  char folder[kSaveNameSize] = "";
  char base[kSaveNameSize] = "";
  char ext[kSaveExtensionSize] = "";
  char magicText[256] = "";
  cursor = GetNumberParam(cursor, &set);
  cursor = GetStringParam(cursor, folder, sizeof folder);
  cursor = GetStringParam(cursor, base, sizeof base);
  cursor = GetStringParam(cursor, ext, sizeof ext);
  cursor = GetStringParam(cursor, magicText, sizeof magicText);
  if (ReplayGuard()) return;
  if (set < 0 || set >= kSaveNameSetCount) {
    DebugLog(0, kLogScript, "IFNameSet: set %d does not exist\n", set);
    return;
  }
  SaveNameSetRecord& names = Progress.SaveNameSet[set];
  // The copies take the full size of the local buffers, so an earlier, longer name is overwritten
  // to its end. The fields of the record must not be smaller than these buffers.
  memcpy(names.folder, folder, sizeof folder);
  memcpy(names.baseName, base, sizeof base);
  memcpy(names.extension, ext, sizeof ext);
  // The first 8 bytes as they are, a shorter text padded with zero bytes.
  memset(names.magic, 0, sizeof names.magic);
  // A text of 3 characters gives 3 bytes and 5 zeros. One of 8 or more fills the field without a
  // terminator, so the magic must not be read as a C string.
  memcpy(names.magic, magicText, strnlen(magicText, kSaveMagicSize));
}

void RunISaveGbl(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  WriteGlobalSave();
  // Set after the write, so WriteGlobalSave itself still runs under the earlier value.
  Progress.GlobalWriteEnabled = 1;
}

void RunILoadGbl(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  // The read also runs before the flag is raised; afterwards the flag is 1 whatever it was before.
  ReadGlobalSave();
  Progress.GlobalWriteEnabled = 1;
}

void RunIGblFlgGet(OperandCursor* cursor) {
  int32_t reg = -1, flag = -1;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &flag);
  if (ReplayGuard()) return;
  // The store below indexes RegisterFile directly, so the register is checked first.
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadRegister(reg);
    return;
  }
  RegisterFile[reg] = GetGlobalFlag(flag);
}

void RunIGblFlgSet(OperandCursor* cursor) {
  int32_t flag = -1, on = 1;
  cursor = GetNumberParam(cursor, &flag);
  cursor = GetNumberParam(cursor, &on);
  if (ReplayGuard()) return;
  // Any value other than 0 sets the flag, negative ones included.
  if (on != 0)
    SetGlobalFlag(flag);
  else
    ClearGlobalFlag(flag);
}

// Does the same as IGblFlgSet with 0 as its second operand.
void RunIGblFlgMsk(OperandCursor* cursor) {
  int32_t flag = -1;
  cursor = GetNumberParam(cursor, &flag);
  if (ReplayGuard()) return;
  ClearGlobalFlag(flag);
}

void RunIGblValGet(OperandCursor* cursor) {
  int32_t reg = 0, index = 0, count = 0;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &count);
  if (ReplayGuard()) return;
  // A count of 0 or less copies nothing. Steps done before a bad index stay done: with reg two
  // below kRegisterCount and a count of 5, two values arrive and the third step ends the loop.
  for (int64_t i = 0; i < count; ++i) {
    if (!ValueStepInRange("IGblValGet", index + i, reg + i)) break;
    RegisterFile[reg + i] = Progress.GlobalSaveData.GlobalValues[index + i];
  }
}

void RunIGblValSet(OperandCursor* cursor) {
  int32_t index = 0, reg = 0, count = 0;
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &count);
  if (ReplayGuard()) return;
  // One rewrite for the whole range, not one per value.
  bool changed = false;
  for (int64_t i = 0; i < count; ++i) {
    if (!ValueStepInRange("IGblValSet", index + i, reg + i)) break;
    // The |= calls StoreGlobalValue on every step; a short-circuiting || would skip the stores
    // after the first change.
    changed |= StoreGlobalValue(static_cast<int32_t>(index + i), RegisterFile[reg + i]);
  }
  // A range cut short by a bad index still has its earlier changes written.
  if (changed) WriteGlobalSave();
}

// --- Page table.

void RunIPageInit(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  // When there is no usable cache file the table comes from the catalogue, so the scripts have to
  // be registered with IFileSet before this command runs.
  BuildPageTable();
}

void RunIPageReset(OperandCursor* cursor) {
  if (ReplayGuard()) return;
  TextDraw.NamePlateOffset = TextOffset{0, 0};
  Progress.PageVoiceSet = 0;
  // The next IPageStart copies this 0 into PreviousPageRead, so the first page after a reset does
  // not trigger the stop that follows a read page.
  Progress.CurrentPageRead = 0;
  Progress.NamePlateFlags = 1;
  Progress.PreviousPageRead = 1;
  // Clears the requests and the running modes of skip and auto; the other bits of the word are
  // left as they are.
  SkipFlags &= ~(kSkipFlagRequest | kSkipFlagActive | kSkipFlagAutoRequest | kSkipFlagAutoActive);
}

// --- File catalogue.

void RunIFileSet(OperandCursor* cursor) {
  int32_t key = 0;
  // Fetched with room for more than a place holds, so that a long name is
  // seen as long and refused rather than cut into another file's name.
  char name[kCatalogueStringSize] = "";
  cursor = GetNumberParam(cursor, &key);
  cursor = GetStringParam(cursor, name, sizeof name);
  // The test works because the buffer is larger than kCatalogueNameSize: a name that is too long
  // arrives with its excess and is seen here.
  if (strlen(name) >= kCatalogueNameSize) {
    DebugLog(0, kLogScript, "IFileSet: name [%s] is longer than %zu bytes, not registered\n", name, kCatalogueNameSize - 1);
    return;
  }
  // Keys are stored as key + 1, so -1 would become 0 and the place would still count as free.
  if (key == -1) {
    DebugLog(0, kLogScript, "IFileSet: key -1 cannot be stored, [%s] not registered\n", name);
    return;
  }
  FileCatalogueEntry* place = nullptr;
  // Takes the first free place without looking for the key, so a key registered twice holds two
  // places until IFileReset frees them both.
  for (FileCatalogueEntry& e : Progress.FileCatalogue) {
    if (e.storedKey == 0) {
      place = &e;
      break;
    }
  }
  if (!place) {
    DebugLog(0, kLogScript, "IFileSet: the catalogue is full, [%s] not registered\n", name);
    return;
  }
  memset(place->name, 0, sizeof place->name);
  // The length was checked above to be below the field size, so at least one zero from the memset
  // stays as the terminator.
  memcpy(place->name, name, strlen(name));
  // The addition is unsigned so that the largest key, 2147483647, wraps to the lowest negative
  // number without signed overflow.
  place->storedKey = static_cast<int32_t>(static_cast<uint32_t>(key) + 1u);
  // A left-out operand keeps what the place already holds.
  for (int n = 0; n < kCatalogueAttributeCount && OperandPresent(cursor); ++n)
    cursor = GetNumberParam(cursor, &place->attributes[n]);
  for (int n = 0; n < kCatalogueStringCount && OperandPresent(cursor); ++n) {
    char text[kCatalogueStringSize] = "";
    cursor = GetStringParam(cursor, text, sizeof text);
    // The old string is cleared first, as the copy below brings no terminator along.
    memset(place->strings[n], 0, kCatalogueStringSize);
    memcpy(place->strings[n], text, strlen(text));
  }
}

void RunIFileNum(OperandCursor* cursor) {
  int32_t reg = -1;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  // The query follows the command's own operands, so the cursor has to be handed on from the fetch
  // before it.
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadIndex("IFileNum register", reg, kRegisterCount);
    return;
  }
  RegisterFile[reg] = CountCatalogueMatches(mask, q);
}

void RunIFileVal(OperandCursor* cursor) {
  int32_t reg = -1, index = 0;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &index);
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount) {
    LogBadIndex("IFileVal register", reg, kRegisterCount);
    return;
  }
  int place = FindCatalogueMatch(mask, q, index);
  // Without a match the registers keep their old values, so a script can't take a changed register
  // for granted.
  if (place < 0) return;
  // Near the end of the register file the copy is cut short: from three below kRegisterCount, just
  // the first three attributes are stored.
  for (int n = 0; n < kCatalogueAttributeCount && reg + n < kRegisterCount; ++n)
    RegisterFile[reg + n] = Progress.FileCatalogue[place].attributes[n];
}

void RunIFileStr(OperandCursor* cursor) {
  int32_t reg = -1, index = 0, strNo = 0;
  uint32_t mask;
  int32_t q[kCatalogueAttributeCount] = {};
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &index);
  cursor = GetNumberParam(cursor, &strNo);
  cursor = FetchQuery(cursor, &mask, q);
  if (ReplayGuard()) return;
  if (reg < 0 || reg >= kRegisterCount || strNo < 0 || strNo >= kCatalogueStringCount) {
    DebugLog(0, kLogScript, "IFileStr: register %d or string %d out of range\n", reg, strNo);
    return;
  }
  int place = FindCatalogueMatch(mask, q, index);
  if (place < 0) return;
  const char* text = Progress.FileCatalogue[place].strings[strNo];
  // The length is capped one below the field size, which leaves room for the terminator in the
  // local buffer.
  size_t length = strnlen(text, kCatalogueStringSize - 1);
  // Rounds length + 1 bytes up to whole registers: 3 characters need one, 4 need two because the
  // terminator no longer fits in the first, and an empty string still takes one.
  int64_t cells = static_cast<int64_t>((length + 4) / 4);
  if (reg + cells >= kRegisterCount) {
    DebugLog(0, kLogScript, "IFileStr: %zu bytes do not fit from register %d\n", length + 1, reg);
    return;
  }
  // Packed first byte lowest, with the terminator; the rest of the last
  // register is zero.
  uint8_t bytes[kCatalogueStringSize + 4] = {};
  memcpy(bytes, text, length);
  for (int64_t c = 0; c < cells; ++c) {
    // The text AB ends up as 0x4241 in a single register.
    const uint8_t* p = bytes + c * 4;
    RegisterFile[reg + c] =
        static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  }
}

void RunIFileReset(OperandCursor* cursor) {
  int32_t key = 0;
  cursor = GetNumberParam(cursor, &key);
  if (ReplayGuard()) return;
  // The same shift as in IFileSet. For key -1 it gives 0, which matches no used place, so the loop
  // tests for -1 on its own and then frees them all.
  int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(key) + 1u);
  for (FileCatalogueEntry& e : Progress.FileCatalogue) {
    if (e.storedKey == 0 || (key != -1 && e.storedKey != stored)) continue;
    // Attributes and strings stay: a new entry in this place starts from them.
    memset(e.name, 0, sizeof e.name);
    e.storedKey = 0;
  }
}

// --- Saved and kept lists.

void RunISurfSet(OperandCursor* cursor) {
  AddToList(Progress.SavedSurfaceList, "ISurfSet", cursor, kScriptSurfaceCount);
}

void RunISSurfSet(OperandCursor* cursor) {
  AddToList(Progress.KeptSurfaceList, "ISSurfSet", cursor, kScriptSurfaceCount);
}

void RunIChrSet(OperandCursor* cursor) { AddToList(Progress.SavedChrList, "IChrSet", cursor, kListedChrCount); }
void RunISChrSet(OperandCursor* cursor) { AddToList(Progress.KeptChrList, "ISChrSet", cursor, kListedChrCount); }

void RunISurfReset(OperandCursor* cursor) {
  // ResetSurfBuildLogEntry is handed the place in the list, not the surface id, so a surface
  // listed twice has the entries of both places reset.
  RemoveFromList(Progress.SavedSurfaceList, "ISurfReset", cursor, kScriptSurfaceCount, ResetSurfBuildLogEntry);
}
void RunISSurfReset(OperandCursor* cursor) {
  RemoveFromList(Progress.KeptSurfaceList, "ISSurfReset", cursor, kScriptSurfaceCount, Nothing);
}
void RunIChrReset(OperandCursor* cursor) {
  RemoveFromList(Progress.SavedChrList, "IChrReset", cursor, kListedChrCount, Nothing);
}
void RunISChrReset(OperandCursor* cursor) {
  RemoveFromList(Progress.KeptChrList, "ISChrReset", cursor, kListedChrCount, Nothing);
}

// --- Skip and auto modes.

void RunISkipGet(OperandCursor* cursor) {
  int32_t reg = -1;
  GetNumberParam(cursor, &reg);
  if (ReplayGuard()) return;
  SetRegister(reg, SkipFlags);
}

void RunISkipSet(OperandCursor* cursor) {
  int32_t flags = 0, mode = 0;
  cursor = GetNumberParam(cursor, &flags);
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  UpdateSkipFlags(flags, mode);
}

void RunIGblPageMode(OperandCursor* cursor) {
  int32_t flags = 0;
  GetNumberParam(cursor, &flags);
  if (ReplayGuard()) return;
  // Replaces the whole word. RunIPageStart combines it with the page's own flags, so it takes
  // effect from the next page on: 0x20000 keeps pages out of the history until the word is changed
  // again.
  PageModeWord = flags;
}

// --- Music record.

void RunIMPlay(OperandCursor* cursor) {
  int32_t channel = 0, loopStart = 0, loopEnd = 0, volL = 100, volR = 100;
  char file[kMusicNameSize] = "";
  cursor = GetNumberParam(cursor, &channel);
  cursor = GetStringParam(cursor, file, sizeof file);
  cursor = GetNumberParam(cursor, &loopStart);
  cursor = GetNumberParam(cursor, &loopEnd);
  cursor = GetNumberParam(cursor, &volL);
  cursor = GetNumberParam(cursor, &volR);
  if (ReplayGuard()) return;
  // The script names the channel first and the file second; RecordMusicState takes the file first.
  RecordMusicState(file, channel, loopStart, loopEnd, volL, volR);
}

void RunIMStop(OperandCursor* cursor) {
  // The operand is fetched and dropped: the music record is cleared whatever its value.
  cursor = GetNumberParam(cursor, nullptr);
  if (ReplayGuard()) return;
  ClearMusicState();
}
