// The state of the page, history and save layer: one record, one reset.
// Adding a global of this layer is adding a field here.
#pragma once
#include <cstdint>

#include "progress/file_catalogue.h"
#include "progress/global_save.h"
#include "progress/page_history.h"
#include "progress/page_state.h"
#include "progress/page_table.h"
#include "progress/save_names.h"
#include "progress/skip.h"
#include "progress/slot_saves.h"
#include "progress/state_image.h"
#include "progress/surf_build_log.h"

struct ProgressStateRecord {
  // Everything that persists across plays, mirrored to the global save file.
  GlobalSaveDataRecord GlobalSaveData = {};
  // 0 until the scripts run ISaveGbl or ILoadGbl; never cleared after.
  int32_t GlobalWriteEnabled = 0;
  // The names of the save files (IFNameSet changes them; never saved).
  SaveNameSetRecord SaveNameSet[kSaveNameSetCount] = {
      {"", "QX7D_gbl", "dat", {'Q', 'X', '7', 'D', 'G', '1', '0', '0'}},
      {"Save", "QX7D_s", "dat", {'Q', 'X', '7', 'D', 'S', '1', '0', '0'}},
      {"", "", "", {0, 0, 0, 0, 0, 0, 0, 0}},
  };

  FileCatalogueEntry FileCatalogue[kFileCatalogueSize] = {};

  // id + 1 per place, 0 = free.
  int32_t SavedSurfaceList[kSavedListSize] = {};
  int32_t KeptSurfaceList[kSavedListSize] = {};
  int32_t SavedChrList[kSavedListSize] = {};
  int32_t KeptChrList[kSavedListSize] = {};
  SurfBuildLogRecord SurfBuildLog = {};

  PageTableRecord PageTable = {};

  // The system mode word and the page layer's frame break (progress/skip.h).
  int32_t SkipFlags = kSkipFlagsInitial;
  int32_t SkipWord = 0;
  int32_t BreakFlag = 0;
  int32_t PageBreakInterval = 0;

  // Page words that IPageReset puts back (the page start sets them too).
  int32_t CurrentPageRead = 0;
  int32_t PreviousPageRead = 0;
  int32_t NamePlateFlags = 0;
  int32_t PageVoiceSet = 0;
  // The current page and its replay as the message layer reads and writes
  // them (progress/page_state.h).
  int32_t PageWord = kPageWordNone;
  int32_t PageVoice[kPageVoiceWords] = {};
  int32_t ReplayWindowId = 0;
  int32_t ReplayPageKind = 0;
  int32_t WindowRects[kReplaySlotCount][2][4] = {};
  int32_t ReplayVoices[kReplaySlotCount][kPageVoiceWords] = {};
  // The IGblPageMode word: IPageStart ORs it into the flags of every page it starts.
  int32_t PageModeWord = 0;

  // The page start: where the page's IPageStart stands in its script's
  // code, and the hook it may call.
  int32_t PageStartOffset = 0;
  char PageHookFile[kSaveNameSize] = {};
  char PageHookLabel[256] = {};
  PageHistoryRecord PageHistory = {};

  // The page wait: milliseconds waited in auto mode, the auto waits of
  // unread and read pages, and the count down to the next frame break while
  // skipping.
  int32_t AutoTimer = 0;
  int32_t AutoWaitTime[2] = {};
  int32_t SkipBreakCountdown = 0;

  // The state image of the last page start, and the ring of memory saves.
  int32_t StateImageTaken = 0;
  uint8_t StateImage[kStateImageSize] = {};
  MemorySaveRingRecord MemorySaveRing = {};
  int32_t PageHookSetting = 0;
  // The routine ILoadCall asks to be called once its load is applied (an
  // empty label: none).
  char LoadCallFile[kSaveNameSize] = {};
  char LoadCallLabel[256] = {};
};
extern ProgressStateRecord Progress;

// Back to the state of a fresh process.
void ResetProgressState();
