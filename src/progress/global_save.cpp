/*
 * Bits, values and choice records live in memory and are mirrored in one file of fixed size. A
 * setter checks its number, changes memory and rewrites the whole file only if something changed;
 * StoreGlobalValue leaves that write to its caller. Writing scrambles the header first and then
 * lays the plain blocks behind it. Reading checks size, header and magic before it touches the
 * data in memory. Both directions convert numbers byte by byte, so the file's byte order does not
 * depend on the machine's.
 */
#include "progress/global_save.h"

#include <cstring>
#include <string>

#include "base/checked.h"
#include "base/debug_log.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "progress/progress_state.h"
#include "resources/data_file.h"
#include "resources/save_files.h"
#include "resources/scrambler.h"

namespace {

GlobalSaveDataRecord& Data() { return Progress.GlobalSaveData; }

// Bit n of a set of 32-bit words, checked against the set's size.
bool BitInRange(const char* table, int32_t n, int32_t count) {
  if (n >= 0 && n < count) return true;
  LogBadIndex(table, n, static_cast<size_t>(count));
  return false;
}
// n must have passed BitInRange, as nothing is checked here. Bit 70 is bit 6 of word 2.
inline bool TestBit(const uint32_t* words, int32_t n) { return (words[n / 32] >> (n % 32)) & 1u; }

// Sets or clears the bit; true when it changed.
bool ChangeBit(uint32_t* words, int32_t n, bool on) {
  // Reporting an unchanged bit as false is what spares the setters a rewrite of the whole file.
  if (TestBit(words, n) == on) return false;
  if (on)
    words[n / 32] |= 1u << (n % 32);
  else
    words[n / 32] &= ~(1u << (n % 32));
  return true;
}

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  // Lowest byte first: 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  // Each byte is widened to unsigned 32 bits before its shift; as a plain int, a high byte shifted
  // by 24 would run into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutWords(uint8_t* out, const uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) PutU32(out + 4 * i, words[i]);
}
void GetWords(const uint8_t* in, uint32_t* words, size_t count) {
  for (size_t i = 0; i < count; ++i) words[i] = GetU32(in + 4 * i);
}

// These tie the file offsets to the array sizes: 28 + 20000 / 8 = 2528, + 3200 / 8 = 2928, + 400 *
// 4 = 4528, + 200 * 8 = 6128. A changed count stops the build until the offsets follow, and it
// also changes the size that ReadGlobalSave accepts.
static_assert(kGlobalSaveReadFlagsOffset == kGlobalSaveTrailerOffset + 8);
static_assert(kGlobalSaveFlagsOffset == kGlobalSaveReadFlagsOffset + sizeof(GlobalSaveDataRecord::ReadFlags));
static_assert(kGlobalSaveValuesOffset == kGlobalSaveFlagsOffset + sizeof(GlobalSaveDataRecord::GlobalFlags));
static_assert(kGlobalSaveChoicesOffset == kGlobalSaveValuesOffset + sizeof(GlobalSaveDataRecord::GlobalValues));
static_assert(kGlobalSaveFileSize == kGlobalSaveChoicesOffset + kChoiceRecordCount * 8);
// The 20 header bytes and their 8-byte trailer must end exactly where the read flags begin, or
// scrambling and the blocks would overlap.
static_assert(kGlobalSaveReadFlagsOffset == ScrambledImageSize(kGlobalSaveHeaderSize));
static_assert(sizeof(ChoiceRecord) == 8);

