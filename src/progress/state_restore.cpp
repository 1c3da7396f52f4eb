// Restoring a state image. The image comes from outside (a slot file, or a
// ring entry the resume file filled), so it is checked whole, and every
// script the restore loads is loaded, before the first thing is torn down:
// a refused image leaves the game as it was. The restore then follows the
// order the page start wrote the image in.
#include "progress/state_restore.h"

#include <cstddef>
#include <cstring>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "base/sjis.h"
#include "effects/anim_channels.h"
#include "effects/saved_chip.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "graphics/surface.h"
#include "graphics/surface_commands.h"
#include "menus/menu_set.h"
#include "progress/file_catalogue.h"
#include "progress/page_history.h"
#include "progress/page_state.h"
#include "progress/page_table.h"
#include "progress/pending_load.h"
#include "progress/progress_state.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "progress/surf_build_log.h"
#include "script/chr_scripts.h"
#include "script/event_word.h"
#include "script/flow.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "script/vm.h"
#include "shell/cursor_state.h"
#include "simulation/evt_lists.h"
#include "sound/music_record.h"
#include "sound/sound_commands.h"
#include "text/message_state.h"

namespace {

using namespace image;

constexpr int32_t kHistoryKindCount = 16;
// A load clears skip and auto mode: the requests and the active bits.
constexpr int32_t kModesClearedByLoad = 0x0C000C00;

int32_t Word(const uint8_t* p, size_t offset) { return GetLeInt(p + offset); }
bool Within(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }
// A stored code offset: -1 none, else a whole code word from the start.
bool CodeOffsetOk(int32_t offset, bool noneAllowed) {
  return (noneAllowed && offset == -1) || (offset >= 0 && offset % 8 == 0);
}

const uint8_t* SavedChrEntry(const uint8_t* im, int place) { return im + kSavedChrs + place * kSavedChrSize; }
// A place whose entry the restore re-creates: saved with a record (the empty
// marker has source surface -1), or in extended mode 0, which needs no source.
bool SavedChrRecorded(const uint8_t* entry) {
  return Word(entry, offsetof(ChrRecord, sourceSurface)) != -1 || Word(entry, offsetof(ChrRecord, extDrawMode)) == 1;
}
// The Chr id a place of the live SavedChrList names, or -1.
int32_t ListedChrAt(int place) {
  const int32_t id = SavedChrAt(place);
  return id >= 0 && id < kListedChrCount ? id : -1;
}
int32_t ListedSurfaceAt(int place) {
  const int32_t id = SavedSurfaceAt(place);
  return id >= 0 && id < kScriptSurfaceCount ? id : -1;
}

// Word k of step j of place p of the image's build log.
int32_t StepWord(const uint8_t* im, int p, int j, int k) {
  return Word(im, kBuildSteps + ((p * kSurfBuildStepMax + j) * 6 + k) * 4);
}
int32_t StepKey(const uint8_t* im, int p, int j) { return Word(im, kBuildKeys + (p * kSurfBuildStepMax + j) * 4); }
int32_t StepCount(const uint8_t* im, int p) { return Word(im, kBuildCounts + p * 4); }
bool HighHalf(int32_t w) { return (static_cast<uint32_t>(w) >> 16) != 0; }
int32_t LowHalf(int32_t w) { return w & 0xFFFF; }
int16_t SignedLowHalf(int32_t w) { return static_cast<int16_t>(w & 0xFFFF); }

// A step of a saved surface's log, as far as its rebuild indexes or sizes
// anything: a pair's second surface is a place of the list, and an empty
// surface has sides a surface can have.
const char* BuildStepFault(const uint8_t* im, int p, int j) {
  const int32_t key = StepKey(im, p, j);
  const int32_t w0 = StepWord(im, p, j, 0), w1 = StepWord(im, p, j, 1), w4 = StepWord(im, p, j, 4);
  if (key > 0) {
    if ((HighHalf(w0) || HighHalf(w1)) && w4 != 0 && !Within(w4, 1, kSavedListSize - 1))
      return "a surface pair's second place lies outside the list";
    return nullptr;
  }
  if (LowHalf(w0) && LowHalf(w1) && (LowHalf(w0) > kMaxSurfaceSide || LowHalf(w1) > kMaxSurfaceSide))
    return "an empty surface is larger than a surface can be";
  return nullptr;
}

// The first fault of the image's own fields and of its owners' blocks, or
// null.
const char* BlockFault(const uint8_t* im) {
  if (!Within(Word(im, kMusicState + 4), kSoundFormatNone, kSoundFormatOgg)) return "the music format is not 0 to 4";
  for (int p = 0; p < kSavedListSize; ++p) {
    const int32_t count = StepCount(im, p);
    if (!Within(count, 0, kSurfBuildStepMax)) return "a surface's build step count is not 0 to 4";
    for (int j = 0; j < (count > 0 ? count : 1); ++j)
      if (const char* fault = BuildStepFault(im, p, j)) return fault;
  }
  for (int place = 0; place < kSavedListSize; ++place) {
    const uint8_t* e = SavedChrEntry(im, place);
    if (!CheckChrRecordState(e)) return "a saved Chr's record has a field outside its table";
    if (!CodeOffsetOk(Word(e, offsetof(ChrRecord, codePosition)), true))
      return "a saved Chr's code offset is not a code word";
    if (!Within(Word(e, offsetof(ChrRecord, reserved49)), 0, kMaxAnimContexts))
      return "a saved Chr's call stack is not 0 to 50";
  }
  const int32_t count = Word(im, kHistoryCount);
  if (!Within(count, 0, kPageHistorySize)) return "the history count is not 0 to 6000";
  for (int i = 0; i < count; ++i)
    if ((Word(im, kHistoryEntries + 4 * i) & kPageWordIdMask) >= kPageCount) return "a history page id is past 19999";
  const int32_t pageWord = Word(im, kPageWord);
  if (pageWord != kPageWordNone && (pageWord & kPageWordIdMask) >= kPageCount) return "the page id is past 19999";
  if (!Within(Word(im, kPageKind), 0, kHistoryKindCount - 1)) return "the page kind is not 0 to 15";
  if (!CodeOffsetOk(Word(im, kPageStartOffset), false)) return "the page start offset is not a code word";
  if (!CheckMessageWindowState(im + kMessageWindows, kMessageWindowStateSize)) return "a message window cannot be taken";
  if (!CheckHideState(im + kHideState, kHideStateSize)) return "the hide block cannot be taken";
  if (!CheckNamePlateState(im + kNamePlates, kNamePlateStateSize)) return "the name plates cannot be taken";
  if (!CheckMenuSetState(im + kMenuSet, kMenuSetStateSize)) return "the Menu set cannot be taken";
  if (!std::memchr(im + kCursorName, 0, kCursorNameBytes)) return "the cursor name has no end";
  if (!CheckCallStackState(im + kCallStacks, kCallStackStateSize)) return "a call stack cannot be taken";
  if (GetLe32(im + kCallDepths + 4 * kMainCallStack) < 1) return "the main call stack holds no page frame";
  if (!CheckAutoDBState(im + kAutoDB, kAutoDBStateSize)) return "an animation channel cannot be taken";
  if (!CheckEventListState(im + kEventLists, kEvtListStateSize)) return "the event lists cannot be taken";
  return nullptr;
}

// The page's frame: the top of the main stack, which the page start added.
const uint8_t* PageFrame(const uint8_t* im) {
  const uint32_t depth = GetLe32(im + kCallDepths + 4 * kMainCallStack);
  return im + kCallStacks + (static_cast<size_t>(kMainCallStack) * kCallStackFrames + depth - 1) * sizeof(CallFrame);
}

// Loads a script the restore runs and tests an offset against its code:
// its slot, or 0 (logged).
int LoadRestoredScript(const char* name, int32_t offset, const char* what) {
  const int slot = name[0] ? LoadScript(-1, name) : 0;
  const ScriptSlot* s = slot ? PeekScriptSlot(slot) : nullptr;
  if (!s) {
    DebugLog(0, kLogScript, "Restore: %s [%s] cannot be loaded\n", what, name);
    return 0;
  }
  if (static_cast<uint64_t>(offset) >= static_cast<uint64_t>(s->codeWordCount) * 8) {
    DebugLog(0, kLogScript, "Restore: %s [%s] has no code at offset %d\n", what, name, offset);
    return 0;
  }
  return slot;
}

// The pre-flight: every script the restore loads loads, and its offset lies
// inside its code.
bool ScriptsLoad(const uint8_t* im) {
  const uint8_t* frame = PageFrame(im);
  char name[sizeof(CallFrame::fileName)];
  std::memcpy(name, frame, sizeof name);
  if (!LoadRestoredScript(name, Word(frame, sizeof name), "the page's script")) return false;
  for (int place = 0; place < kSavedListSize; ++place) {
    const uint8_t* e = SavedChrEntry(im, place);
    const int32_t offset = Word(e, offsetof(ChrRecord, codePosition));
    if (ListedChrAt(place) < 0 || !SavedChrRecorded(e) || offset < 0) continue;
    char chrScript[sizeof ChrRecord::scriptName];
    std::memcpy(chrScript, e + offsetof(ChrRecord, scriptName), sizeof chrScript);
    if (!LoadRestoredScript(chrScript, offset, "a saved Chr's script")) return false;
  }
  return true;
}

// --- The restore, step by step.

void RestoreMusic(const uint8_t* im) {
  int32_t w[7];
  GetLeWords(im + kMusicState, w, 7);
  const MusicStateRecord m = {w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
  MusicState = m;
  if (const char* name = GetCatalogueFileName(m.key)) PlayMusic(name, m.channel, m.loopStart, m.loopEnd, m.volL, m.volR);
  // The state is the image's whatever the play found: the next image
  // carries it on.
  MusicState = m;
}

// A saved surface whose first step loads or makes it is replaced whole by
// that step, which destroys it first: the teardown leaves it to the
// rebuild, so that its memory goes straight to the new picture.
bool ReplacedByFirstStep(const uint8_t* im, int p) {
  const int32_t key = StepKey(im, p, 0), w0 = StepWord(im, p, 0, 0), w1 = StepWord(im, p, 0, 1);
  return key > 0 ? !HighHalf(w0) && !HighHalf(w1) : LowHalf(w0) && LowHalf(w1);
}

void TearDownScene(const uint8_t* im) {
  bool replaced[kScriptSurfaceCount] = {};
  for (int p = 0; p < kSavedListSize; ++p)
    if (const int32_t s = ListedSurfaceAt(p); s >= 0 && ReplacedByFirstStep(im, p)) replaced[s] = true;
  for (int32_t id = 0; id < kScriptSurfaceCount; ++id) {
    if (IsKeptSurface(id)) continue;
    if (!replaced[id]) DXGLdestroySurf(id);
    ClearSurfNameEntry(id);
  }
  for (int32_t id = 0; id < kListedChrCount; ++id)
    if (!IsKeptChr(id)) FreeChr(id);
  FreeEveryChip();
}

// One step of a saved surface's log built again, by the command that
// recorded it (which records it again in the live log).
void RebuildStep(const uint8_t* im, int p, int j, int32_t s) {
  const int32_t key = StepKey(im, p, j);
  int32_t w[6];
  for (int k = 0; k < 6; ++k) w[k] = StepWord(im, p, j, k);
  const char* name = key > 0 ? GetCatalogueFileName(key) : nullptr;
  if (key > 0 && !HighHalf(w[0]) && !HighHalf(w[1])) {
    // A file that cannot be read leaves the surface as it was, which is the
    // old one the teardown left to this step: it goes.
    const SurfRecord* old = GetSurf(s);
    if (!DXGLloadSurf(s, name, 0, kDefaultCachePriority) && old && GetSurf(s) == old) DXGLdestroySurf(s);
    StoreSurfLoadName(s, name);
  } else if (key > 0 && w[4] == 0) {
    DXGLloadSurfAdd(s, SignedLowHalf(w[0]), SignedLowHalf(w[1]), name, 0, static_cast<int32_t>(kNoColourKey),
                    kDefaultCachePriority);
    StoreSurfComposedName(s, name);
  } else if (key > 0) {
    const int32_t second = ListedSurfaceAt(w[4]);
    const char* secondName = GetCatalogueFileName(w[5]);
    if (second < 0) return;
    DXGLloadSurfAddA(s, second, SignedLowHalf(w[0]), SignedLowHalf(w[1]), name, secondName, 0,
                     kDefaultCachePriority);
    StoreSurfComposedName(s, name);
    StoreSurfComposedName(second, secondName);
  } else if (LowHalf(w[0]) && LowHalf(w[1])) {
    // A surface made as the first step starts its log afresh, as SMake's on
    // a surface the teardown left none of.
    if (j == 0) SetSurfBuildCount(p, 0);
    if (!DXGLcreateSurf(s, LowHalf(w[0]), LowHalf(w[1]), static_cast<uint32_t>(w[2]))) DXGLdestroySurf(s);
    ClearSurfNameEntry(s);
  } else if (key == kBuildStepFilterKey) {
    SurfBuildStep step;
    std::memcpy(step.w, w, sizeof w);
    ApplyColorFilter(s, s, UnpackColorFilterStep(step));
    ClearSurfNameEntry(s);
  } else {
    ClearSurfNameEntry(s);
  }
}

void RebuildSurfaces(const uint8_t* im) {
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  GetLeWords(im + kBuildCounts, log.count, sizeof log / 4);
  // Every first step before any later one: a pair may draw onto another
  // saved surface.
  for (int p = 0; p < kSavedListSize; ++p)
    if (const int32_t s = ListedSurfaceAt(p); s >= 0) RebuildStep(im, p, 0, s);
  for (int p = 0; p < kSavedListSize; ++p) {
    const int32_t s = ListedSurfaceAt(p);
    for (int j = 1; s >= 0 && j < StepCount(im, p); ++j) RebuildStep(im, p, j, s);
  }
}

// A re-created Chr that runs a script, and the list position + 1 its
// context had when the image was taken (0: not known).
struct Reattached {
  int32_t id;
  int32_t savedStack;
};
struct ReattachedList {
  Reattached entries[kSavedListSize];
  int count = 0;
};

void RecreateChrs(const uint8_t* im, ReattachedList* reattached) {
  for (int place = 0; place < kSavedListSize; ++place) {
    const int32_t id = ListedChrAt(place);
    const uint8_t* e = SavedChrEntry(im, place);
    if (id < 0 || !SavedChrRecorded(e)) continue;
    ChrRecord* chr = CreateChr(id);
    if (!chr) continue;
    ReadChrRecordState(e, *chr);
    const int32_t offset = Word(e, offsetof(ChrRecord, codePosition));
    // Run-time words of the stored copy: the slot is this run's, word 49
    // carried the stack only in the image.
    chr->scriptSlot = 0;
    chr->codePosition = kNoCodePos;
    chr->reserved49 = 0;
    if (offset >= 0) {
      char name[sizeof chr->scriptName];
      std::memcpy(name, chr->scriptName, sizeof name);
      const int slot = LoadRestoredScript(name, offset, "a saved Chr's script");
      const int32_t running = VmState.slotNumber;
      VmState.slotNumber = slot;
      if (slot && AttachChrScript(id, name, kNoCodePos)) {
        ChrSetCodeFromStored(*chr, offset);
        LoopActive[id] = chr->loopCount > 0;
        reattached->entries[reattached->count++] = Reattached{id, Word(e, offsetof(ChrRecord, reserved49))};
      }
      VmState.slotNumber = running;
    }
    if (chr->extDrawSlot != 0) chr->extDrawSlot = RestoreExtDrawSlot(id, e + kSavedChrSlot);
    if (chr->layer == kLayerFollowing) {
      chr->shown = 0;
      chr->changed = 0;
    } else {
      chr->changed = 1;
    }
  }
}

void RestoreHistory(const uint8_t* im) {
  PageHistoryRecord& h = PageHistory;
  GetLeWords(im + kHistoryEntries, h.entries, kPageHistorySize);
  std::memcpy(h.choices, im + kHistoryChoices, kPageHistorySize);
  h.count = Word(im, kHistoryCount);
  Progress.PageStartOffset = Word(im, kPageStartOffset);
  PageKind = Word(im, kPageKind);
  Progress.PageWord = Word(im, kPageWord);
  // The newest entry is the saved page's own, which its IPageStart pushes
  // again: it goes, but only when it is there (a page outside the catalogue
  // pushed none).
  const int32_t page = Progress.PageWord;
  if (page != kPageWordNone && !(GetPageFlags(page & kPageWordIdMask) & kPageFlagNoHistory) && h.count > 0 &&
      h.entries[h.count - 1] == page)
    --h.count;
  h.readPosition = h.count;
}

// Stack `from` of the image into live stack `to`.
void TakeImageStack(const uint8_t* im, int from, int to) {
  for (int f = 0; f < kCallStackFrames; ++f) {
    const uint8_t* p = im + kCallStacks + (static_cast<size_t>(from) * kCallStackFrames + f) * sizeof(CallFrame);
    std::memcpy(CallStack[to][f].fileName, p, sizeof CallStack[to][f].fileName);
    CallStack[to][f].returnOffset = Word(p, sizeof CallStack[to][f].fileName);
  }
  CallStackDepth[to] = GetLe32(im + kCallDepths + 4 * from);
}

// The stacks are stored by list position, which the image does not keep:
// each re-created context takes the stack its word 49 names, kept contexts
// keep their own, and a context whose stack is not known (0, or named by
// two) takes the stack at its new position, as the rest do.
void RestoreCallStacks(const uint8_t* im, const ReattachedList& reattached) {
  struct Kept {
    CallFrame frames[kCallStackFrames];
    uint32_t depth;
  };
  static Kept kept[kMaxAnimContexts];
  bool isKept[kMaxAnimContexts] = {};
  const int listed = AnimContextList.count < kMaxAnimContexts ? AnimContextList.count : kMaxAnimContexts;
  for (int p = 0; p < listed; ++p) {
    bool recreated = false;
    for (int i = 0; i < reattached.count; ++i) recreated |= reattached.entries[i].id == AnimContextList.ids[p];
    if (recreated) continue;
    isKept[p] = true;
    std::memcpy(kept[p].frames, CallStack[p], sizeof kept[p].frames);
    kept[p].depth = CallStackDepth[p];
  }
  ReadCallStackState(im + kCallStacks, kCallStackStateSize);
  int named[kMaxAnimContexts + 1] = {};
  for (int i = 0; i < reattached.count; ++i) ++named[reattached.entries[i].savedStack];
  for (int i = 0; i < reattached.count; ++i) {
    const Reattached& r = reattached.entries[i];
    const int at = FindAnimContext(r.id);
    if (at >= 0 && r.savedStack > 0 && named[r.savedStack] == 1 && r.savedStack - 1 != at)
      TakeImageStack(im, r.savedStack - 1, at);
  }
  for (int p = 0; p < listed; ++p) {
    if (!isKept[p]) continue;
    std::memcpy(CallStack[p], kept[p].frames, sizeof kept[p].frames);
    CallStackDepth[p] = kept[p].depth;
  }
}

void RestoreBlocks(const uint8_t* im, const ReattachedList& reattached) {
  ReadMessageWindowState(im + kMessageWindows, kMessageWindowStateSize);
  ReadHideState(im + kHideState, kHideStateSize);
  ReadNamePlateState(im + kNamePlates, kNamePlateStateSize);
  ReadMenuSetState(im + kMenuSet, kMenuSetStateSize);
  CursorMode = Word(im, kCursorMode);
  CursorForceOn = Word(im, kCursorForceOn);
  Graphics.OverlayOffFlag = Word(im, kOverlayOff);
  Progress.SkipWord = Word(im, kSkipWord);
  RestoreCallStacks(im, reattached);
  GetLeWords(im + kRegisters, RegisterFile, kSavedRegisterCount);
  ReadAutoDBState(im + kAutoDB, kAutoDBStateSize);
  ReadEventListState(im + kEventLists, kEvtListStateSize);
  ThumbnailSource = Word(im, kThumbnailSource);
  std::memcpy(ThumbnailBufferA, im + kThumbnail, kThumbnailSize);
  std::memcpy(ThumbnailBufferB, im + kThumbnailB, kThumbnailSize);
}

// The persistent sound of registers 40 to 49, played again.
void ReplayAmbientSound() {
  if ((GetRegister(kAmbientNameRegister) & 0xFF) == 0) return;
  char name[kAmbientNameBytes + 1];
  ReadPackedString(kAmbientNameRegister, name, sizeof name);
  const int r = kAmbientChannelRegister;
  PlaySoundFile(name, GetRegister(r), GetRegister(r + 1), GetRegister(r + 2), GetRegister(r + 3), GetRegister(r + 4));
}

// Where the main context resumes: the IPageStart of the saved page, or of
// the nearest lower page of the same script that is no continuation; the
// page frame's offset (the page's own IPageStart) when the table finds
// none.
CodePos ResumePoint(int slot, int32_t frameOffset) {
  CodePos at = kNoCodePos;
  int32_t& pageWord = Progress.PageWord;
  if (pageWord != kPageWordNone) {
    int32_t id = pageWord & kPageWordIdMask, flags = 0;
    at = LocatePageCode(slot, id, &flags);
    while (at != kNoCodePos && (flags & kPageFlagContinued)) {
      if (id == 0) {
        at = kNoCodePos;
        break;
      }
      at = LocatePageCode(slot, --id, &flags);
    }
    if (at != kNoCodePos) pageWord = (pageWord & ~kPageWordIdMask) | id;
  }
  return at != kNoCodePos ? at : CodePosFromOffset(frameOffset);
}

void RestoreMainContext() {
  ChrRecord* main = ChrAt(kMainContextId);
  if (!main) main = CreateChr(kMainContextId);
  uint32_t& depth = CallStackDepth[kMainCallStack];
  const CallFrame frame = CallStack[kMainCallStack][depth - 1];
  --depth;
  const int slot = LoadRestoredScript(frame.fileName, frame.returnOffset, "the page's script");
  const ScriptSlot* s = PeekScriptSlot(slot);
  const char* name = s ? s->fileName : frame.fileName;
  main->scriptSlot = slot;
  CopySjisBounded(main->scriptName, sizeof main->scriptName, name);
  CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, name);
  main->codePosition = ResumePoint(slot, frame.returnOffset);
  // A wait cut off by the load does not shorten the page's first one.
  main->waitCounter = 0;

  // The routine ILoadCall asked for, which returns to the page start.
  char file[sizeof Progress.LoadCallFile], label[sizeof Progress.LoadCallLabel];
  std::memcpy(file, Progress.LoadCallFile, sizeof file);
  std::memcpy(label, Progress.LoadCallLabel, sizeof label);
  Progress.LoadCallFile[0] = Progress.LoadCallLabel[0] = '\0';
  if (!label[0]) return;
  if (depth >= kCallStackFrames) {
    DebugLog(0, kLogScript, "ILoadCall: the main call stack is full; [%s] [%s] is not called\n", file, label);
  } else if (CallContextTo(kMainContextId, file[0] ? file : name, label) == kNoCodePos) {
    DebugLog(0, kLogScript, "ILoadCall: [%s] [%s] is not found; the page starts without it\n", file, label);
  } else {
    CopySjisBounded(VmState.scriptFileName, sizeof VmState.scriptFileName, main->scriptName);
  }
}

// Channels resting on a looping step end it; then one pass of every channel.
void SettleAnimChannels() {
  for (AutoDBChannelRecord& c : AutoDBChannel)
    if ((c.state & kAutoDBActive) && AutoDBListLoops(c)) c.state |= kAutoDBFinished;
  UpdateAutoDBChannels(-1);
}

}  // namespace

