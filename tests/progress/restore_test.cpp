// Loads: a slot save or a memory save puts the game back into the state of
// its page start, and the page starts again from there; the save menus'
// queries; the resume point and the call stacks of the contexts.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "effects/chip_commands.h"
#include "effects/chip_words.h"
#include "effects/chips.h"
#include "effects/saved_chip.h"
#include "effects/saved_effects.h"
#include "graphics/graphics_state.h"
#include "graphics/picture.h"
#include "graphics/picture_cache.h"
#include "graphics/surface_commands.h"
#include "progress/page_table.h"
#include "progress/progress_numbers.h"
#include "progress/slot_save_commands.h"
#include "restore_fixture.h"
#include "sound/sound_commands.h"
#include "text/message_state.h"
#include "text/message_window.h"
#include "text/text_view.h"
#include "effects/anim_channels.h"
#include "simulation/evt_lists.h"
#include "base/build_settings.h"

namespace {

using Restore = RestoreGame;
namespace im = image;

// The offsets where two images differ (the first few), for a failure's
// message.
std::string Differences(const Bytes& a, const Bytes& b) {
  std::string out;
  int shown = 0;
  for (size_t i = 0; i < a.size() && i < b.size() && shown < 12; ++i)
    if (a[i] != b[i]) out += std::to_string(i) + " ", ++shown;
  return out;
}

// The image without its thumbnail, which the page start makes afresh.
Bytes WithoutThumbnail(const uint8_t* image) {
  Bytes b(image, image + kStateImageSize);
  std::memset(b.data() + im::kThumbnail, 0, im::kThumbnailSize);
  return b;
}

TEST_F(Restore, ALoadResumesThePageWithTheImageItSaved) {
  StartScene();
  Step(3);
  ASSERT_EQ(Progress.PageWord, 3);
  const Bytes payload = SlotPayload(1);
  const uint8_t* saved = payload.data() + kSlotImageOffset;
  std::vector<Bytes> surfaces;
  for (int32_t s : {10, 11, 12, 13}) surfaces.push_back(SurfaceBytes(s));
  const std::string music = MusicRecord.name;
  std::vector<SurfNameEntry> names;
  for (int32_t s : {10, 11, 12, 13}) names.push_back(*GetSurfNameEntry(s));

  // Everything the image holds changes: the scene, the music, the registers
  // and the history.
  Operands().Int(10).Run(RunSErase);
  GetChr(20)->x = 999;
  FreeChr(21);
  GetChr(22)->codePosition = CodePosFromOffset(0);
  StopMusic(0);
  RegisterFile[300] = 9;
  PushPageHistory(7, 0);
  Operands().Int(1).Run(RunILoad);
  EXPECT_EQ(EventWord, 1u | kEventLoadPending);
  Step();

  EXPECT_EQ(EventWord & kEventLoadPending, 0u);
  EXPECT_EQ(Progress.PageWord, 3);
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{1, 2, 3}));
  // The resumed page start took the image the file holds, byte for byte.
  EXPECT_TRUE(WithoutThumbnail(StateImage) == WithoutThumbnail(saved))
      << Differences(WithoutThumbnail(StateImage), WithoutThumbnail(saved));
  EXPECT_EQ(RegisterFile[300], 1234);
  EXPECT_STREQ(MusicRecord.name, music.c_str()) << "every load plays the music again";
  for (int i = 0; i < 4; ++i) EXPECT_EQ(SurfaceBytes(10 + i), surfaces[i]) << "surface " << 10 + i;
  EXPECT_STREQ(names[0].field[0], "a.png");
  EXPECT_STREQ(names[0].field[1], "b.png");
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(std::memcmp(GetSurfNameEntry(10 + i), &names[i], sizeof names[i]), 0) << "names of " << 10 + i;
  // Chr 22's script went on from where it stood, Chr 21 has its slot again.
  ASSERT_NE(GetChr(22), nullptr);
  EXPECT_EQ(FindAnimContext(22), 0);
  EXPECT_EQ(GetChr(22)->reserved49, 0) << "the stack word stays in the image";
  EXPECT_EQ(GetChr(21)->extDrawSlot != 0 ? AccessExtDrawParam(GetChr(21)->extDrawSlot, 1, 0, -1) : 0,
            static_cast<int32_t>(0xFF00FF00));
  EXPECT_EQ(MemorySaveRing.navigationCount, 0) << "a slot load empties the ring";
  const int32_t counted = RegisterFile[310];
  Step();
  EXPECT_EQ(RegisterFile[310], counted + 1) << "Chr 22's script runs on";
}