// The four blocks in the file's layout.
void EncodeBlocks(const GlobalSaveDataRecord& d, uint8_t* file) {
  // The blocks start at offset 28, so the scrambled header in front of them is left as it is.
  PutWords(file + kGlobalSaveReadFlagsOffset, d.ReadFlags, kReadFlagCount / 32);
  PutWords(file + kGlobalSaveFlagsOffset, d.GlobalFlags, kGlobalFlagCount / 32);
  for (int i = 0; i < kGlobalValueCount; ++i)
    PutU32(file + kGlobalSaveValuesOffset + 4 * i, static_cast<uint32_t>(d.GlobalValues[i]));
  for (int i = 0; i < kChoiceRecordCount; ++i) {
    PutU32(file + kGlobalSaveChoicesOffset + 8 * i, static_cast<uint32_t>(d.ChoiceRecords[i].pageId));
    PutU32(file + kGlobalSaveChoicesOffset + 8 * i + 4, d.ChoiceRecords[i].choiceBits);
  }
}

// Replaces all four blocks without checking anything, so the caller must have accepted the file
// first.
void DecodeBlocks(const uint8_t* file, GlobalSaveDataRecord* d) {
  GetWords(file + kGlobalSaveReadFlagsOffset, d->ReadFlags, kReadFlagCount / 32);
  GetWords(file + kGlobalSaveFlagsOffset, d->GlobalFlags, kGlobalFlagCount / 32);
  for (int i = 0; i < kGlobalValueCount; ++i)
    d->GlobalValues[i] = static_cast<int32_t>(GetU32(file + kGlobalSaveValuesOffset + 4 * i));
  for (int i = 0; i < kChoiceRecordCount; ++i) {
    d->ChoiceRecords[i].pageId = static_cast<int32_t>(GetU32(file + kGlobalSaveChoicesOffset + 8 * i));
    d->ChoiceRecords[i].choiceBits = GetU32(file + kGlobalSaveChoicesOffset + 8 * i + 4);
  }
}

}  // namespace

int IsPageRead(int32_t page) {
  if (!BitInRange("ReadFlags", page, kReadFlagCount)) return 0;
  return TestBit(Data().ReadFlags, page) ? 1 : 0;
}

void MarkPageRead(int32_t page) {
  // The range check has to come first because ChangeBit indexes unchecked. A page already read
  // causes no write.
  if (BitInRange("ReadFlags", page, kReadFlagCount) && ChangeBit(Data().ReadFlags, page, true)) WriteGlobalSave();
}

int GetGlobalFlag(int32_t flag) {
  if (!BitInRange("GlobalFlags", flag, kGlobalFlagCount)) return 0;
  return TestBit(Data().GlobalFlags, flag) ? 1 : 0;
}

void SetGlobalFlag(int32_t flag) {
  if (BitInRange("GlobalFlags", flag, kGlobalFlagCount) && ChangeBit(Data().GlobalFlags, flag, true))
    WriteGlobalSave();
}

void ClearGlobalFlag(int32_t flag) {
  if (BitInRange("GlobalFlags", flag, kGlobalFlagCount) && ChangeBit(Data().GlobalFlags, flag, false))
    WriteGlobalSave();
}

int32_t GetGlobalValue(int32_t index) {
  const int32_t* v = CheckedAt(Data().GlobalValues, index, "GlobalValues");
  return v ? *v : 0;
}

bool StoreGlobalValue(int32_t index, int32_t value) {
  int32_t* v = CheckedAt(Data().GlobalValues, index, "GlobalValues");
  // False stands for both a bad index and an equal value; in either case there is nothing to
  // write.
  if (!v || *v == value) return false;
  *v = value;
  return true;
}

void SetGlobalValue(int32_t index, int32_t value) {
  if (StoreGlobalValue(index, value)) WriteGlobalSave();
}

