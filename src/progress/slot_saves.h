// Slot save files and the memory-save ring: saving the current state image
// into a file of the folder "Save" or into the ring of the last 48 page
// states, reading a slot file back (one reader for saves, queries and
// loads), and the resume file that refills the ring.
#pragma once
#include <cstddef>
#include <cstdint>

#include "progress/state_image.h"

// A slot file: 226836 bytes, all of them scrambled. The payload before
// scrambling:
inline constexpr uint32_t kSlotFileSize = 226836;
inline constexpr uint32_t kSlotPayloadSize = 226828;
inline constexpr uint32_t kSlotChecksumOffset = 0;  // sum of the image's 56701 words
inline constexpr uint32_t kSlotTimeOffset = 4;      // 6 x u16: year, month, day, hour, minute, second
inline constexpr uint32_t kSlotMagicOffset = 16;
inline constexpr uint32_t kSlotImageOffset = 24;
inline constexpr uint32_t kSlotTrailerOffset = 226828;

// Slot numbers: 0 to 255 name files (the low 8 bits name them), and with
// bit 23 the memory-save entry n = bits 0-15 steps back from the newest.
inline constexpr int32_t kMemorySaveSlotBit = 0x800000;
inline constexpr int32_t kMemorySaveStepMask = 0xFFFF;

// The one reader of slot files: the file of the slot (no archive, no
// unpacking) into fileOut (kSlotFileSize bytes), accepted when, in this
// order, it has exactly 226836 bytes, it descrambles, the word sum
// matches and the magic is the slot's. 1 with the descrambled payload in
// fileOut (the image at kSlotImageOffset); 0 otherwise, logged. Slots
// that name no slot file (the global file, the resume file) read nothing.
int ReadSlotSaveFile(int32_t slot, uint8_t* fileOut);
// The reader's tests on the size bytes of a file already read into file
// (which has room for kSlotFileSize bytes): null when they pass, with the
// payload descrambled in place; else why not (nothing logged).
const char* SlotFileFault(int32_t slot, uint8_t* file, uint32_t size);
// Writes the slot file of the current state image (slots that name no slot
// file write nothing). 1, or 0 (logged; the old file stays).
int WriteSlotSaveFile(int32_t slot);

// The ring: 48 images, oldest first, with the local time of each push.
inline constexpr int kMemorySaveCount = 48;
struct MemorySaveTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
static_assert(sizeof(MemorySaveTime) == 16);
struct MemorySaveRingRecord {
  // Entry i (0 the oldest) lies in place (first + i) % 48, so that a push
  // into a full ring drops the oldest without moving the others.
  uint8_t images[kMemorySaveCount][kStateImageSize];
  MemorySaveTime times[kMemorySaveCount];
  int32_t first;
  int32_t navigationCount;  // entries that loads and queries reach
  int32_t writeCount;       // where the next push writes
  int32_t guard;            // 0 a push may happen; 1 pushed (or held off); -1 just loaded from the ring
};
extern MemorySaveRingRecord& MemorySaveRing;

// Entry i of the ring (0 the oldest, up to 47), whether reachable or not.
uint8_t* MemorySaveImage(int entry);
MemorySaveTime* MemorySaveTimeOf(int entry);
// The entry n steps back from the newest reachable one, or -1.
int MemorySaveEntryBack(int32_t stepsBack);
// Navigation count, write count and guard 0: the ring holds nothing.
void EmptyMemorySaveRing();
// A memory save of the state image: the ring entry written, or -1 when the
// guard holds it off or no page has started.
int PushMemorySave();

// The resume file: the whole ring, scrambled, named by save-name set 2.
inline constexpr uint32_t kResumeFileSize = 10887392;
inline constexpr uint32_t kResumePayloadSize = 10887384;
inline constexpr uint32_t kResumeChecksumOffset = 0;  // sum of the words from 12 to the trailer
inline constexpr uint32_t kResumeMagicOffset = 4;
inline constexpr uint32_t kResumeImagesOffset = 12;
inline constexpr uint32_t kResumeTimesOffset = 10886604;
inline constexpr uint32_t kResumeNavigationOffset = 10887372;
inline constexpr uint32_t kResumeWriteOffset = 10887376;
inline constexpr uint32_t kResumeGuardOffset = 10887380;

// Reads the resume file into the ring and deletes it: 1 taken; 0 when it is
// missing or refused (the ring is then empty; a refused file is deleted
// too).
int ReadMemorySaveResume();
// Writes the ring as the resume file (at shutdown, so that the state it
// pushed is not lost). 1 written, 0 not (logged; the old file stays).
int WriteMemorySaveResume();

// The page-hook setting word of the settings command (register 23 takes the
// same value).
extern int32_t& PageHookSetting;
void SetPageHookSetting(int32_t value);