TEST_F(Restore, ASavedSurfaceWhosePictureIsGoneComesBackAsNone) {
  StartScene();
  Step(3);
  fs::remove(game_ / "Graph" / "c.png");
  ASSERT_NE(GetSurf(13), nullptr);
  ASSERT_EQ(LoadNow(1), 1);
  EXPECT_EQ(GetSurf(13), nullptr);
  ASSERT_NE(GetSurf(12), nullptr) << "its picture loads, and the pair cannot compose without its second surface";
  EXPECT_EQ(GetSurfBuildCount(2), 1);
}

TEST_F(Restore, ASaveOnAContinuationPageResumesAtTheFullPage) {
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\nIPageStart 1\n@5 = 1\nWait 1\nIPageStart 2, 1\n@5 = 2\nISave 1\n"
        ":idle\nWait 1\nJump \"idle\"\n");
  Step(2);
  ASSERT_EQ(HistoryPages(), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(LoadNow(1), 1);
  EXPECT_EQ(Progress.PageWord, 1);
  Step();
  EXPECT_EQ(Progress.PageWord, 1);
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{1})) << "the page enters the history again";
  EXPECT_EQ(RegisterFile[5], 1);
}

TEST_F(Restore, APageOutsideTheCatalogueKeepsItsHistory) {
  Script("other.gks", ":pages\nIPageStart 7\nISave 1\n:idle\nWait 1\nJump \"idle\"\n");
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\nIPageStart 1\nWait 1\nExtJump \"other.gks\", \"pages\"\n");
  Step(2);
  ASSERT_EQ(Progress.PageWord, 7);
  ASSERT_EQ(HistoryPages(), (std::vector<int32_t>{1}));
  PushPageHistory(9, 0);
  ASSERT_EQ(LoadNow(1), 1);
  // Its page start pushed nothing: the newest entry is page 1's, and stays.
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{1}));
  Step();
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{1}));
  EXPECT_EQ(Progress.PageWord, 7);
  EXPECT_STREQ(VmState.scriptFileName, "other.gks");
}

TEST_F(Restore, ARingLoadGoesBackAndThePageAfterPushesOverTheNewerEntries) {
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\nIPageStart 1\nISave 0x800000\nWait 1\n"
        "IPageStart 2\nISave 0x800000\nWait 1\nIPageStart 3\nISave 0x800000\n:idle\nWait 1\nJump \"idle\"\n");
  Step(3);
  ASSERT_EQ(MemorySaveRing.navigationCount, 3);
  // An entry the ring does not reach: the request is spent, nothing changes.
  const uint32_t before = EngineDigest();
  EXPECT_EQ(LoadNow(0x800000 | 3), 0);
  EXPECT_EQ(EventWord & kEventLoadPending, 0u);
  EXPECT_EQ(EngineDigest(), before);

  Operands().Int(0x800000 | 1).Run(RunILoad);
  Step();
  EXPECT_EQ(Progress.PageWord, 2);
  EXPECT_EQ(HistoryPages(), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(MemorySaveRing.writeCount, 2);
  EXPECT_EQ(MemorySaveRing.navigationCount, 3) << "the newer entry stays reachable until a push";
  EXPECT_EQ(MemorySaveRing.guard, 1) << "the loaded page is not pushed again";
  Step();
  EXPECT_EQ(Progress.PageWord, 3);
  EXPECT_EQ(MemorySaveRing.navigationCount, 3);
  EXPECT_EQ(MemorySaveRing.writeCount, 3);
  EXPECT_EQ(GetLeInt(MemorySaveImage(2) + im::kPageWord), 3);

  // A ring entry whose image a load refuses has no time for a save menu.
  PutLe32(MemorySaveImage(0) + im::kCallDepths + 4 * kMainCallStack, 0);
  Operands().Int(0x800000 | 2).Int(200).Run(RunIFileChk);
  EXPECT_EQ(RegisterFile[201], 0);
  Operands().Int(0x800000 | 1).Int(200).Run(RunIFileChk);
  EXPECT_EQ(RegisterFile[201], 3);
}

