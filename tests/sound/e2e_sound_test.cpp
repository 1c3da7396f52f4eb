// Whole games with sounds, run headless as gkrun runs them: each side's
// level per window of logic steps against the gain law, the step a command
// starts sounding on, and gkrun --audio's file (exact sizes, the same bytes
// on every run, also after an early quit).
#include <sys/wait.h>

#include "script/e2e_harness.h"
#include "platform/clock.h"
#include "shell/startup.h"
#include "sound/voices.h"
#include "sound_fixture.h"

namespace sound_test {
namespace {

constexpr double kAmplitude = 30000.0;

// The first output frame of logic step k (counted from 1).
uint64_t StepStart(int k) { return uint64_t(k - 1) * 7056 / 10; }

// The law: each side's level in dB for masters and script volumes.
std::pair<double, double> Law(int32_t masterL, int32_t masterR, int32_t volL, int32_t volR) {
  int32_t l = masterL * volL / 100, r = masterR * volR / 100;
  int32_t v = 100 * std::clamp(std::max(l, r), 0, 100) - 10000;
  int32_t p = 100 * std::clamp(r - l, -100, 100);
  return {(v - std::max(p, 0)) / 100.0, (v + std::min(p, 0)) / 100.0};
}

class SoundGame : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine makes the game's folder current; it goes with the game.
    old_ = fs::current_path();
    // 2 s of a 441 Hz tone (a whole number of periods per window), full
    // level at the first frame.
    std::vector<int16_t> tone(88200);
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = static_cast<int16_t>(std::lround(kAmplitude * std::cos(2 * kPi * 441.0 * double(i) / 44100)));
    game_.AddFile("Sound/SEtone.WAV", Wav(1, 44100, tone));
    PlatformAudioSetCapture(
        [](void* user, const int16_t* frames, uint32_t count) {
          auto* v = static_cast<std::vector<int16_t>*>(user);
          v->insert(v->end(), frames, frames + size_t(count) * 2);
        },
        &out_);
  }
  void TearDown() override {
    PlatformAudioSetCapture(nullptr, nullptr);
    fs::current_path(old_);
  }

  // Each side's level over steps [first, last].
  std::pair<double, double> Level(int first, int last) const {
    size_t a = StepStart(first), b = StepStart(last + 1);
    double rmsRef = kAmplitude / std::sqrt(2.0);
    return {Db(Rms(out_, 0, a, b) / rmsRef), Db(Rms(out_, 1, a, b) / rmsRef)};
  }

  fs::path old_;
  E2eGame game_;
  std::vector<int16_t> out_;
};

TEST_F(SoundGame, EachSideFollowsTheLawWindowByWindow) {
  game_.AddScript("_system.gks",
                  ":start\n"
                  "Wait 4\n"
                  "PcmPlay 1, \"SEtone\", 0, -1, 100, 25\n"
                  "Wait 20\n"
                  "PcmVol 1, 50, 80, 0\n"
                  "Wait 20\n"
                  "SeMVol 50, 100\n"
                  "Wait 20\n"
                  "PcmVol 1, 100, 100, 0\n"
                  "Wait 20\n"
                  "PcmStop 1\n"
                  ":idle\n"
                  "Wait 1\n"
                  "Jump \"idle\"\n");
  E2eResult r = game_.Run(110);
  ASSERT_EQ(r.exitStatus, 0);
  ASSERT_EQ(out_.size(), size_t(StepStart(111)) * 2);  // 705.6 frames a step, no farewell voice
  // The play of step 5 sounds from that step's first frame on.
  size_t first = 0;
  while (first < out_.size() / 2 && out_[2 * first] == 0) ++first;
  EXPECT_EQ(first, StepStart(5));
  struct Window {
    int from, to;
    std::pair<double, double> law;
  };
  const Window windows[] = {
      {5, 24, Law(100, 100, 100, 25)},  // left 0 dB, right -75 dB
      {25, 44, Law(100, 100, 50, 80)},
      {45, 64, Law(50, 100, 100, 25)},  // the master scales the stored volumes
      {65, 84, Law(50, 100, 100, 100)},
  };
  for (const Window& w : windows) {
    auto level = Level(w.from, w.to);
    EXPECT_NEAR(level.first, w.law.first, 0.1) << "steps " << w.from << "-" << w.to;
    EXPECT_NEAR(level.second, w.law.second, 0.1) << "steps " << w.from << "-" << w.to;
  }
  // Each Wait 20 holds 20 steps: the commands run at steps 5, 25, 45, 65
  // and 85, where the stop gives silence from the step's first frame.
  EXPECT_NE(out_[2 * (StepStart(85) - 1)], 0);
  for (size_t i = 2 * StepStart(85); i < out_.size(); ++i) ASSERT_EQ(out_[i], 0) << i;
}

TEST_F(SoundGame, LoopingWavAndTheLoopSection) {
  std::vector<int16_t> ramp(4000);
  for (int i = 0; i < 4000; ++i) ramp[i] = static_cast<int16_t>(i + 1);
  game_.AddFile("Sound/SEramp.WAV", Wav(1, 44100, ramp));
  game_.AddScript("_system.gks",
                  ":start\n"
                  "PcmPlay 2, \"SEramp\", 1000, 3000, 100, 100\n"
                  ":idle\n"
                  "Wait 1\n"
                  "Jump \"idle\"\n");
  E2eResult r = game_.Run(30);
  ASSERT_EQ(r.exitStatus, 0);
  for (size_t i = 0; i < out_.size() / 2; ++i) {
    int expected = i < 3000 ? int(i) + 1 : 1001 + int((i - 3000) % 2000);
    ASSERT_EQ(out_[2 * i], expected) << i;
  }
}

