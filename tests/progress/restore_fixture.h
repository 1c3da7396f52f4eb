// A small game whose page 3 holds a scene worth restoring: saved surfaces
// built by a load and a composition, an empty surface and a colour filter,
// and a composed pair; saved Chrs, one with a draw slot and one running a
// script of its own; music and registers. And a digest of the engine state
// that a refused load must leave as it was.
#pragma once
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "effects/chips.h"
#include "effects/saved_effects.h"
#include "graphics/picture_fixtures.h"
#include "graphics/surface.h"
#include "page_fixture.h"
#include "progress/pending_load.h"
#include "progress/slot_saves.h"
#include "progress/state_image_writer.h"
#include "progress/state_restore.h"
#include "script/chr_scripts.h"
#include "sound/music_record.h"

// Pictures of w x h whose pixels say where they lie; alpha pictures hold
// half their pixels at 128.
inline Bytes PicturePng(uint32_t w, uint32_t h, uint8_t seed, bool alpha) {
  PngPicture p;
  p.width = w;
  p.height = h;
  p.colourType = alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
  p.rows.clear();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      p.rows.push_back(static_cast<uint8_t>(seed + 16 * x));
      p.rows.push_back(static_cast<uint8_t>(seed * 3 + 20 * y));
      p.rows.push_back(static_cast<uint8_t>(200 - seed));
      if (alpha) p.rows.push_back((x + y) % 2 ? 255 : 128);
    }
  return MakePng(p);
}

class RestoreGame : public PageGame {
 protected:
  void SetUp() override {
    PageGame::SetUp();
    WriteBytes(game_ / "Graph" / "a.png", PicturePng(8, 6, 10, false));
    WriteBytes(game_ / "Graph" / "b.png", PicturePng(4, 4, 90, true));
    WriteBytes(game_ / "Graph" / "c.png", PicturePng(8, 6, 50, true));
    WriteBytes(game_ / "Sound" / "bgm.wav", MonoWave(22050, 64, 0));
  }

  // The catalogue, the page table and the saved lists, then the scene
  // script `scene`, whose pages the game runs into.
  static std::string System(const std::string& more = "") {
    return "IFileSet 1, \"_system.gks\"\nIFileSet 2, \"scene.gks\"\nIFileSet 3, \"Graph\\\\a.png\"\n"
           "IFileSet 4, \"Graph\\\\b.png\"\nIFileSet 5, \"Graph\\\\c.png\"\nIFileSet 6, \"Sound\\\\bgm.wav\"\n"
           "IPageInit\nISurfSet 10\nISurfSet 11\nISurfSet 12\nISurfSet 13\nIChrSet 20\nIChrSet 21\nIChrSet 22\n" +
           more + "ExtJump \"scene.gks\", \"start\"\n";
  }
  // The scene: surface 10 a load and a composition, 11 an empty surface
  // and a colour filter, 12 and 13 a composed pair; Chr 20 shows 10, Chr 21
  // fills in extended mode 0, Chr 22 counts in register 310 by its own
  // script; the music and register 300. Pages 1 to 3, the save in slot 1
  // on page 3.
  static std::string Scene(const std::string& afterSave = "") {
    return ":start\n"
           "LoadPic 10, \"a.png\"\nLoadPicAdd 10, 2, 1, \"b.png\"\n"
           "SMake 11, 16, 12\nColFilter 11, 11, 200, 0, 0, 40, 120, 255\n"
           "LoadPic 12, \"a.png\"\nLoadPic 13, \"c.png\"\nLoadPicAddA 12, 13, 1, 2, \"b.png\", \"c.png\"\n"
           "CMake 20, 10, 0, 0, 8, 6, 100, 50, 0, 5\nCShow 20, 1\n"
           "CMake 21, 11, 0, 0, 16, 12, 300, 60, 0, 6\nCExtDraw 21, 0\nCExtPrm 21, 1, 0xFF00FF00, 0\nCShow 21, 1\n"
           "CMake 22, 12, 0, 0, 8, 6, 200, 70, 0, 7\nCShow 22, 1\nCAnime 22, \"count\"\n"
           "MPlay 0, \"bgm.wav\", 0, 0, 80, 70\n@300 = 1234\n"
           "IPageStart 1\nWait 1\nIPageStart 2\nWait 1\nIPageStart 3\nISave 1\n" +
           afterSave +
           ":idle\nWait 1\nJump \"idle\"\n"
           ":count\n@310 = @310 + 1\nWait 1\nJump \"count\"\n";
  }
  void StartScene(const std::string& system = "", const std::string& afterSave = "") {
    Script("scene.gks", Scene(afterSave));
    Start(System(system));
  }