TEST_F(Restore, ILoadCallRunsItsRoutineBeforeThePageOrResumesWithoutIt) {
  struct Case {
    const char* what;
    const char* call;
    int32_t calls;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a routine that is found", "ILoadCall 1, \"_system.gks\", \"extra\"", 1, {}},
      {"a file named without its extension", "ILoadCall 1, \"_system\", \"extra\"", 1, {}},
      {"a label that is not found", "ILoadCall 1, \"_system.gks\", \"nowhere\"", 0, {"Label label not found.\n"}},
      {"a script that is not found", "ILoadCall 1, \"gone.gks\", \"extra\"", 0, {"ExtLabel file not found.\n"}},
      {"no label: no call", "ILoadCall 1", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetAll();
    ResetProgressState();
    // Registers from 2000 on are not saved: they count across the load.
    Start(std::string("IFileSet 1, \"_system.gks\"\nIPageInit\nIPageStart 1\nISave 1\nWait 1\n") +
          "If @2500 != 0, \"idle\"\n@2500 = 1\n" + c.call + "\n:idle\nWait 1\nJump \"idle\"\n"
          ":extra\n@2501 = @2501 + 1\nReturn\n");
    Step(2);
    Boxes();
    Step(2);
    EXPECT_EQ(RegisterFile[2501], c.calls);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(Progress.PageWord, 1);
    EXPECT_EQ(CallStackDepth[kMainCallStack], 0u) << "the routine returned to the page start, or nothing was pushed";
    EXPECT_EQ(Progress.LoadCallLabel[0], '\0');
  }
}

TEST_F(Restore, ILoadRegTakesRegistersAndTheThumbnailOfALoadableSave) {
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\n@300 = 1234\n@301 = 5\n@1998 = 8\n@1999 = 9\nIPageStart 1\nISave 1\n"
        ":idle\nWait 1\nJump \"idle\"\n");
  Step();
  const Bytes payload = SlotPayload(1);
  const uint8_t* thumb = payload.data() + kSlotImageOffset + im::kThumbnail;
  auto loadReg = [](int32_t dst, int32_t slot, int32_t src, int32_t count) {
    Operands().Int(dst).Int(slot).Int(src).Int(count).Run(RunILoadReg);
  };
  std::memset(ThumbnailBufferB, 0x11, sizeof ThumbnailBufferB);
  RegisterFile[100] = 7;
  loadReg(100, 1, 300, 0);
  EXPECT_EQ(RegisterFile[100], 7) << "count 0 takes no register";
  EXPECT_EQ(std::memcmp(ThumbnailBufferB, thumb, sizeof ThumbnailBufferB), 0) << "but the thumbnail";
  loadReg(100, 1, 300, 2);
  EXPECT_EQ(RegisterFile[100], 1234);
  EXPECT_EQ(RegisterFile[101], 5);
  // Only the pairs inside both the image's registers and the register file.
  RegisterFile[4999] = RegisterFile[0] = -1;
  loadReg(4998, 1, 1998, 5);
  EXPECT_EQ(RegisterFile[4998], 8);
  EXPECT_EQ(RegisterFile[4999], 9);
  loadReg(-1, 1, 299, 3);
  EXPECT_EQ(RegisterFile[0], 1234);
  EXPECT_EQ(RegisterFile[1], 5);
  // An empty slot, and a save a load refuses, change nothing.
  std::memset(ThumbnailBufferB, 0x22, sizeof ThumbnailBufferB);
  RegisterFile[100] = 7;
  loadReg(100, 9, 300, 1);
  Bytes refused = payload;
  PutLe(refused, kSlotImageOffset + im::kHistoryCount, 6001);
  StoreSlot(2, refused);
  loadReg(100, 2, 300, 1);
  EXPECT_EQ(RegisterFile[100], 7);
  EXPECT_EQ(ThumbnailBufferB[0], 0x22);
  EXPECT_EQ(ThumbnailBufferB[sizeof ThumbnailBufferB - 1], 0x22);
}

