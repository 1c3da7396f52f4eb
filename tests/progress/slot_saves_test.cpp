// Slot save files and the memory-save ring: the stored bytes, the one slot
// reader and what it refuses, the ring's pushes, guard and controls, and
// the resume file.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "progress/progress_commands.h"
#include "progress/slot_save_commands.h"
#include "progress/slot_saves.h"

namespace {

// A state image whose every word says where it lies.
void FillImage(uint32_t seed) {
  // The seed term shifts the whole image and the index term sets its words apart, both wrapping at
  // 32 bits. Word 0 has no index term, so it is seed * 2654435761, and a test can tell from that
  // word alone which push an entry holds.
  for (size_t i = 0; i < kStateImageWords; ++i) PutLe32(StateImage + 4 * i, seed * 2654435761u + uint32_t(i) * 40503u);
  // Set by hand, because the tests save straight after this without running a page that would take
  // an image.
  StateImageTaken = 1;
}

// Adds to the page fixture an image that passes the checks a load makes. FillImage is enough where
// bytes are merely stored and compared. A test that wants a time back from IFileChk needs this
// image, since for the other one the query gives month 0 and logs a refusal.
class SlotSaves : public PageGame {
 protected:
  // A state image a load takes (the page frame of the system script on the
  // main stack, every other block empty), whose music key, registers and
  // thumbnails say where their words lie, as FillImage's do.
  void FillLoadableImage(uint32_t seed) {
    // The call frame stored below names this script, so a script of that name with a page in it is
    // put in place first.
    Script("_system.gks", ":start\nIPageStart 1\n");
    std::memset(StateImage, 0, kStateImageSize);
    // Here i counts bytes, so i / 4 is the word's index in the whole image and the value is the
    // one FillImage would put there. Both from and bytes must be multiples of 4.
    auto fill = [seed](size_t from, size_t bytes) {
      for (size_t i = from; i < from + bytes; i += 4)
        PutLe32(StateImage + i, seed * 2654435761u + uint32_t(i / 4) * 40503u);
    };
    // The music key is word 0, so it carries seed * 2654435761, which the ring test looks for.
    fill(0, 4);
    fill(image::kRegisters, 4 * image::kSavedRegisterCount);
    fill(image::kThumbnail, 2 * image::kThumbnailSize);
    // Twelve bytes are the eleven characters of the name and its end zero. They go to the first
    // frame of the main stack, as each stack owns kCallStackFrames frames in a row.
    std::memcpy(StateImage + image::kCallStacks + kMainCallStack * kCallStackFrames * sizeof(CallFrame), "_system.gks", 12);
    // A depth of 1 makes that one frame count; the other stacks keep depth 0 from the memset.
    PutLe32(StateImage + image::kCallDepths + 4 * kMainCallStack, 1);
    StateImageTaken = 1;
  }
};

// A slot file made by hand from the payload's layout: checksum, time,
// magic, image, then scrambled with the trailer.
Bytes SlotFileOf(const uint8_t* image, const PlatformSystemTime& t, const char* magic) {
  // The buffer has the stored size from the start, since ScrambleBuffer works in place and puts
  // its trailer behind the payload.
  Bytes f(kSlotFileSize, 0);
  uint32_t sum = 0;
  // The checksum is the wrapping 32-bit sum of the image's words alone; the time and the magic are
  // not part of it.
  for (size_t i = 0; i < kStateImageWords; ++i) sum += GetLe32(image + 4 * i);
  PutLe(f, 0, sum);
  const uint16_t stamp[6] = {t.year, t.month, t.day, t.hour, t.minute, t.second};
  // Six 16-bit fields from offset 4: the second lands at 4 + 2 * 5 = 14 and ends right before the
  // magic at 16.
  for (int i = 0; i < 6; ++i) PutLe(f, 4 + 2 * i, stamp[i], 2);
  std::memcpy(f.data() + 16, magic, 8);
  std::memcpy(f.data() + 24, image, kStateImageSize);
  // Goes in as the payload's length and comes back as the stored length with the trailer.
  uint32_t size = kSlotPayloadSize;
  EXPECT_EQ(ScrambleBuffer(f.data(), &size, 0), 1);
  EXPECT_EQ(size, kSlotFileSize);
  return f;
}

// The payload of a stored file (descrambled), to be changed and stored again.
Bytes Payload(Bytes file) {
  // DescrambleBuffer lowers size to the payload's length, so the resize below cuts the trailer off
  // and Store can add a new one.
  uint32_t size = static_cast<uint32_t>(file.size());
  EXPECT_EQ(DescrambleBuffer(file.data(), &size), 1);
  file.resize(size);
  return file;
}
Bytes Store(Bytes payload) {
  // Keeps the payload's length for ScrambleBuffer while the vector grows to make room for the
  // trailer.
  uint32_t size = static_cast<uint32_t>(payload.size());
  payload.resize(ScrambledImageSize(size));
  EXPECT_EQ(ScrambleBuffer(payload.data(), &size, 0), 1);
  return payload;
}

std::vector<int32_t> Registers(int first, int count) {
  return std::vector<int32_t>(RegisterFile + first, RegisterFile + first + count);
}

// Runs IFileChk, which puts year, month, day, hour, minute and second in registers reg to reg + 5.
// A refused slot changes just reg + 1, the month, to 0, so that is the register to test for
// success.
void CheckSlot(int32_t slot, int reg) { Operands().Int(slot).Int(reg).Run(RunIFileChk); }

// The file that ISave writes is compared with one built by hand. Both go through the same
// ScrambleBuffer, so a change in the scrambler would alter both alike; the pinned bytes and the
// CRC are there to catch that.
TEST_F(SlotSaves, TheSlotFileHasItsKnownBytes) {
  FillImage(7);
  DeriveTrailerWord(0);  // the word ISave derives, in the fixed key mode of the tests
  Operands().Int(3).Run(RunISave);
  const Bytes file = ReadBytes(game_ / "Save" / "QX7D_s03.dat");
  ASSERT_EQ(file.size(), kSlotFileSize);
  EXPECT_EQ(file, SlotFileOf(StateImage, kTestTime, "QX7DS100"));
  // Pinned, so that a change of the layout or the scrambler shows.
  static const uint8_t kFirst64[64] = {
      0x26, 0x60, 0x6f, 0xe5, 0x58, 0x04, 0x08, 0x7f, 0xe9, 0x24, 0x45, 0xc8, 0x3b, 0x9f, 0xfc, 0xfc,
      0xd8, 0xa8, 0x6d, 0x4f, 0xcf, 0x4b, 0x50, 0x4f, 0x9c, 0x98, 0x07, 0x3f, 0x3f, 0xb8, 0xf1, 0x34,
      0x66, 0x7c, 0x94, 0x17, 0xa0, 0x03, 0x65, 0xfa, 0x62, 0x90, 0x5d, 0x9e, 0x78, 0x0e, 0xa6, 0x0c,
      0x27, 0xb9, 0x4b, 0x96, 0xd2, 0x66, 0x67, 0xf1, 0x23, 0x28, 0x03, 0xa9, 0x59, 0x6b, 0xb2, 0x5e,
  };

  EXPECT_EQ(Bytes(file.begin(), file.begin() + 64), Bytes(kFirst64, kFirst64 + 64));
  // The CRC covers the whole file, so a change past the first 64 bytes shows too.
  EXPECT_EQ(crc32(0, file.data(), static_cast<uInt>(file.size())), 0x7b77bf1du);

  // The one reader takes it back: the image lies at 24.
  std::vector<uint8_t> read(kSlotFileSize);
  ASSERT_EQ(ReadSlotSaveFile(3, read.data()), 1);
  EXPECT_EQ(std::memcmp(read.data() + kSlotImageOffset, StateImage, kStateImageSize), 0);
  // The save menu's query shows no time for it: its words are no image a
  // load would take (the reader's refusals and a good file's time follow).
  RegisterFile[201] = 3;
  // Register 201 held 3 before, so the 0 below proves that the month was written and not merely
  // left.
  CheckSlot(3, 200);
  EXPECT_EQ(RegisterFile[201], 0);
  EXPECT_TRUE(Logged("the state image is refused"));
}

// Damage to the image or the magic is done on the descrambled payload and stored again with a
// valid trailer, so the later checks have to find it. Damage to the stored bytes, the key or the
// length is for the earlier ones.
TEST_F(SlotSaves, TheReaderRefusesEveryDamagedFileAndOnlyTheMonthSaysSo) {
  FillLoadableImage(9);
  const Bytes good = SlotFileOf(StateImage, kTestTime, "QX7DS100");
  Bytes flippedImage = Payload(good);
  // Offset 24 is the start of the image. The flipped bit moves the word sum by 16 while the stored
  // checksum stays as it was.
  flippedImage[24 + 5000] ^= 0x10;
  Bytes flippedMagic = Payload(good);
  // The last character of the magic turns from 0 to 1, which gives QX7DS101.
  flippedMagic[16 + 7] ^= 1;
  Bytes badTrailer = Payload(good);
  badTrailer.resize(kSlotPayloadSize - 8);  // stored with the length of a shorter payload
  badTrailer = Store(badTrailer);
  // Padded back to the full size, so that the file's length is right and the trailer has to give
  // it away.
  badTrailer.resize(kSlotFileSize);
  Bytes otherKey = Payload(good);
  // The key is shared state. It is changed for this one Store and set back at once, or the Store
  // calls in the table below and the reader would work with the wrong key.
  DeriveScrambleKey(0x12345678u);
  otherKey = Store(otherKey);
  DeriveScrambleKey(build_settings::kScrambleStartKey);
  Bytes headerFlipped = good;
  headerFlipped[2] ^= 0x40;  // the stored checksum's byte
  struct Case {
    const char* what;
    Bytes file;
    bool valid;
  } cases[] = {
      {"a good file", good, true},
      {"one byte short", Bytes(good.begin(), good.end() - 1), false},
      {"one byte long", [&] { Bytes b = good; b.push_back(0); return b; }(), false},
      {"a flipped image bit", Store(flippedImage), false},
      {"one magic byte off", Store(flippedMagic), false},
      {"a flipped stored byte", headerFlipped, false},
      {"another key", otherKey, false},
      {"a trailer of another length", badTrailer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(game_ / "Save" / "QX7D_s04.dat", c.file);
    // 77 is in none of the expected fields, so a register that still holds it was not written.
    for (int i = 0; i < 6; ++i) RegisterFile[300 + i] = 77;
    CheckSlot(4, 300);
    if (c.valid) {
      EXPECT_EQ(Registers(300, 6), (std::vector<int32_t>{2024, 3, 15, 13, 45, 30}));
    } else {
      EXPECT_EQ(Registers(300, 6), (std::vector<int32_t>{77, 0, 77, 77, 77, 77}));
      EXPECT_TRUE(Logged("QX7D_s04.dat] refused"));
    }
  }
  fs::remove(game_ / "Save" / "QX7D_s04.dat");
  CheckSlot(4, 300);
  EXPECT_EQ(RegisterFile[301], 0) << "a missing file";
  // With 4998 as the first register the month falls on 4999, which starts at 5 so that the write
  // shows.
  RegisterFile[4999] = 5;
  CheckSlot(0x800000, 4998);  // only the registers that exist are written
  EXPECT_EQ(RegisterFile[4999], 0);
}

TEST_F(SlotSaves, SavesComeFromTheLastPageThatTookAnImage) {
  // With 0x10000 in the page mode word page 2 starts without taking an image. ISave 5 therefore
  // stores the image of page 1, with register 5 and the page word both 1, although the script has
  // by then set the register to 2 and started page 2.
  Start("@5 = 1\nIPageStart 1\nWait 1\n@5 = 2\nIGblPageMode 0x10000\nIPageStart 2\nISave 5\n"
        ":idle\nWait 1\nJump \"idle\"\n");
  Step(2);
  std::vector<uint8_t> file(kSlotFileSize);
  ASSERT_EQ(ReadSlotSaveFile(5, file.data()), 1);
  EXPECT_EQ(GetLeInt(file.data() + kSlotImageOffset + image::kRegisters + 4 * 5), 1);
  EXPECT_EQ(GetLeInt(file.data() + kSlotImageOffset + image::kPageWord), 1);
}

TEST_F(SlotSaves, NothingIsSavedBeforeThePageStartsOrUnderTheResumeFilesName) {
  // The first two saves come before a page has started; the last two come after one, but their
  // slots name no slot file. Slot 0x800000 would go to the ring, which is why the navigation count
  // is checked beside the folder.
  Start("ISave 0\nISave 0x800000\nIPageStart 1\nISave 0x10000\nISave 0x1FFFF\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  EXPECT_FALSE(fs::exists(game_ / "Save"));
  EXPECT_FALSE(fs::exists(game_ / "00"));
  EXPECT_EQ(MemorySaveRing.navigationCount, 0);
  EXPECT_TRUE(Logged("no page has started yet"));
  EXPECT_TRUE(Logged("slot 0x10000 names no slot file"));
}

TEST_F(SlotSaves, AFailedWriteKeepsTheOldFile) {
  FillImage(1);
  Operands().Int(3).Run(RunISave);
  const Bytes before = ReadBytes(game_ / "Save" / "QX7D_s03.dat");
  ASSERT_EQ(before.size(), kSlotFileSize);
  // A different image, so that a partly replaced file could not pass for the old one below.
  FillImage(2);
  SetDataWriteFailure(100000);
  Operands().Int(3).Run(RunISave);
  // Ends the forced failure; left on, it would reach later writes.
  SetDataWriteFailure(-1);
  EXPECT_EQ(FileError, kFileErrorWrite);
  EXPECT_TRUE(Logged("ISave: [Save\\QX7D_s03.dat] not written (FileError 49)"));
  EXPECT_EQ(ReadBytes(game_ / "Save" / "QX7D_s03.dat"), before);
  // No file named with a dot and the slot's name may be left behind by the failed write.
  EXPECT_TRUE(FilesStartingWith(game_ / "Save", ".QX7D_s03").empty());
}

TEST_F(SlotSaves, FortyNinePushesKeepTheNewest48WithTheirTimes) {
  // The push number is both the minute and the image's seed, so an entry can be known by its time
  // and by its first word. 49 is still a valid minute.
  for (uint16_t push = 1; push <= 49; ++push) {
    PlatformSystemTime t = kTestTime;
    t.minute = push;
    PlatformSetCalendarOverride(&t);
    FillLoadableImage(push);
    // A push sets the guard to 1 and the guard holds off the next one, so it is cleared before
    // each.
    MemorySaveRing.guard = 0;
    // The return value is the index of the entry written: 0 for the first push, 47 for the 48th,
    // and 47 again for the 49th, because the oldest entry has dropped out.
    EXPECT_EQ(PushMemorySave(), push <= 48 ? push - 1 : 47);
  }
  EXPECT_EQ(MemorySaveRing.navigationCount, 48);
  EXPECT_EQ(MemorySaveRing.writeCount, 48);
  EXPECT_EQ(MemorySaveRing.guard, 1);
  // Slots 0x800000 and up count back from the newest entry: 0 is push 49 and 47 is push 2, the
  // oldest one left.
  for (int32_t back : {0, 1, 20, 47}) {
    SCOPED_TRACE(back);
    CheckSlot(0x800000 | back, 200);
    const int32_t push = 49 - back;
    EXPECT_EQ(Registers(200, 6), (std::vector<int32_t>{2024, 3, 15, 13, push, 30}));
    // The entry IFileChk reads is the one a load of that slot takes.
    const uint8_t* entry = MemorySaveImage(MemorySaveEntryBack(back));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(GetLe32(entry), push * 2654435761u);
  }
  CheckSlot(0x800000 | 48, 200);
  EXPECT_EQ(RegisterFile[201], 0) << "the first push is gone";
  // A push after a load from the ring drops the newer entries.
  MemorySaveRing.writeCount = 10;
  MemorySaveRing.guard = 0;
  // The new entry goes to index 10 and ends the ring there, so the navigation count falls from 48
  // to 11.
  EXPECT_EQ(PushMemorySave(), 10);
  EXPECT_EQ(MemorySaveRing.navigationCount, 11);
}

TEST_F(SlotSaves, OnePushPerPage) {
  // Each Wait ends one Step, so the steps below see the pages one by one. Page 1 pushes once, page
  // 2 is a continuation by its second operand and leaves the guard set, and page 3 clears it for a
  // second push.
  Start("IFileSet 1, \"_system.gks\"\nIPageInit\nIPageStart 1\nISave 0x800000\nISave -1\nWait 1\nIPageStart 2, 1\nISave 0x800000\nWait 1\n"
        "IPageStart 3\nISave 0x800000\n:idle\nWait 1\nJump \"idle\"\n");
  Step();
  EXPECT_EQ(MemorySaveRing.navigationCount, 1) << "-1 is a push too, held off by the guard";
  EXPECT_FALSE(fs::exists(game_ / "QX7D_gbl.dat"));
  Step();
  EXPECT_EQ(MemorySaveRing.navigationCount, 1) << "a continuation page does not re-arm";
  Step();
  EXPECT_EQ(MemorySaveRing.navigationCount, 2);
}

// In the operations used here 16, 32, 48 and 144 read the navigation count, the write count, the
// guard and the hook setting into a register; the number one higher sets the same value.
TEST_F(SlotSaves, IQSaveCtrlReadsAndMovesTheCounts) {
  FillImage(1);
  for (int i = 0; i < 10; ++i) {
    MemorySaveRing.guard = 0;
    PushMemorySave();
  }
  auto ctrl = [](int32_t op, std::initializer_list<int32_t> args) {
    Operands o;
    o.Int(op);
    for (int32_t a : args) o.Int(a);
    o.Run(RunIQSaveCtrl);
  };
  ctrl(33, {20});
  EXPECT_EQ(MemorySaveRing.writeCount, 10) << "past the reachable entries: nothing";
  // The write count may not pass the navigation count, so cutting the latter to 3 pulls the former
  // down from 10 as well.
  ctrl(17, {3});
  EXPECT_EQ(MemorySaveRing.navigationCount, 3);
  EXPECT_EQ(MemorySaveRing.writeCount, 3);
  MemorySaveRing.guard = 0;
  EXPECT_EQ(PushMemorySave(), 3);
  // The push before made both counts 4 and the guard 1. Moving the write count back to 2 leaves
  // the other two alone, hence 4, 2, 1 below.
  ctrl(33, {2});
  ctrl(16, {100});
  ctrl(32, {101});
  ctrl(48, {102});
  EXPECT_EQ(Registers(100, 3), (std::vector<int32_t>{4, 2, 1}));
  // -1 gives a count of 0, here and with operation 17 below.
  ctrl(33, {-1});
  EXPECT_EQ(MemorySaveRing.writeCount, 0);
  ctrl(49, {});
  EXPECT_EQ(MemorySaveRing.guard, -1);
  // Without an operand the hook setting becomes -1, as the guard did with 49.
  ctrl(145, {});
  ctrl(144, {103});
  EXPECT_EQ(RegisterFile[103], -1);
  SetPageHookSetting(0x10001);
  ctrl(144, {104});
  EXPECT_EQ(RegisterFile[104], 0x10001);
  EXPECT_EQ(RegisterFile[23], 0x10001);
  ctrl(17, {-1});
  EXPECT_EQ(MemorySaveRing.navigationCount, 0);
  ctrl(0, {});
  EXPECT_EQ(MemorySaveRing.guard, 0);

  // A name whose last part has no dot gets .gks. The name is cut to 255 characters before that, so
  // 300 letters become 255 and the extension, 259 in all.
  struct Hook {
    std::string file, stored;
  } hooks[] = {
      {"hooks", "hooks.gks"},
      {"hooks.txt", "hooks.txt"},
      {"sub.d\\hooks", "sub.d\\hooks.gks"},  // a dot in a folder is no extension
      {std::string(300, 'h'), std::string(255, 'h') + ".gks"},
  };
  for (const Hook& h : hooks) {
    Operands().Int(128).Str(h.file).Str("at").Run(RunIQSaveCtrl);
    EXPECT_EQ(std::string(Progress.PageHookFile), h.stored);
    EXPECT_STREQ(Progress.PageHookLabel, "at");
  }
}

// WriteRing leaves the ring empty in memory and the file on disk, so the counts a test then finds
// must have been read from the file.
class ResumeFile : public SlotSaves {
 protected:
  // Ten pushes, the ring written out, then emptied.
  Bytes WriteRing() {
    for (uint16_t push = 1; push <= 10; ++push) {
      FillImage(push);
      MemorySaveRing.guard = 0;
      PushMemorySave();
    }
    // 7 against a navigation count of 10, so that a mix-up of the two counts in the file would
    // show.
    MemorySaveRing.writeCount = 7;
    EXPECT_EQ(WriteMemorySaveResume(), 1);
    EmptyMemorySaveRing();
    return ReadBytes(game_ / "00");
  }
};

TEST_F(ResumeFile, TheRingComesBackFromTheFileWhichGoes) {
  const Bytes file = WriteRing();
  ASSERT_EQ(file.size(), kResumeFileSize);
  EXPECT_FALSE(fs::exists(game_ / "00.")) << "on disk the name's dot is dropped";
  // Zeroed by hand, so that its first word below can come from nowhere but the file.
  std::memset(MemorySaveImage(3), 0, kStateImageSize);
  Operands().Int(1).Run(RunIQSaveCtrl);
  EXPECT_EQ(MemorySaveRing.navigationCount, 10);
  EXPECT_EQ(MemorySaveRing.writeCount, 7);
  EXPECT_EQ(MemorySaveRing.guard, 1);
  // Entries count from 0 and pushes from 1, so entry 3 holds the image of push 4.
  EXPECT_EQ(GetLe32(MemorySaveImage(3)), 4 * 2654435761u);
  EXPECT_FALSE(fs::exists(game_ / "00"));
  Operands().Int(1).Run(RunIQSaveCtrl);
  EXPECT_EQ(MemorySaveRing.navigationCount, 0) << "read once: a second read finds no file";
}

TEST_F(ResumeFile, AFileThatFailsATestEmptiesTheRingAndGoes) {
  const Bytes good = WriteRing();
  // Puts new counts into a good payload and sums the words from kResumeImagesOffset to the
  // payload's end again, so that a refusal is due to the counts and not to the checksum.
  auto withCounts = [&](int32_t nav, int32_t write, int32_t guard) {
    Bytes p = Payload(good);
    PutLe(p, kResumeNavigationOffset, static_cast<uint32_t>(nav));
    PutLe(p, kResumeWriteOffset, static_cast<uint32_t>(write));
    PutLe(p, kResumeGuardOffset, static_cast<uint32_t>(guard));
    uint32_t sum = 0;
    for (size_t i = kResumeImagesOffset; i < kResumePayloadSize; i += 4) sum += GetLe32(p.data() + i);
    PutLe(p, kResumeChecksumOffset, sum);
    return Store(p);
  };
  // The cases mark out the rule 0 <= write count <= navigation count <= 48. A guard of -1 or 1 is
  // taken, one of 2 is not.
  struct Case {
    const char* what;
    Bytes file;
    bool taken;
  } cases[] = {
      {"the good file", good, true},
      {"counts that fit", withCounts(48, 0, -1), true},
      {"a write count past the navigation count", withCounts(3, 5, 0), false},
      {"a navigation count past the ring", withCounts(49, 2, 0), false},
      {"a negative write count", withCounts(3, -1, 0), false},
      {"a guard of 2", withCounts(3, 1, 2), false},
      {"one byte short", Bytes(good.begin(), good.end() - 1), false},
      {"a flipped byte", [&] { Bytes b = good; b[5000000] ^= 4; return b; }(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts above 0, so that a refusal is seen to empty the ring and not just to leave it alone.
    MemorySaveRing.navigationCount = 5;
    WriteBytes(game_ / "00", c.file);
    EXPECT_EQ(ReadMemorySaveResume(), c.taken ? 1 : 0);
    EXPECT_EQ(MemorySaveRing.navigationCount, c.taken ? MemorySaveRing.navigationCount : 0);
    // The file goes whether it was taken or refused, so a bad one is not tried again at the next
    // read.
    EXPECT_FALSE(fs::exists(game_ / "00"));
  }
}

}  // namespace