int WriteGlobalSave() {
  // A change made while writing is disabled stays in memory; the next write that goes through
  // carries it along, as the whole record is encoded each time.
  if (!Progress.GlobalWriteEnabled) return 0;
  char name[kSaveNameSize];
  char magic[kSaveMagicSize];
  MakeSaveFileName(name, magic, kGlobalSaveSlot, 1);
  if (name[0] == '\0') return 0;  // logged by MakeSaveFileName

  uint8_t file[kGlobalSaveFileSize] = {};
  PlatformSystemTime now;
  PlatformGetLocalTime(&now);
  const uint16_t stamp[6] = {now.year, now.month, now.day, now.hour, now.minute, now.second};
  // Six 16-bit numbers fill bytes 0 to 11, right up to the magic at offset 12.
  for (int i = 0; i < 6; ++i) PutU16(file + kGlobalSaveTimeOffset + 2 * i, stamp[i]);
  memcpy(file + kGlobalSaveMagicOffset, magic, kSaveMagicSize);
  uint32_t scrambled = kGlobalSaveHeaderSize;
  // Done before the blocks are encoded: only the header and its trailer are scrambled, and the
  // blocks go in plain afterwards.
  if (!ScrambleBuffer(file, &scrambled, 0)) {
    DebugLog(0, kLogScript, "WriteGlobalSave: [%s] not written, the header could not be scrambled\n", name);
    return 0;
  }
  EncodeBlocks(Data(), file);
  if (!WriteSaveFile(name, file, kGlobalSaveFileSize)) {
    DebugLog(0, kLogScript, "WriteGlobalSave: [%s] not written (FileError %d); the old file stays\n", name, FileError);
    return 0;
  }
  return 1;
}

int ReadGlobalSave() {
  char name[kSaveNameSize];
  char magic[kSaveMagicSize];
  MakeSaveFileName(name, magic, kGlobalSaveSlot, 0);
  if (name[0] == '\0') return 0;

  uint8_t file[kGlobalSaveFileSize] = {};
  uint32_t size = 0;
  bool inSaveRoot = ReadSaveFile(name, file, sizeof file, &size) != 0;
  if (!inSaveRoot) {
    // Only a file that cannot be opened counts as not yet written. Any other error ends the read
    // here, so a shipped starting file does not take the place of a save that exists but fails to
    // read.
    if (FileError != kFileErrorOpen) {
      DebugLog(0, kLogScript, "ReadGlobalSave: [%s] cannot be read (FileError %d)\n", name, FileError);
      return 0;
    }
    // Not written yet: a starting file the game ships (loose or archived)
    // is found the way every data file is.
    void* shipped = LoadDataFile(name, 1, 0, &size, 0, 0, 1);
    if (!shipped) return 0;
    // The copy is cut to the buffer, but size keeps the real length, so a file that is too long or
    // too short is still refused below.
    memcpy(file, shipped, size < sizeof file ? size : sizeof file);
    FreeDataFile(shipped);
  }

  const char* fault = nullptr;
  uint32_t header = ScrambledImageSize(kGlobalSaveHeaderSize);
  // The order matters: the size test makes sure the header and blocks are really there, and the
  // magic can be compared only once the header is descrambled.
  if (size != kGlobalSaveFileSize)
    fault = "its size is not 6128 bytes";
  else if (!DescrambleBuffer(file, &header))
    fault = "its header does not descramble";
  else if (memcmp(file + kGlobalSaveMagicOffset, magic, kSaveMagicSize) != 0)
    fault = "its magic is not the game's";
  if (fault) {
    DebugLog(0, kLogScript, "ReadGlobalSave: [%s] refused, %s (%u bytes); the defaults stay\n", name, fault, size);
    // A refused shipped file is only logged, since it did not come from the save root and there is
    // nothing there to move.
    if (inSaveRoot) {
      // Kept for the player, out of the way of the next write.
      char suffix[40];
      MakeBadFileSuffix(suffix, sizeof suffix);
      std::string from, to;
      if (MoveSaveFileAside(name, suffix, &from, &to)) {
        DebugLog(0, kLogScript, "ReadGlobalSave: [%s] moved aside to [%s%s]\n", name, name, suffix);
        PlatformNoticeLine(from + ": the global save is damaged (" + fault + "); kept as " + to +
                           ", the game goes on with its defaults");
      }
    }
    return 0;
  }
  DecodeBlocks(file, &Data());
  return 1;
}