int ValidateStateImage(const uint8_t* im) {
  if (!im) return 0;
  if (const char* fault = BlockFault(im)) {
    DebugLog(0, kLogScript, "Restore: the state image is refused: %s\n", fault);
    return 0;
  }
  if (!ScriptsLoad(im)) {
    DebugLog(0, kLogScript, "Restore: the state image is refused: a script it runs cannot be loaded\n");
    return 0;
  }
  return 1;
}

int ApplyStateImage(const uint8_t* im) {
  if (!ValidateStateImage(im)) return 0;
  // The loader may hold requests for surfaces about to be destroyed.
  DXGLpauseLoader(1);
  DropPictureLoads();
  // No context runs during the restore.
  VmState.contextId = -1;
  VmState.contextChr = nullptr;

  StopMusic(MusicChannel());
  TearDownScene(im);
  RestoreMusic(im);
  RebuildSurfaces(im);
  ReattachedList reattached;
  RecreateChrs(im, &reattached);
  // The saved emitter; its warm-up word comes from outside.
  const int32_t warmUp = SavedChipWarmUp(im + kChip);
  RestoreSavedChipRecord(im + kChip, warmUp < 0 ? 0 : warmUp > kChipWarmUpMax ? kChipWarmUpMax : warmUp);
  // A typing run cut off by the load starts again from its beginning.
  for (int32_t id = 0; id < kChrCount; ++id)
    if (ChrRecord* c = ChrAt(id)) c->textCursor = 0;
  RestoreHistory(im);
  RestoreBlocks(im, reattached);
  ReplayAmbientSound();
  RestoreMainContext();
  SkipFlags &= ~kModesClearedByLoad;
  for (int32_t id = 0; id < kSpriteChrCount; ++id)
    if (ChrRecord* c = ChrAt(id)) c->changed = 1;
  Graphics.RedrawAllFlag = 1;
  char cursor[kCursorNameBytes];
  std::memcpy(cursor, im + kCursorName, sizeof cursor);
  LoadCursorFile(cursor);
  UpdateCursorShape(1);
  SettleAnimChannels();
  DXGLpauseLoader(0);
  return 1;
}

