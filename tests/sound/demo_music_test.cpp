// The demo's music, as its synthesiser writes it: the loop section joins
// without a seam, through the engine's own streamed playback.
#include <sys/wait.h>

#include "sound_fixture.h"

namespace sound_test {
namespace {

class DemoMusic : public SoundTest {};

TEST_F(DemoMusic, LoopsWithoutASeam) {
  const fs::path tool = fs::path(TOOLS_BIN_DIR) / "sndsynth";
  if (!fs::exists(tool)) GTEST_SKIP() << "sndsynth is not built";
  const std::string program = tool.string(), sound = (dir_ / "Sound").string();
  std::string cmd = "'" + program + "' '" + sound + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const int32_t loopStart = 88200, loopEnd = 441000;
  std::ifstream in(dir_ / "Sound" / "bgm01.ogg", std::ios::binary);
  std::string ogg((std::istreambuf_iterator<char>(in)), {});
  std::vector<int16_t> ref = DecodeReference(ogg);
  ASSERT_GT(ref.size() / 2, size_t(loopEnd));
  // The file goes on past the loop end as the section starts again: what
  // the jump plays next is what would have come.
  double diff = 0, level = 0;
  for (int32_t i = 0; i < 4410; ++i) {
    double a = ref[2 * (loopStart + i)], b = ref[2 * (loopEnd + i)];
    diff += (a - b) * (a - b);
    level += a * a;
  }
  EXPECT_LT(std::sqrt(diff / level), 0.1);  // within the coding noise
  // Played with its loop through the streamed path and the headless pull:
  // the step across the jump is no larger than the steps inside the section.
  std::vector<int16_t> out;
  PlatformAudioSetCapture(
      [](void* user, const int16_t* f, uint32_t n) {
        static_cast<std::vector<int16_t>*>(user)->insert(static_cast<std::vector<int16_t>*>(user)->end(), f, f + 2 * n);
      },
      &out);
  ASSERT_EQ(OpenStreamChannel(0, "Sound\\bgm01.ogg"), 1);
  ASSERT_EQ(PlayStreamChannel(0, "Sound\\bgm01.ogg", loopStart, loopEnd, 100, 100), 1);
  for (int k = 0; k < 700; ++k) AdvanceSoundOutput(16);  // 11.2 s: past the first jump
  PlatformAudioSetCapture(nullptr, nullptr);
  ASSERT_GT(out.size() / 2, size_t(loopEnd) + 100);
  int maxStep = 0;
  for (int32_t i = loopStart; i + 1 < loopEnd; ++i) maxStep = std::max(maxStep, std::abs(out[2 * (i + 1)] - out[2 * i]));
  EXPECT_LE(std::abs(out[2 * loopEnd] - out[2 * (loopEnd - 1)]), maxStep);
  EXPECT_EQ(out[2 * loopEnd], ref[2 * loopStart]);  // the section again, sample for sample
}

}  // namespace
}  // namespace sound_test
