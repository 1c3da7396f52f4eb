// A small game run in this process: script sources in the test's program
// folder, the system script started in the main context and run a logic
// step at a time, with the page layer, the interpreter, the Chrs, the text
// and effects layers reset before and after.
#pragma once
#include <string>
#include <vector>

#include "base/input_state.h"
#include "base/little_endian.h"
#include "base/run_state.h"
#include "effects/effects_state.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "menus/menus_state.h"
#include "platform/dialogs.h"
#include "progress/page_history.h"
#include "progress/replay_words.h"
#include "progress/state_image.h"
#include "progress_fixture.h"
#include "script/flow.h"
#include "script/script_engine.h"
#include "script/script_slots.h"
#include "script/script_state.h"
#include "simulation/evt_lists.h"
#include "text/message_keys.h"
#include "text/text_state.h"

// A RIFF WAVE file of 16-bit mono samples, every byte of them `fill`.
inline Bytes MonoWave(uint32_t rate, uint32_t samples, uint8_t fill) {
  Bytes wav(44 + 2 * samples, fill);
  std::memcpy(wav.data(), "RIFF", 4);
  PutLe(wav, 4, 36 + 2 * samples);
  std::memcpy(wav.data() + 8, "WAVEfmt ", 8);
  PutLe(wav, 16, 16);
  PutLe(wav, 20, 1, 2);
  PutLe(wav, 22, 1, 2);
  PutLe(wav, 24, rate);
  PutLe(wav, 28, 2 * rate);
  PutLe(wav, 32, 2, 2);
  PutLe(wav, 34, 16, 2);
  std::memcpy(wav.data() + 36, "data", 4);
  PutLe(wav, 40, 2 * samples);
  return wav;
}

class PageGame : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    ResetAll();
    PlatformScriptMessageBoxes(true);
    PlatformTakeShownMessageBoxes();
    EngineRunning = 1;
  }
  void TearDown() override {
    EngineRunning = 0;
    PlatformTakeShownMessageBoxes();
    ResetAll();
    SaveFolderTest::TearDown();
  }
  // The texts of the message boxes shown since the last call.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const ShownMessageBox& b : PlatformTakeShownMessageBoxes()) texts.push_back(b.text);
    return texts;
  }
  static void ResetAll() {
    ResetScriptEngine();
    ResetChrTable();
    ResetTextState();
    ResetMessageKeys();
    ResetReplayWords();
    ResetEffects();
    ResetMenusState();
    ResetEventLists();
    for (uint32_t& m : LogicalButtons) m = 0;
  }
  void Script(const std::string& name, const std::string& source) {
    WriteBytes(game_ / "Script" / name, Bytes(source.begin(), source.end()));
  }
  // Starts the system script at its top; its first lines usually register
  // the game's scripts in the catalogue and build the page table.
  void Start(const std::string& system) {
    Script("_system.gks", ":start\n" + system);
    ASSERT_EQ(StartSystemScript("_system.gks"), 1);
  }
  void Step(int steps = 1) {
    for (int i = 0; i < steps; ++i) RunScriptsForFrame();
  }
  // The page ids of the history, oldest first.
  static std::vector<int32_t> HistoryPages() {
    std::vector<int32_t> pages;
    for (int i = 0; i < PageHistory.count; ++i) pages.push_back(PageHistory.entries[i] & kPageWordIdMask);
    return pages;
  }
  static int32_t ImageWord(size_t offset) { return GetLeInt(StateImage + offset); }
};