TEST_F(Restore, TheResumePointStepsDownOnlyInsideItsScript) {
  Script("other.gks", ":p\nIPageStart 3\nReturn\n");
  Start("IFileSet 1, \"_system.gks\"\nIFileSet 2, \"other.gks\"\nIPageInit\nIPageStart 4\nWait 1\n"
        "IPageStart 5\nISave 1\n:idle\nWait 1\nJump \"idle\"\n:zero\nIPageStart 0, 1\nReturn\n");
  Step(2);
  const int slot = FindLoadedScript(-1, "_system.gks");
  const CodePos page4 = LocatePageCode(slot, 4, nullptr), page5 = LocatePageCode(slot, 5, nullptr);
  ASSERT_NE(page4, kNoCodePos);
  ASSERT_NE(page5, kNoCodePos);
  const PageTableRecord table = Progress.PageTable;
  struct Case {
    const char* what;
    std::vector<int32_t> continued;  // pages made continuation pages after the save
    bool staleOffset;                // page 5's offset moved off its IPageStart
    CodePos resume;
    int32_t pageWord;
  } cases[] = {
      {"the saved page", {}, false, page5, 5},
      {"a continuation page steps down to the page before", {5}, false, page4, 4},
      {"not into a page of another script: the page's own start", {5, 4}, false, page5, 5},
      {"a stale table: the page's own start", {}, true, page5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Progress.PageTable = table;
    for (int32_t p : c.continued) Progress.PageTable.flags[p] |= kPageFlagContinued;
    if (c.staleOffset) Progress.PageTable.codeOffset[5] += 8;
    ASSERT_EQ(LoadNow(1), 1);
    EXPECT_EQ(ChrAt(kMainContextId)->codePosition, c.resume);
    EXPECT_EQ(Progress.PageWord, c.pageWord);
  }
  // Page 0 is the floor: a continuation page 0 resumes at the page's start.
  Progress.PageTable = table;
  Bytes payload = SlotPayload(1);
  PutLe(payload, kSlotImageOffset + im::kPageWord, 0);
  StoreSlot(1, payload);
  Progress.PageTable.flags[0] |= kPageFlagContinued;
  ASSERT_EQ(LoadNow(1), 1);
  EXPECT_EQ(ChrAt(kMainContextId)->codePosition, page5);
}

TEST_F(Restore, EachContextGetsItsOwnCallStackBack) {
  // Chr 31 (saved) starts first and takes list position 0, Chr 30 (kept)
  // position 1; both wait inside a Call. A load frees 31 and the list
  // closes up over it: 30 moves to position 0, the re-created 31 to 1.
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\nCMake 31\nCAnime 31, \"b\"\nCMake 30\nCAnime 30, \"a\"\n"
        "IChrSet 31\nISChrSet 30\nWait 2\nIPageStart 1\nISave 1\n:idle\nWait 1\nJump \"idle\"\n"
        ":a\nCall \"suba\"\n@2600 = 30\n:a_end\nWait 1\nJump \"a_end\"\n:suba\nWait 10\nReturn\n"
        ":b\nCall \"subb\"\n@2601 = 31\n:b_end\nWait 1\nJump \"b_end\"\n:subb\nWait 10\nReturn\n");
  Step(3);
  ASSERT_EQ(FindAnimContext(31), 0);
  ASSERT_EQ(FindAnimContext(30), 1);
  const CallFrame frameA = CallStack[1][0], frameB = CallStack[0][0];
  ASSERT_EQ(CallStackDepth[0], 1u);
  ASSERT_NE(frameA.returnOffset, frameB.returnOffset);
  const Bytes payload = SlotPayload(1);
  const size_t word49 = kSlotImageOffset + im::kSavedChrs + offsetof(ChrRecord, reserved49);
  ASSERT_EQ(GetLeInt(payload.data() + word49), 1) << "Chr 31's stack was at position 0";

  // The kept context's typing run was cut off mid-way, as was the saved one's.
  GetChr(30)->textCursor = 17;
  Bytes typed = payload;
  PutLe(typed, kSlotImageOffset + im::kSavedChrs + offsetof(ChrRecord, textCursor), 5);
  StoreSlot(1, typed);
  ASSERT_EQ(LoadNow(1), 1);
  ASSERT_EQ(FindAnimContext(30), 0);
  ASSERT_EQ(FindAnimContext(31), 1);
  EXPECT_EQ(CallStack[0][0].returnOffset, frameA.returnOffset) << "the kept context keeps its own";
  EXPECT_EQ(CallStack[1][0].returnOffset, frameB.returnOffset) << "the re-created one takes the one it had";
  EXPECT_EQ(CallStackDepth[1], 1u);
  EXPECT_EQ(GetChr(30)->textCursor, 0u);
  EXPECT_EQ(GetChr(31)->textCursor, 0u);
  EXPECT_EQ(GetChr(31)->reserved49, 0);
  Step(12);
  EXPECT_EQ(RegisterFile[2600], 30);
  EXPECT_EQ(RegisterFile[2601], 31);

  // Word 49 at 0 (an image that does not say): the stack at its new
  // position, as the image lies.
  Bytes unknown = payload;
  PutLe(unknown, word49, 0);
  StoreSlot(1, unknown);
  ASSERT_EQ(LoadNow(1), 1);
  EXPECT_EQ(CallStack[1][0].returnOffset, frameA.returnOffset);
}

