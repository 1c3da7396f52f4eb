/*
 * Moves page states between the state image, an in-memory ring and scrambled files on disk. A slot
 * write packs the current image with its word sum, time stamp and magic, scrambles the whole and
 * writes it; a slot read runs the same steps backwards and refuses the file at the first test that
 * fails. Pushes copy the same image into the ring, whose guard word holds off a second push until
 * it is zero again. The resume file carries the whole ring and is deleted once it has been read.
 * Nothing can be saved or pushed before a full image has been taken.
 */
#include "progress/slot_saves.h"

#include <cstring>
#include <memory>
#include <new>

#include "base/debug_log.h"
#include "base/little_endian.h"
#include "base/sjis.h"
#include "platform/clock.h"
#include "progress/progress_numbers.h"
#include "progress/progress_state.h"
#include "resources/data_file.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"
#include "script/registers.h"

// Both names refer into Progress, so the ring and the setting have no storage of their own here.
MemorySaveRingRecord& MemorySaveRing = Progress.MemorySaveRing;
int32_t& PageHookSetting = Progress.PageHookSetting;

namespace {

// These checks tie the hand-written offsets together: 24 + 226804 = 226828 for a slot file. A
// change to the image size or the ring length stops the build until the offsets follow.
static_assert(kSlotImageOffset + kStateImageSize == kSlotTrailerOffset && kSlotTrailerOffset == kSlotPayloadSize);
static_assert(ScrambledImageSize(kSlotPayloadSize) == kSlotFileSize);
static_assert(kResumeTimesOffset == kResumeImagesOffset + kMemorySaveCount * kStateImageSize);
static_assert(kResumeNavigationOffset == kResumeTimesOffset + kMemorySaveCount * sizeof(MemorySaveTime));
static_assert(kResumeWriteOffset == kResumeNavigationOffset + 4 && kResumeGuardOffset == kResumeWriteOffset + 4);
static_assert(kResumePayloadSize == kResumeGuardOffset + 4);
static_assert(ScrambledImageSize(kResumePayloadSize) == kResumeFileSize);

MemorySaveRingRecord& Ring() { return Progress.MemorySaveRing; }

// Gives a zeroed buffer, or null when memory runs out instead of throwing, so callers must test
// the result.
std::unique_ptr<uint8_t[]> NewBuffer(size_t size) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]());
}

