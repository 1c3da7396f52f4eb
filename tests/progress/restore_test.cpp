// Loads: a slot save or a memory save puts the game back into the state of
// its page start, and the page starts again from there; the save menus'
// queries; the resume point and the call stacks of the contexts.
#include <cstring>
#include <string>
#include <vector>

#include "effects/saved_effects.h"
#include "graphics/surface_commands.h"
#include "progress/page_table.h"
#include "progress/progress_numbers.h"
#include "progress/slot_save_commands.h"
#include "restore_fixture.h"
#include "sound/sound_commands.h"
#include "text/message_state.h"
#include "text/text_view.h"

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

}  // namespace