// The hostile saves: files cut short or too long, bytes flipped in the
// stored file, fields changed in the payload and summed and scrambled
// again, another key, an image without a page frame, scripts that are not
// there, a ring entry. Each refused save leaves the engine exactly as it
// was, and a changed field is refused exactly when it leaves its range.
TEST_F(Restore, EveryHostileSaveIsRefusedWholeAndChangesNothing) {
  StartScene();
  Step(3);
  const fs::path slotFile = game_ / "Save" / "QX7D_s01.dat";
  const Bytes good = ReadBytes(slotFile);
  const Bytes payload = SlotPayload(1);
  const int scene = FindLoadedScript(-1, "scene.gks");
  ASSERT_NE(scene, 0);
  const int64_t codeBytes = int64_t(PeekScriptSlot(scene)->codeWordCount) * 8;
  int refusedRows = 0;
  auto expectRefused = [&](const std::string& what, const Bytes& file) {
    SCOPED_TRACE(what);
    WriteBytes(slotFile, file);
    const uint32_t before = EngineDigest();
    EXPECT_EQ(LoadNow(1), 0);
    EXPECT_EQ(EngineDigest(), before);
    ++refusedRows;
  };

  // Cut at every length, in memory (the size is the first test), and a few
  // as files.
  Bytes scratch(kSlotFileSize);
  for (uint32_t n = 0; n < kSlotFileSize; ++n) ASSERT_NE(SlotFileFault(1, scratch.data(), n), nullptr) << n;
  for (uint32_t n : {0u, 1u, 24u, 4096u, kSlotFileSize - 9, kSlotFileSize - 1})
    expectRefused("cut at " + std::to_string(n), Bytes(good.begin(), good.begin() + n));
  expectRefused("one byte long", [&] { Bytes b = good; b.push_back(0); return b; }());

  // The stored header and trailer, every byte flipped. The save's time and
  // the trailer word are outside every test of the format (the sum runs over
  // the image): a flip there that reaches neither the sum nor the length
  // changes the time a menu shows and nothing else.
  int timeOnly = 0;
  auto flipped = [&](size_t i, uint8_t flip) {
    Bytes b = good;
    b[i] ^= flip;
    Bytes read = b;
    if (SlotFileFault(1, read.data(), kSlotFileSize)) {
      expectRefused("stored byte " + std::to_string(i), b);
      return;
    }
    SCOPED_TRACE("stored byte " + std::to_string(i));
    EXPECT_TRUE((i >= kSlotTimeOffset && i < kSlotMagicOffset) || i >= kSlotTrailerOffset + 4);
    read.resize(kSlotPayloadSize);
    for (size_t t = kSlotTimeOffset; t < kSlotMagicOffset; ++t) read[t] = payload[t];
    EXPECT_TRUE(read == payload) << "only the time may differ";
    ++timeOnly;
  };
  for (size_t i = 0; i < kSlotImageOffset; ++i)
    for (uint8_t flip : {0x01, 0x80, 0xFF}) flipped(i, flip);
  for (size_t i = kSlotTrailerOffset; i < kSlotFileSize; ++i) flipped(i, 0x01);
  EXPECT_LT(timeOnly, 24);

  // The length and index fields of the blocks, with the ranges a load
  // takes.
  using Valid = std::function<bool(int32_t)>;
  auto range = [](int32_t lo, int32_t hi) -> Valid { return [=](int32_t v) { return v >= lo && v <= hi; }; };
  const Valid codeWord = [](int32_t v) { return v >= 0 && v % 8 == 0; };
  const Valid codeInside = [codeBytes](int32_t v) { return v >= 0 && v % 8 == 0 && v < codeBytes; };
  const Valid pageId = [](int32_t v) { return (v & kPageWordIdMask) < kPageCount; };
  auto chr = [](int place, size_t field) { return im::kSavedChrs + place * im::kSavedChrSize + field; };
  auto step = [](int place, int j, int k) { return im::kBuildSteps + ((place * 4 + j) * 6 + k) * 4; };
  const size_t window5 = im::kMessageWindows + 5 * kMessageWindowSize;
  struct Field {
    const char* what;
    size_t offset;
    Valid valid;
  } fields[] = {
      {"the music format", im::kMusicState + 4, range(0, 4)},
      {"a surface's step count", im::kBuildCounts, range(0, 4)},
      {"a pair's second place", step(2, 1, 4), [](int32_t v) { return v >= 0 && v <= 79; }},
      {"an empty surface's width", step(1, 0, 0), [](int32_t v) { return (v & 0xFFFF) <= 16384; }},
      {"a Chr's surface", chr(0, offsetof(ChrRecord, destSurface)), range(-1, 1003)},
      {"a Chr's source", chr(0, offsetof(ChrRecord, sourceSurface)), range(-1, 1003)},
      {"a Chr's extended mode", chr(1, offsetof(ChrRecord, extDrawMode)), range(0, 48)},
      {"a Chr's clip index", chr(0, offsetof(ChrRecord, clipIndex)), range(0, 15)},
      {"a Chr's window", chr(0, offsetof(ChrRecord, windowIndex)), range(0, 31)},
      {"a Chr's show depth", chr(0, offsetof(ChrRecord, showDepth)), range(0, 3)},
      {"a Chr's layer", chr(0, offsetof(ChrRecord, layer)), [](int32_t v) { return v == 0 || v == 2 || v == 3; }},
      {"a Chr's followed Chr", chr(0, offsetof(ChrRecord, followedChr)), range(0, 1499)},
      {"no code offset", chr(0, offsetof(ChrRecord, codePosition)), [](int32_t v) { return v == -1 || (v >= 0 && v % 8 == 0); }},
      {"a Chr script's offset", chr(2, offsetof(ChrRecord, codePosition)), codeInside},
      {"a Chr's call stack", chr(2, offsetof(ChrRecord, reserved49)), range(0, 50)},
      {"the history count", im::kHistoryCount, range(0, 6000)},
      {"a history entry", im::kHistoryEntries, pageId},
      {"the page word", im::kPageWord, [](int32_t v) { return v == -1 || (v & kPageWordIdMask) < kPageCount; }},
      {"the page kind", im::kPageKind, range(0, 15)},
      {"the page start offset", im::kPageStartOffset, codeWord},
      {"a window's cursor kind", window5 + offsetof(MessageWindow, cursorKind), range(0, 15)},
      {"the hide count", im::kHideState + 256, range(0, 32)},
      {"the Menu set's companion count", im::kMenuSet + 384, range(0, 16)},
      {"a context's stack depth", im::kCallDepths, range(0, 32)},
      {"the main stack's depth", im::kCallDepths + 4 * kMainCallStack, range(1, 1)},
      {"the page frame's offset", im::kCallStacks + kMainCallStack * kCallStackFrames * sizeof(CallFrame) + 32,
       codeInside},
      {"a channel's position", im::kAutoDB + offsetof(AutoDBChannelRecord, position), range(0, 7)},
      {"an event list's count", im::kEventLists + 320, range(0, 15)},
      {"the map marker count", im::kEventLists + kEvtListStateSize - 4, range(0, 64)},
  };
  int accepted = 0, refused = 0;
  for (const Field& f : fields) {
    const size_t at = kSlotImageOffset + f.offset;
    for (int byte = 0; byte < 4; ++byte) {
      Bytes b = good;
      b[at + byte] ^= 0xFF;
      expectRefused(std::string("stored ") + f.what, b);
    }
    const struct {
      int byte;
      uint8_t flip;
    } flips[] = {{0, 0x01}, {0, 0x80}, {1, 0xFF}, {3, 0x80}};
    for (const auto& flip : flips) {
      Bytes p = payload;
      p[at + flip.byte] ^= flip.flip;
      const int32_t v = GetLeInt(p.data() + at);
      const std::string what = std::string(f.what) + " = " + std::to_string(v);
      if (f.valid(v)) {
        SCOPED_TRACE(what);
        EXPECT_EQ(ValidateStateImage(p.data() + kSlotImageOffset), 1);
        ++accepted;
      } else {
        StoreSlot(1, p);
        expectRefused(what, ReadBytes(slotFile));
        ++refused;
      }
    }
  }
  EXPECT_GT(accepted, 20);
  EXPECT_GT(refused, 40);

  // Names without their end, other saves of the same shape, scripts that
  // cannot be loaded.
  auto changed = [&](const std::function<void(Bytes&)>& change, bool resum = true) {
    Bytes p = payload;
    change(p);
    StoreSlot(1, p, resum);
    return ReadBytes(slotFile);
  };
  auto fill = [](Bytes& p, size_t at, size_t n, char c) { std::memset(p.data() + kSlotImageOffset + at, c, n); };
  auto name = [](Bytes& p, size_t at, const char* text) {
    std::memset(p.data() + kSlotImageOffset + at, 0, 32);
    std::memcpy(p.data() + kSlotImageOffset + at, text, std::strlen(text));
  };
  const size_t pageFrame = im::kCallStacks + kMainCallStack * kCallStackFrames * sizeof(CallFrame);
  expectRefused("a Chr's script name without its end",
                changed([&](Bytes& p) { fill(p, chr(2, offsetof(ChrRecord, scriptName)), 32, 'x'); }));
  expectRefused("the cursor name without its end", changed([&](Bytes& p) { fill(p, im::kCursorName, 32, 'x'); }));
  expectRefused("a window's ruby mark without its end",
                changed([&](Bytes& p) { fill(p, im::kMessageWindows + offsetof(MessageWindow, rubyMark), 8, 'x'); }));
  expectRefused("a flipped checksum", changed([](Bytes& p) { p[1] ^= 0x01; }, false));
  expectRefused("a magic byte", changed([](Bytes& p) { p[kSlotMagicOffset + 3] ^= 0x01; }));
  expectRefused("another key", [&] {
    DeriveScrambleKey(0x12345678u);
    Bytes file = changed([](Bytes&) {});
    DeriveScrambleKey(build_settings::kScrambleStartKey);
    return file;
  }());
  expectRefused("the main stack empty", changed([](Bytes& p) { PutLe(p, kSlotImageOffset + im::kCallDepths + 200, 0); }));
  expectRefused("the all-zero image", changed([](Bytes& p) { std::memset(p.data() + kSlotImageOffset, 0, kStateImageSize); }));
  expectRefused("a Chr's script missing",
                changed([&](Bytes& p) { name(p, chr(2, offsetof(ChrRecord, scriptName)), "gone.gks"); }));
  expectRefused("a Chr's script outside the game",
                changed([&](Bytes& p) { name(p, chr(2, offsetof(ChrRecord, scriptName)), "..\\Script\\scene.gks"); }));
  expectRefused("the page's script missing", changed([&](Bytes& p) { name(p, pageFrame, "gone.gks"); }));
  expectRefused("an extended mode past the table",
                changed([&](Bytes& p) { PutLe(p, kSlotImageOffset + chr(1, offsetof(ChrRecord, extDrawMode)), 200); }));

  // A ring entry is taken as a file is.
  Bytes bad = payload;
  PutLe(bad, kSlotImageOffset + im::kHistoryCount, 7000);
  std::memcpy(MemorySaveImage(0), bad.data() + kSlotImageOffset, kStateImageSize);
  MemorySaveRing.navigationCount = MemorySaveRing.writeCount = 1;
  const uint32_t before = EngineDigest();
  EXPECT_EQ(LoadNow(0x800000), 0);
  EXPECT_EQ(EngineDigest(), before);
  EXPECT_GT(refusedRows, 250);

  // The good save still loads.
  WriteBytes(slotFile, good);
  EXPECT_EQ(LoadNow(1), 1);
}

