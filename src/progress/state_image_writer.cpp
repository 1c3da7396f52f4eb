#include "progress/state_image_writer.h"

#include <cstring>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "base/sjis.h"
#include "effects/anim_channels.h"
#include "effects/saved_chip.h"
#include "effects/saved_effects.h"
#include "graphics/chr.h"
#include "graphics/chr_commands.h"
#include "graphics/compose.h"
#include "graphics/graphics_state.h"
#include "graphics/surface_commands.h"
#include "menus/menu_set.h"
#include "progress/file_catalogue.h"
#include "progress/global_save.h"
#include "progress/progress_numbers.h"
#include "progress/progress_state.h"
#include "script/chr_scripts.h"
#include "script/flow.h"
#include "script/registers.h"
#include "script/script_slots.h"
#include "shell/cursor_state.h"
#include "simulation/evt_lists.h"
#include "sound/music_record.h"
#include "text/message_state.h"

uint8_t (&StateImage)[kStateImageSize] = Progress.StateImage;
int32_t& StateImageTaken = Progress.StateImageTaken;

namespace {

using namespace image;

// The blocks abut and end at the image's size.
static_assert(kBuildCounts == kMusicState + sizeof(MusicStateRecord));
static_assert(kBuildKeys == kBuildCounts + 4 * kSavedListSize);
static_assert(kBuildSteps == kBuildKeys + 4 * kSavedListSize * kSurfBuildStepMax);
static_assert(kSavedChrs == kBuildCounts + sizeof(SurfBuildLogRecord));
static_assert(kSavedChrSlot == kChrRecordSize && kSavedChrSize == kChrRecordSize + 80);
static_assert(kChip == kSavedChrs + kSavedListSize * kSavedChrSize);
static_assert(kHistoryEntries == kChip + image::kChipSize);
static_assert(kHistoryChoices == kHistoryEntries + 4 * kPageHistorySize);
static_assert(kHistoryCount == kHistoryChoices + kPageHistorySize);
static_assert(kPageStartOffset == kHistoryCount + 4);
static_assert(kPageKind == kPageStartOffset + 4 && kPageWord == kPageKind + 4);
static_assert(kMessageWindows == kPageWord + 4);
static_assert(kHideState == kMessageWindows + kMessageWindowStateSize);
static_assert(kNamePlates == kHideState + kHideStateSize);
static_assert(kMenuSet == kNamePlates + kNamePlateStateSize);
static_assert(kCursorName == kMenuSet + kMenuSetStateSize);
static_assert(kCursorMode == kCursorName + kCursorNameBytes && kCursorForceOn == kCursorMode + 4);
static_assert(kReserved == kCursorForceOn + 4 && kOverlayOff == kReserved + 16);
static_assert(kSkipWord == kOverlayOff + 4 && kCallStacks == kSkipWord + 4);
static_assert(kCallDepths == kCallStacks + kCallStackBytes);
static_assert(kRegisters == kCallStacks + kCallStackStateSize);
static_assert(kAutoDB == kRegisters + 4 * kSavedRegisterCount);
static_assert(kEventLists == kAutoDB + kAutoDBStateSize);
static_assert(kThumbnailSource == kEventLists + kEvtListStateSize);
static_assert(kThumbnail == kThumbnailSource + 4);
static_assert(kThumbnailB == kThumbnail + kThumbnailSize);
static_assert(kStateImageSize == kThumbnailB + kThumbnailSize);
static_assert(kStateImageSize % 4 == 0);
static_assert(kThumbnailSize == kThumbnailBytes && kSavedChrSize - kSavedChrSlot == kExtDrawSlotRecordBytes);
static_assert(kPart1End < kHistoryPartEnd && kHistoryPartEnd < kPart2End);

// A draw slot's record: 80 zero bytes for a Chr without a slot.
void ReadSavedDrawSlot(int32_t slot, uint8_t* out) {
  if (slot == 0)
    std::memset(out, 0, kExtDrawSlotRecordBytes);
  else
    ReadExtDrawSlotRecord(slot, out);
}

// The thumbnail of the surface into buffer A, then buffer A into out (as it
// was when the surface gives none).
void TakeThumbnailOf(int32_t surface, uint8_t* out) {
  MakeThumbnail(ThumbnailBufferA, surface, kThumbnailWidth, kThumbnailHeight, 2, 2);
  std::memcpy(out, ThumbnailBufferA, kThumbnailBytes);
}

// The thumbnail command's copy of buffer A lands in the current image.
[[maybe_unused]] const bool g_thumbnailWriterSet = [] {
  SetThumbnailImageWriter(StoreStateImageThumbnail);
  return true;
}();

// The surface the save thumbnail is read from while its composition shows
// the Chrs of redraw groups 0 and 1.
constexpr int32_t kSaveThumbnailSurface = 309;

// A saved surface's steps recorded without a key (or without a size) take
// the key of a catalogue picture of the same name, so that a load rebuilds
// them as picture loads. A colour filter's step keeps its key.
void ApplyKeyFallback(SurfBuildLogRecord& log) {
  for (int p = 0; p < kSavedListSize; ++p) {
    const int32_t surface = SavedSurfaceAt(p);
    if (surface < 0 || surface >= kScriptSurfaceCount) continue;
    const SurfNameEntry* names = GetSurfNameEntry(surface);
    const int32_t count = log.count[p] < kSurfBuildStepMax ? log.count[p] : kSurfBuildStepMax;
    for (int k = 0; names && k < count; ++k) {
      const SurfBuildStep& step = log.step[p][k];
      int32_t& key = log.key[p][k];
      if (key == kBuildStepFilterKey || (key != 0 && step.w[0] != 0 && step.w[1] != 0)) continue;
      if (names->field[k][0] == '\0') continue;
      if (const int32_t found = CataloguePictureKeyFallback(names->field[k])) key = found;
    }
  }
}

// One place of the saved Chr list: the record with its code position as an
// offset (-1 when its script is not loaded), and its draw slot's record.
// Word 49 of the stored copy carries the context's list position + 1 (0
// when the Chr runs no script): the call stacks are stored by list
// position, which the image keeps nowhere else, so a restore gives each
// context its own stack.
void WriteSavedChr(int place, uint8_t* out) {
  const ChrRecord* chr = ChrAt(SavedChrAt(place));
  if (!chr || SavedChrAt(place) >= kListedChrCount) {
    std::memset(out, 0, kSavedChrSize);
    PutLeInt(out + offsetof(ChrRecord, sourceSurface), -1);
    return;
  }
  WriteChrRecordState(*chr, out);
  char name[sizeof chr->scriptName + 1] = {};
  std::memcpy(name, chr->scriptName, sizeof chr->scriptName);
  const int32_t offset = name[0] && FindLoadedScript(-1, name) ? ChrStoredCodeOffset(*chr) : -1;
  PutLeInt(out + offsetof(ChrRecord, codePosition), offset);
  const int at = FindAnimContext(SavedChrAt(place));
  PutLeInt(out + offsetof(ChrRecord, reserved49), at >= 0 ? at + 1 : 0);
  ReadSavedDrawSlot(chr->extDrawSlot, out + kSavedChrSlot);
}

// The file name of the running script, as call frames keep it.
const char* RunningScriptName() {
  const ScriptSlot* running = VmState.slotNumber ? PeekScriptSlot(VmState.slotNumber) : nullptr;
  return running ? running->fileName : VmState.scriptFileName;
}

}  // namespace