MemorySaveTime LocalTimeNow() {
  PlatformSystemTime t;
  PlatformGetLocalTime(&t);
  return MemorySaveTime{t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}

// The six stamps a save shows: year, month, day, hour, minute, second.
void StampWords(const MemorySaveTime& t, int32_t out[6]) {
  const uint16_t v[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) out[i] = v[i];
}

// A slot that names a slot file: the global file and the resume file are no
// slot's.
bool NamesSlotFile(int32_t slot, const char* command) {
  if (SaveNameSetOfSlot(slot) == kSaveNameSetSlot) return true;
  DebugLog(0, kLogScript, "%s: slot 0x%X names no slot file\n", command, static_cast<unsigned>(slot));
  return false;
}

// Where a stored file keeps its word sum and magic, and the words the sum
// runs over (from sumFrom up to the payload's end).
struct StoredFileLayout {
  // The sum starts at sumFrom, so bytes before it are not covered: in a slot file the time stamp
  // and the magic, in a resume file the magic. The resume sum does cover the times and the three
  // counts.
  uint32_t fileSize, payloadSize, checksumOffset, sumFrom, magicOffset;
};
constexpr StoredFileLayout kSlotLayout = {kSlotFileSize, kSlotPayloadSize, kSlotChecksumOffset, kSlotImageOffset,
                                          kSlotMagicOffset};
constexpr StoredFileLayout kResumeLayout = {kResumeFileSize, kResumePayloadSize, kResumeChecksumOffset,
                                            kResumeImagesOffset, kResumeMagicOffset};

// The tests of a read save file, in their order: its size, the scrambler's
// trailer (descrambling the file in place), the word sum, the magic. Null
// when it passes, else why not.
const char* RefusalOf(uint8_t* file, uint32_t size, const StoredFileLayout& l, const char* magic) {
  uint32_t length = l.fileSize;
  // Must come first: the later steps read at fixed offsets and rely on the buffer holding a whole
  // file.
  if (size != l.fileSize) return "its size is wrong";
  if (!DescrambleBuffer(file, &length)) return "it does not descramble";
  if (SumLeWords(file + l.sumFrom, (l.payloadSize - l.sumFrom) / 4) != GetLe32(file + l.checksumOffset))
    return "its word sum is wrong";
  if (std::memcmp(file + l.magicOffset, magic, kSaveMagicSize) != 0) return "its magic is not the game's";
  return nullptr;
}

// Stores the fields one by one as little-endian words, with the day of the week before the day.
// GetTime reads the same order, so the two must change together.
void PutTime(uint8_t* p, const MemorySaveTime& t) {
  const uint16_t v[8] = {t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
  for (int i = 0; i < 8; ++i) PutLe16(p + 2 * i, v[i]);
}
MemorySaveTime GetTime(const uint8_t* p) {
  return MemorySaveTime{GetLe16(p),      GetLe16(p + 2),  GetLe16(p + 4),  GetLe16(p + 6),
                        GetLe16(p + 8),  GetLe16(p + 10), GetLe16(p + 12), GetLe16(p + 14)};
}

}  // namespace

// Use fileOut only after a 1: a refused file has already been read into it and may be partly
// processed. A file that cannot be opened gives 0 without a log line, as an empty slot is an
// ordinary case.
int ReadSlotSaveFile(int32_t slot, uint8_t* fileOut) {
  if (!fileOut || !NamesSlotFile(slot, "ReadSlotSaveFile")) return 0;
  char name[kSaveNameSize];
  MakeSaveFileName(name, nullptr, slot, 0);
  if (name[0] == '\0') return 0;
  uint32_t size = 0;
  if (!ReadSaveFile(name, fileOut, kSlotFileSize, &size)) {
    if (FileError != kFileErrorOpen)
      DebugLog(0, kLogScript, "ReadSlotSaveFile: [%s] cannot be read (FileError %d)\n", name, FileError);
    return 0;
  }
  if (const char* fault = SlotFileFault(slot, fileOut, size)) {
    DebugLog(0, kLogScript, "ReadSlotSaveFile: [%s] refused, %s (%u bytes)\n", name, fault, size);
    return 0;
  }
  return 1;
}

const char* SlotFileFault(int32_t slot, uint8_t* file, uint32_t size) {
  char magic[kSaveMagicSize];
  MakeSaveFileName(nullptr, magic, slot, 0);
  return RefusalOf(file, size, kSlotLayout, magic);
}

// Turns an entry's age into its place. With first = 5, entry 45 lies in place (5 + 45) % 48 = 2.
// The limit is the ring's size, not the navigation count, so callers check reachability
// themselves.
uint8_t* MemorySaveImage(int entry) {
  if (entry < 0 || entry >= kMemorySaveCount) return nullptr;
  return Ring().images[(Ring().first + entry) % kMemorySaveCount];
}

MemorySaveTime* MemorySaveTimeOf(int entry) {
  if (entry < 0 || entry >= kMemorySaveCount) return nullptr;
  return &Ring().times[(Ring().first + entry) % kMemorySaveCount];
}

int MemorySaveEntryBack(int32_t stepsBack) {
  // With 10 reachable entries, 0 steps back gives entry 9, 9 steps give entry 0, and 10 steps or
  // -1 give -1. The 64-bit sum keeps extreme step values from overflowing.
  const int64_t i = static_cast<int64_t>(Ring().navigationCount) - stepsBack - 1;
  return i >= 0 && i < Ring().navigationCount ? static_cast<int>(i) : -1;
}

// The images and first stay as they are; since entries count from first, the next push simply
// writes entry 0 there.
void EmptyMemorySaveRing() {
  Ring().navigationCount = 0;
  Ring().writeCount = 0;
  Ring().guard = 0;
}

int PushMemorySave() {
  MemorySaveRingRecord& r = Ring();
  if (!StateImageTaken) {
    DebugLog(0, kLogScript, "PushMemorySave: no page has started yet; nothing is pushed\n");
    return -1;
  }
  if (r.guard != 0) return -1;
  if (r.writeCount >= kMemorySaveCount) {
    // The oldest entry goes; the others keep their places.
    r.first = (r.first + 1) % kMemorySaveCount;
    --r.writeCount;
    --r.navigationCount;
  }
  // In a full ring with first = 0, first becomes 1 and w is 47, so the new entry lands in place (1
  // + 47) % 48 = 0, the one just given up.
  const int w = r.writeCount;
  *MemorySaveTimeOf(w) = LocalTimeNow();
  std::memcpy(MemorySaveImage(w), StateImage, kStateImageSize);
  r.guard = 1;
  // Both counts end just past the new entry. With 10 to write at and 20 reachable, both become 11,
  // and the old entries 11 to 19 can no longer be reached.
  r.writeCount = r.navigationCount = w + 1;
  return w;
}

int ReadMemorySaveResume() {
  char name[kSaveNameSize];
  char magic[kSaveMagicSize];
  MakeSaveFileName(name, magic, kResumeSaveSlot, 0);
  std::unique_ptr<uint8_t[]> file = name[0] ? NewBuffer(kResumeFileSize) : nullptr;
  uint32_t size = 0;
  if (!file || !ReadSaveFile(name, file.get(), kResumeFileSize, &size)) {
    EmptyMemorySaveRing();
    return 0;
  }
  // Read once: the file goes whatever it holds.
  if (!DeleteSaveFile(name)) DebugLog(0, kLogScript, "ReadMemorySaveResume: [%s] cannot be deleted\n", name);
  uint8_t* f = file.get();
  const char* fault = RefusalOf(f, size, kResumeLayout, magic);
  if (!fault) {
    // A matching sum does not prove the counts are in range, so they are tested before the ring is
    // touched. Both counts at 48 pass; a write count above the navigation count does not.
    const int32_t n = GetLeInt(f + kResumeNavigationOffset), w = GetLeInt(f + kResumeWriteOffset),
                  g = GetLeInt(f + kResumeGuardOffset);
    // The counts index the ring.
    if (!(0 <= w && w <= n && n <= kMemorySaveCount) || g < -1 || g > 1) fault = "its counts do not fit the ring";
  }
  if (fault) {
    DebugLog(0, kLogScript, "ReadMemorySaveResume: [%s] refused, %s; the ring is empty\n", name, fault);
    EmptyMemorySaveRing();
    return 0;
  }
  MemorySaveRingRecord& r = Ring();
  // The file holds the entries oldest first, so entry i goes straight into place i.
  r.first = 0;
  for (int i = 0; i < kMemorySaveCount; ++i) {
    std::memcpy(r.images[i], f + kResumeImagesOffset + i * kStateImageSize, kStateImageSize);
    r.times[i] = GetTime(f + kResumeTimesOffset + i * sizeof(MemorySaveTime));
  }
  r.navigationCount = GetLeInt(f + kResumeNavigationOffset);
  r.writeCount = GetLeInt(f + kResumeWriteOffset);
  r.guard = GetLeInt(f + kResumeGuardOffset);
  return 1;
}

int WriteMemorySaveResume() {
  char name[kSaveNameSize];
  char magic[kSaveMagicSize];
  MakeSaveFileName(name, magic, kResumeSaveSlot, 1);
  std::unique_ptr<uint8_t[]> file = name[0] ? NewBuffer(kResumeFileSize) : nullptr;
  if (!file) {
    DebugLog(0, kLogScript, "WriteMemorySaveResume: no name or no memory; the memory saves are not kept\n");
    return 0;
  }
  uint8_t* f = file.get();
  const MemorySaveRingRecord& r = Ring();
  for (int i = 0; i < kMemorySaveCount; ++i) {
    // Reading through the entry accessors straightens the ring, which is why first needs no field
    // in the file. All 48 entries are written, reachable or not, to keep the file size fixed.
    std::memcpy(f + kResumeImagesOffset + i * kStateImageSize, MemorySaveImage(i), kStateImageSize);
    PutTime(f + kResumeTimesOffset + i * sizeof(MemorySaveTime), *MemorySaveTimeOf(i));
  }
  PutLeInt(f + kResumeNavigationOffset, r.navigationCount);
  PutLeInt(f + kResumeWriteOffset, r.writeCount);
  PutLeInt(f + kResumeGuardOffset, r.guard);
  std::memcpy(f + kResumeMagicOffset, magic, kSaveMagicSize);
  // The sum needs the images, times and counts in place, and must be taken before scrambling
  // changes them.
  PutLe32(f + kResumeChecksumOffset,
          SumLeWords(f + kResumeImagesOffset, (kResumePayloadSize - kResumeImagesOffset) / 4));
  DeriveTrailerWord(0);
  uint32_t size = kResumePayloadSize;
  if (!ScrambleBuffer(f, &size, 0) || !WriteSaveFile(name, f, kResumeFileSize)) {
    DebugLog(0, kLogScript, "WriteMemorySaveResume: [%s] not written (FileError %d)\n", name, FileError);
    return 0;
  }
  return 1;
}

int WriteSlotSaveFile(int32_t slot) {
  if (!NamesSlotFile(slot, "ISave")) return 0;
  if (!StateImageTaken) {
    DebugLog(0, kLogScript, "ISave: no page has started yet; slot %d is not written\n", slot);
    return 0;
  }
  // One buffer for every save: a save of 227 KB takes no fresh memory.
  static uint8_t file[kSlotFileSize];
  char name[kSaveNameSize];
  char magic[kSaveMagicSize];
  MakeSaveFileName(name, magic, slot, 1);
  if (name[0] == '\0') return 0;
  uint8_t* f = file;
  // The static buffer still holds the last save's scrambled bytes, so every payload field has to
  // be filled again on each call.
  std::memcpy(f + kSlotImageOffset, StateImage, kStateImageSize);
  PutLe32(f + kSlotChecksumOffset, SumLeWords(f + kSlotImageOffset, kStateImageWords));
  int32_t stamp[6];
  StampWords(LocalTimeNow(), stamp);
  for (int i = 0; i < 6; ++i) PutLe16(f + kSlotTimeOffset + 2 * i, static_cast<uint16_t>(stamp[i]));
  std::memcpy(f + kSlotMagicOffset, magic, kSaveMagicSize);
  DeriveTrailerWord(0);
  // Goes in as the payload size; the buffer is larger because the scrambled form is 8 bytes
  // longer.
  uint32_t size = kSlotPayloadSize;
  if (!ScrambleBuffer(f, &size, 0)) {
    DebugLog(0, kLogScript, "ISave: [%s] not written, it could not be scrambled\n", name);
    return 0;
  }
  if (!WriteSaveFile(name, f, kSlotFileSize)) {
    DebugLog(0, kLogScript, "ISave: [%s] not written (FileError %d); the old file stays\n", name, FileError);
    return 0;
  }
  return 1;
}

// Sets the word and its register together; changing just one would leave scripts and engine with
// different values.
void SetPageHookSetting(int32_t value) {
  PageHookSetting = value;
  SetRegister(kPageHookRegister, value);
}