// The picture loader holds a request in hand and three more queued when a
// load starts: it is paused for the whole restore, and what it finished or
// still had queued is thrown away, so nothing it did lands on the rebuilt
// scene (run under ThreadSanitizer too).
// The page start keeps the first emitter; a load frees every chip with its
// sprites and makes that emitter again, warmed up by its own word 6 (at
// most 4096 passes: the word comes from the file).
TEST_F(Restore, TheSavedEmitterComesBackWithItsParticles) {
  StartScene();
  Step(3);
  const Bytes plain = SlotPayload(1);
  // A snow emitter on sprites 700 to 1499 that spawns every step.
  Operands().Ints({400, 0, 700, 1, 1500, 10, 65536}).Run(RunChipAlloc);
  const int32_t emitter = RegisterFile[400];
  ASSERT_GT(emitter, 0);
  GetChipRecord(emitter)->words[kChipSpawnPeriod] = 1;
  GetChipRecord(emitter)->words[kChipSpawnCount] = 1;
  Bytes withEmitter = plain;
  WriteSavedChipRecord(withEmitter.data() + kSlotImageOffset + im::kChip);
  const ChipRecord saved = *GetChipRecord(emitter);
  struct Row {
    const char* what;
    int32_t warmUp;
    bool emitterSaved;
  };
  for (const Row& row : {Row{"warmed up", 12, true}, Row{"a negative warm-up", -5, true},
                         Row{"a warm-up past the bound", INT32_MAX, true}, Row{"no emitter saved", 0, false}}) {
    SCOPED_TRACE(row.what);
    Bytes payload = row.emitterSaved ? withEmitter : plain;
    PutLe(payload, kSlotImageOffset + im::kChip + 4 * kChipWarmUp, static_cast<uint32_t>(row.warmUp));
    StoreSlot(1, payload);
    // Chips of the running game, which the load frees with their sprites.
    Operands().Int(0).Run(RunChipDel);
    Operands().Ints({401, 1, 700, 1, 1500}).Run(RunChipAlloc);
    for (int k = 0; k < 3; ++k) UpdateChips();
    ASSERT_GT(ChipLiveCount(), 0);
    ASSERT_EQ(LoadNow(1), 1);
    if (!row.emitterSaved) {
      EXPECT_EQ(ChipLiveCount(), 0);
      for (int32_t id = 700; id < 1500; ++id) EXPECT_EQ(ChrAt(id), nullptr) << id;
      continue;
    }
    const ChipRecord* back = GetChipRecord(1);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->words[kChipId], 1);
    EXPECT_EQ(back->words[kChipOwner], 1) << "an emitter owning itself";
    for (int w : {kChipSpawnKind, kChipSetupKind, kChipParticleUpdate, kChipSpriteFirst, kChipPicture, kChipSize})
      EXPECT_EQ(back->words[w], saved.words[w]) << "word " << w;
    const int32_t particles = ChipLiveCount() - 1;
    if (row.warmUp > 0) {
      EXPECT_GT(particles, 0) << "the scene is full of particles again";
      EXPECT_LE(particles, row.warmUp);
      EXPECT_NE(ChrAt(back->words[kChipSprite]), nullptr) << "the newest particle's sprite";
    } else {
      EXPECT_EQ(particles, 0);
    }
  }
}