// gkrun --audio, run as its users run it.
class GkrunAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(fs::path(TOOLS_BIN_DIR) / "gkrun")) GTEST_SKIP() << "gkrun is not built";
    std::string ogg = EncodeOggVorbis(SteppedTone(), 2, 44100, 0.3f);
    game_.AddFile("Sound/bgm.ogg", ogg);
    game_.AddFile("Sound/SEhit.WAV", Wav(2, 22050, Sine(4410, 2, 22050, 880.0, 9000.0)));
  }
  int Run(const std::string& args) {
    const std::string gkrun = (fs::path(TOOLS_BIN_DIR) / "gkrun").string(), dir = game_.Dir().string();
    std::string cmd = "'" + gkrun + "' '" + dir + "' " + args + " >/dev/null 2>&1";
    int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
  }
  E2eGame game_;
};

TEST_F(GkrunAudio, FileHasExactSizesAndTheSameBytesEveryRun) {
  game_.AddScript("_system.gks",
                  ":start\n"
                  "MPlay 0, \"bgm\", 44100, 88200, 100, 80\n"
                  "Wait 30\n"
                  "PcmPlay 3, \"SEhit\", -1, -1, 100, 100\n"
                  "Wait 100\n"
                  "PcmPlay 3, \"SEhit\", 0, -1, 60, 100\n"
                  ":idle\n"
                  "Wait 1\n"
                  "Jump \"idle\"\n");
  fs::path a = game_.Dir() / "a.wav", b = game_.Dir() / "b.wav";
  ASSERT_EQ(Run("--steps 300 --audio '" + a.string() + "'"), 0);
  ASSERT_EQ(Run("--steps 300 --audio '" + b.string() + "'"), 0);
  std::string first = Read(a), second = Read(b);
  const uint32_t frames = 300 * 7056 / 10;
  ASSERT_EQ(first.size(), 44 + size_t(frames) * 4);
  EXPECT_EQ(first.substr(0, 4), "RIFF");
  EXPECT_EQ(U32At(first, 4), 36 + frames * 4);
  EXPECT_EQ(first.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(U32At(first, 24), 44100u);
  EXPECT_EQ(U32At(first, 28), 176400u);
  EXPECT_EQ(first.substr(36, 4), "data");
  EXPECT_EQ(U32At(first, 40), frames * 4);
  EXPECT_TRUE(first == second);  // the same bytes, threads and all
  // Sound is there: the music from the first step on.
  EXPECT_NE(U32At(first, 44 + 4 * 10), 0u);
}

TEST_F(GkrunAudio, EarlyQuitAndBadArguments) {
  game_.AddScript("_system.gks",
                  ":start\n"
                  "MPlay 0, \"bgm\", 0, -1, 100, 100\n"
                  "Wait 20\n"
                  "@10 = 1\n"
                  ":idle\n"
                  "Wait 1\n"
                  "Jump \"idle\"\n");
  fs::path a = game_.Dir() / "quit.wav";
  ASSERT_EQ(Run("--steps 500 --audio '" + a.string() + "'"), 0);
  std::string file = Read(a);
  const uint32_t frames = 21 * 7056 / 10;  // the quit of step 21 ends the run
  ASSERT_EQ(file.size(), 44 + size_t(frames) * 4);
  EXPECT_EQ(U32At(file, 40), frames * 4);
  // A file that cannot be written, a missing name: status 2.
  EXPECT_EQ(Run("--steps 5 --audio /nonexistent-folder/x.wav"), 2);
  EXPECT_EQ(Run("--steps 5 --audio"), 2);
}

}  // namespace
}  // namespace sound_test

namespace sound_test {
namespace {

class FarewellWait : public SoundTest {};

// The wait for the farewell voice takes 8 ms of output per turn, and only
// as long as the voice plays.
TEST_F(FarewellWait, PullsEightMillisecondsPerTurnUntilTheVoiceEnds) {
  WriteFile("Sound/bye.WAV", Wav(1, 44100, Dc(4410, 1, 5000)));  // 100 ms
  SetSysVoice(1, 1, 1, 1, "bye");
  std::vector<int16_t> out;
  PlatformAudioSetCapture(
      [](void* user, const int16_t* f, uint32_t n) {
        static_cast<std::vector<int16_t>*>(user)->insert(static_cast<std::vector<int16_t>*>(user)->end(), f, f + 2 * n);
      },
      &out);
  ASSERT_EQ(PlaySystemVoice(kSystemVoiceChannel, 1, 1), 1);
  // The engine's clock moves by hand here, as in every headless run.
  const bool manual = PlatformIsManualClock();
  PlatformUseManualClock(true);
  uint32_t waited = WaitForFarewellVoice(IsSystemVoiceBusy);
  PlatformUseManualClock(manual);
  PlatformAudioSetCapture(nullptr, nullptr);
  EXPECT_EQ(waited, 104u);  // 13 turns: the voice ends inside the 13th
  EXPECT_EQ(out.size() / 2, size_t(waited) * 441 / 10);
  EXPECT_EQ(out[2 * 4409], 5000);  // played to its last frame
  EXPECT_EQ(out[2 * 4410], 0);
  EXPECT_FALSE(IsSystemVoiceBusy(0));
}

}  // namespace
}  // namespace sound_test