int ReadLoadableSlotFile(int32_t slot, uint8_t* fileOut) {
  return ReadSlotSaveFile(slot, fileOut) && ValidateStateImage(fileOut + kSlotImageOffset);
}

int LoadableMemorySaveBack(int32_t stepsBack) {
  const int entry = MemorySaveEntryBack(stepsBack);
  return entry >= 0 && ValidateStateImage(MemorySaveImage(entry)) ? entry : -1;
}

int RunPendingLoad() {
  EventWord &= ~kEventLoadPending;
  const int32_t r = static_cast<int32_t>(EventWord & kEventLoadSlotMask);
  if (r & kMemorySaveSlotBit) {
    const int entry = MemorySaveEntryBack(r & kMemorySaveStepMask);
    if (entry < 0 || !ApplyStateImage(MemorySaveImage(entry))) return 0;
    // The next push overwrites the newer entries; the page that starts now
    // is not pushed again.
    MemorySaveRing.writeCount = entry + 1;
    MemorySaveRing.guard = -1;
    return 1;
  }
  // One buffer for every load, on the main thread.
  static uint8_t file[kSlotFileSize];
  if (!ReadSlotSaveFile(r, file) || !ApplyStateImage(file + kSlotImageOffset)) return 0;
  EmptyMemorySaveRing();
  return 1;
}