class RestoreThreads : public RestoreGame {
 protected:
  struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
  };
  static void HoldAtGate(int32_t, void* context) {
    Gate* g = static_cast<Gate*>(context);
    std::unique_lock<std::mutex> lock(g->m);
    g->entered = true;
    g->cv.notify_all();
    g->cv.wait_for(lock, std::chrono::seconds(10), [g] { return g->released; });
  }
  void TearDown() override {
    StopPictureLoader();
    SetPictureLoaderHook(nullptr, nullptr);
    RestoreGame::TearDown();
  }
};

TEST_F(RestoreThreads, ALoadDropsThePictureLoadsQueuedAndInHand) {
  WriteBytes(game_ / "Graph" / "d.png", PicturePng(6, 6, 30, false));
  StartScene();
  Step(3);
  Gate gate;
  SetPictureLoaderHook(HoldAtGate, &gate);
  for (int32_t id = 40; id < 44; ++id) ASSERT_EQ(DXGLloadSurf(id, "d.png", kSurfBackground, 256), 1);
  SetLoadAllowance(4);
  {
    std::unique_lock<std::mutex> lock(gate.m);
    ASSERT_TRUE(gate.cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate.entered; }));
  }
  // The picture in hand is let go once the restore asks the loader to pause.
  std::thread release([&] {
    while (Graphics.PictureLoader.LoaderPauseState.load() == 0) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(gate.m);
    gate.released = true;
    gate.cv.notify_all();
  });
  EXPECT_EQ(LoadNow(1), 1);
  release.join();
  EXPECT_EQ(Graphics.PictureLoader.LoaderPauseState.load(), 0) << "running again after the restore";
  InstallFinishedLoads();
  Step();
  InstallFinishedLoads();
  for (int32_t id = 40; id < 44; ++id) {
    EXPECT_EQ(GetSurf(id), nullptr) << id;
    EXPECT_EQ(GetPictureRequest(id), kRequestNone) << id;
  }
  EXPECT_EQ(GetPendingLoads(), 0);
  EXPECT_NE(GetSurf(10), nullptr) << "the saved scene is back";
}

}  // namespace