void WriteStateImagePart1(uint8_t* image) {
  const MusicStateRecord& m = MusicState;
  const int32_t music[7] = {m.key, m.format, m.channel, m.loopStart, m.loopEnd, m.volL, m.volR};
  PutLeWords(image + kMusicState, music, 7);
  SurfBuildLogRecord& log = Progress.SurfBuildLog;
  ApplyKeyFallback(log);
  PutLeWords(image + kBuildCounts, log.count, sizeof log / 4);
  for (int place = 0; place < kSavedListSize; ++place) WriteSavedChr(place, image + kSavedChrs + place * kSavedChrSize);
  WriteSavedChipRecord(image + kChip);
}

void WriteStateImageHistory(uint8_t* image) {
  const PageHistoryRecord& h = PageHistory;
  PutLeWords(image + kHistoryEntries, h.entries, kPageHistorySize);
  std::memcpy(image + kHistoryChoices, h.choices, kPageHistorySize);
  PutLeInt(image + kHistoryCount, h.count);
}

bool StateImageFrameFits() {
  if (CallStackDepth[kMainCallStack] >= kCallStackFrames) {
    DebugLog(0, kLogScript, "IPageStart: the main call stack is full (%d frames); no state image is taken\n",
             kCallStackFrames);
    return false;
  }
  const char* name = RunningScriptName();
  if (strlen(name) >= sizeof(CallFrame::fileName)) {
    DebugLog(0, kLogScript, "IPageStart: script name [%s] longer than 31 bytes; no state image is taken\n", name);
    return false;
  }
  return true;
}

