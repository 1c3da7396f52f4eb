// The slot-save reader and the restore. The input edits the plain payload
// of a valid save of a tiny game (a page with saved surfaces built by a load,
// a composition, an empty surface and a colour filter, and saved Chrs, one in
// an extended mode and one running a script of its own): records of
// {offset, 3 bytes, taken modulo the payload's size; length, 1 byte; the
// bytes}. The first byte's bit 0 keeps the stored word sum as it is; else
// the sum is made right, so that the edits reach the checks of the image.
// The payload is scrambled as a slot file and taken by the reader's tests;
// an accepted image is applied to the engine, which then runs two logic
// steps. A refused save leaves the registers and the Chrs as they were;
// after an applied one the base save is applied again.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "base/little_endian.h"
#include "base/run_state.h"
#include "graphics/chr.h"
#include "platform/dialogs.h"
#include "platform/image_codec.h"
#include "progress/progress_state.h"
#include "progress/slot_saves.h"
#include "progress/state_restore.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"
#include "script/registers.h"
#include "script/script_engine.h"
#include "script/script_state.h"
#include "script/vm.h"
#include "shell/startup.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kSystem =
    ":start\n"
    "IFileSet 1, \"_system.gks\"\nIFileSet 3, \"Graph\\\\a.png\"\nIPageInit\n"
    "ISurfSet 10\nISurfSet 11\nIChrSet 20\nIChrSet 21\nIChrSet 22\nISChrSet 23\n"
    "LoadPic 10, \"a.png\"\nLoadPicAdd 10, 1, 1, \"a.png\"\nSMake 11, 6, 4\nColFilter 11, 11, 100, 1\n"
    "CMake 20, 10, 0, 0, 4, 4, 10, 10, 0, 1\nCShow 20, 1\n"
    "CMake 21, 11, 0, 0, 6, 4, 20, 10, 0, 2\nCExtDraw 21, 0\nCExtPrm 21, 1, 0xFF00FF00, 0\n"
    "CMake 22, 10, 0, 0, 4, 4, 30, 10, 0, 3\nCAnime 22, \"count\"\nCMake 23\nCAnime 23, \"count\"\n"
    "@300 = 7\nIPageStart 1\nISave 1\n"
    ":idle\nWait 1\nJump \"idle\"\n"
    ":count\n@310 = @310 + 1\nWait 1\nJump \"count\"\n";

fs::path scratch;
std::vector<uint8_t> basePayload;
std::vector<uint8_t> file(kSlotFileSize);

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
}

void Write(const fs::path& p, const void* data, size_t size) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The game in a folder of its own, run to its save; the save's payload is
// the base every input edits.
void StartGame() {
  char tmpl[] = "/tmp/fuzz-slot-save-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  scratch = tmpl;
  atexit(RemoveScratch);
  fs::current_path(scratch);
  Write(scratch / "Script" / "_system.gks", kSystem, std::strlen(kSystem));
  std::vector<uint8_t> pixels(4 * 4 * 4), png;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
  if (!PlatformPngEncode(pixels.data(), 16, 4, 4, true, &png)) abort();
  Write(scratch / "Graph" / "a.png", png.data(), png.size());
  SetProgramFolderReadOnlyForTests(false);
  ResetEngineState();
  ChooseSaveRoot(scratch.c_str());
  SetScrambleKeyMode(0);
  DeriveScrambleKey(build_settings::kScrambleStartKey);
  PlatformScriptMessageBoxes(true);
  EngineRunning = 1;
  if (StartSystemScript("_system.gks") != 1) abort();
  RunScriptsForFrame();
  if (ReadSlotSaveFile(1, file.data()) != 1) abort();
  basePayload.assign(file.begin(), file.begin() + kSlotPayloadSize);
}

// What a refused save must leave alone.
uint32_t Digest() {
  uint32_t h = 2166136261u;
  auto mix = [&h](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 16777619u;
  };
  mix(RegisterFile, sizeof RegisterFile);
  for (int32_t id = 0; id < kChrCount; ++id)
    if (const ChrRecord* c = ChrAt(id)) mix(c, sizeof *c);
  mix(&AnimContextList, sizeof AnimContextList);
  return h;
}

// The payload as a slot file read back: 1 when the reader's tests pass.
int Stored(std::vector<uint8_t> payload) {
  uint32_t size = kSlotPayloadSize;
  std::memcpy(file.data(), payload.data(), kSlotPayloadSize);
  if (!ScrambleBuffer(file.data(), &size, 0)) abort();
  return SlotFileFault(1, file.data(), size) == nullptr;
}

int RunOne(const uint8_t* data, size_t size);

}  // namespace

// The engine reads the game's folder as the current one, only while an input
// runs (so that corpus paths given relative to the start folder still work).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const fs::path start = fs::current_path();
  if (!scratch.empty()) fs::current_path(scratch);
  RunOne(data, size);
  fs::current_path(start);
  return 0;
}

namespace {

int RunOne(const uint8_t* data, size_t size) {
  if (basePayload.empty()) StartGame();
  std::vector<uint8_t> payload = basePayload;
  for (size_t at = 1; at + 4 <= size;) {
    const size_t offset = (data[at] | data[at + 1] << 8 | data[at + 2] << 16) % kSlotPayloadSize;
    size_t n = data[at + 3];
    at += 4;
    if (n > size - at) n = size - at;
    if (n > kSlotPayloadSize - offset) n = kSlotPayloadSize - offset;
    std::memcpy(payload.data() + offset, data + at, n);
    at += n;
  }
  if (!(data[0] & 1))
    PutLe32(payload.data() + kSlotChecksumOffset, SumLeWords(payload.data() + kSlotImageOffset, kStateImageWords));
  if (!Stored(payload)) return 0;
  const uint32_t before = Digest();
  if (!ApplyStateImage(file.data() + kSlotImageOffset)) {
    if (Digest() != before) abort();
    return 0;
  }
  RunScriptsForFrame();
  RunScriptsForFrame();
  if (!Stored(basePayload) || !ApplyStateImage(file.data() + kSlotImageOffset)) abort();
  return 0;
}

}  // namespace