  // The slot file's payload (the image at kSlotImageOffset).
  static Bytes SlotPayload(int32_t slot) {
    Bytes file(kSlotFileSize);
    EXPECT_EQ(ReadSlotSaveFile(slot, file.data()), 1);
    file.resize(kSlotPayloadSize);
    return file;
  }
  // A payload stored as the slot's file: summed, magic kept, scrambled.
  void StoreSlot(int32_t slot, Bytes payload, bool resum = true) {
    if (resum) PutLe(payload, kSlotChecksumOffset, SumLeWords(payload.data() + kSlotImageOffset, kStateImageWords));
    uint32_t size = kSlotPayloadSize;
    payload.resize(kSlotFileSize);
    ASSERT_EQ(ScrambleBuffer(payload.data(), &size, 0), 1);
    char name[8];
    snprintf(name, sizeof name, "%02X", static_cast<unsigned>(slot));
    WriteBytes(game_ / "Save" / ("QX7D_s" + std::string(name) + ".dat"), payload);
  }
  // The load of the slot, as the next logic step starts it.
  static int LoadNow(int32_t slot) {
    EventWord = static_cast<uint32_t>(slot) | kEventLoadPending;
    return RunPendingLoad();
  }

  // A surface as width, height and its rows of pixels.
  static Bytes SurfaceBytes(int32_t id) {
    const SurfRecord* s = GetSurf(id);
    if (!s) return {};
    Bytes b;
    for (int32_t v : {s->width, s->height}) b.insert(b.end(), reinterpret_cast<const uint8_t*>(&v),
                                                      reinterpret_cast<const uint8_t*>(&v) + 4);
    const uint8_t* px = s->pixels ? s->pixels : s->store;
    for (int32_t y = 0; px && y < s->height; ++y) b.insert(b.end(), px + y * s->pitch, px + y * s->pitch + 4 * s->width);
    return b;
  }

  // What a refused load must leave as it was: a fresh capture of the state
  // image, every surface with its pixels, the Chr table and the animation
  // contexts, the registers, the ring, the live build log and the chips.
  static uint32_t EngineDigest() {
    static uint8_t scratch[kStateImageSize];
    std::memset(scratch, 0, sizeof scratch);
    WriteStateImagePart1(scratch);
    WriteStateImageHistory(scratch);
    if (StateImageFrameFits()) WriteStateImagePart2(scratch);
    uLong crc = crc32(0, scratch, sizeof scratch);
    for (int32_t id = 0; id < kSurfaceCount; ++id) {
      const Bytes s = SurfaceBytes(id);
      crc = crc32(crc, s.data(), static_cast<uInt>(s.size()));
      crc = crc32(crc, reinterpret_cast<const uint8_t*>(&id), 4);
    }
    for (int32_t id = 0; id < kChrCount; ++id) {
      const ChrRecord* c = ChrAt(id);
      if (c) crc = crc32(crc, reinterpret_cast<const uint8_t*>(c), sizeof *c);
      crc = crc32(crc, reinterpret_cast<const uint8_t*>(&id), 4);
    }
    crc = crc32(crc, reinterpret_cast<const uint8_t*>(&AnimContextList), sizeof AnimContextList);
    crc = crc32(crc, reinterpret_cast<const uint8_t*>(RegisterFile), sizeof RegisterFile);
    const MemorySaveRingRecord& r = MemorySaveRing;
    for (int32_t w : {r.navigationCount, r.writeCount, r.guard})
      crc = crc32(crc, reinterpret_cast<const uint8_t*>(&w), 4);
    for (int i = 0; i < r.navigationCount; ++i) crc = crc32(crc, MemorySaveImage(i), kStateImageSize);
    crc = crc32(crc, reinterpret_cast<const uint8_t*>(&Progress.SurfBuildLog), sizeof Progress.SurfBuildLog);
    crc = crc32(crc, reinterpret_cast<const uint8_t*>(&MusicState), sizeof MusicState);
    for (int32_t id = 1; id <= kChipCount; ++id) crc = crc32(crc, reinterpret_cast<const uint8_t*>(GetChipRecord(id)), kChipRecordBytes);
    return static_cast<uint32_t>(crc);
  }
};