void WriteStateImagePart2(uint8_t* image) {
  PutLeInt(image + kPageStartOffset, Progress.PageStartOffset);
  PutLeInt(image + kPageKind, PageKind);
  PutLeInt(image + kPageWord, Progress.PageWord);
  WriteMessageWindowState(image + kMessageWindows);
  WriteHideState(image + kHideState);
  WriteNamePlateState(image + kNamePlates);
  WriteMenuSetState(image + kMenuSet);
  std::memset(image + kCursorName, 0, kCursorNameBytes);
  CopySjisBounded(reinterpret_cast<char*>(image + kCursorName), kCursorNameBytes, CursorFileName);
  PutLeInt(image + kCursorMode, CursorMode);
  PutLeInt(image + kCursorForceOn, CursorForceOn);
  std::memset(image + kReserved, 0, 16);
  PutLeInt(image + kOverlayOff, Graphics.OverlayOffFlag);
  PutLeInt(image + kSkipWord, Progress.SkipWord);

  // The main stack holds one frame more than the live one: the page's own
  // start, where a load resumes.
  WriteCallStackState(image + kCallStacks);
  const uint32_t depth = CallStackDepth[kMainCallStack];
  if (depth < kCallStackFrames) {
    uint8_t* frame = image + kCallStacks + (kMainCallStack * kCallStackFrames + depth) * sizeof(CallFrame);
    std::memset(frame, 0, sizeof(CallFrame::fileName));
    CopySjisBounded(reinterpret_cast<char*>(frame), sizeof(CallFrame::fileName), RunningScriptName());
    PutLeInt(frame + sizeof(CallFrame::fileName), Progress.PageStartOffset);
    PutLe32(image + kCallDepths + 4 * kMainCallStack, depth + 1);
  }

  PutLeWords(image + kRegisters, RegisterFile, kSavedRegisterCount);
  WriteAutoDBState(image + kAutoDB);
  WriteEventListState(image + kEventLists);
  PutLeInt(image + kThumbnailSource, ThumbnailSource);
  TakeThumbnailOf(ThumbnailSource, image + kThumbnail);
  StateImageTaken = 1;
}

int CaptureSaveThumbnail() {
  if (!StateImageTaken) return 0;
  if (GetRegister(kSaveThumbnailRegister) == 0) return 1;
  // With register 1502 at 0 the Chrs of redraw groups 0 and 1 are shown for
  // the picture; afterwards each gets back the shown flag it had, and the
  // overlays their setting.
  const bool showGroups = GetRegister(kThumbnailGroupsRegister) == 0;
  uint8_t shownBefore[kSpriteChrCount];
  const int32_t overlayOff = Graphics.OverlayOffFlag;
  if (showGroups) {
    for (int32_t id = 0; id < kSpriteChrCount; ++id) {
      const ChrRecord* c = ChrAt(id);
      shownBefore[id] = c ? static_cast<uint8_t>(c->shown != 0) : 0;
    }
    ShowChrGroup(1, 0x3, 1, 0);
    ThumbnailSource = kSaveThumbnailSurface;
    Graphics.OverlayOffFlag = 0;
  }
  ComposeFrame(0);
  TakeThumbnailOf(kSaveThumbnailSurface, StateImage + kThumbnail);
  if (showGroups) {
    for (int32_t id = 0; id < kSpriteChrCount; ++id) {
      ChrRecord* c = ChrAt(id);
      if (c && (c->redrawGroups & 0x3) && (c->shown != 0) != (shownBefore[id] != 0)) {
        c->shown = shownBefore[id];
        c->changed = 1;
      }
    }
    ThumbnailSource = kWorkPage0;
    Graphics.OverlayOffFlag = overlayOff;
  }
  // Nothing of this pass was presented: the next frame draws everything.
  Graphics.RedrawAllFlag = 1;
  return 1;
}

void StoreStateImageThumbnail(const uint8_t* thumbnail) {
  if (thumbnail) std::memcpy(StateImage + kThumbnail, thumbnail, kThumbnailSize);
}
