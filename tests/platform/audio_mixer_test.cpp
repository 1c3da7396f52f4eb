// The software mixer, pulled by hand through the headless device: the gain
// law per side, formats and rates, the loop section at the exact frame,
// notifications, wrapping writes and saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Opens the headless device for each test and closes it afterwards, so buffers are heard only when
// a test calls Render.
class Mixer : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformAudioUseHeadless(true);
    ASSERT_TRUE(PlatformAudioOpen());
  }
  void TearDown() override { PlatformAudioClose(); }

  // Creates a buffer of exactly the given size and fills it from byte 0. A frame takes channels *
  // bits / 8 bytes, so 16-bit stereo takes 4. It uses EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  static int32_t Make(uint16_t channels, uint16_t bits, uint32_t rate, const void* data, uint32_t bytes) {
    AudioBufferFormat f{channels, bits, rate, static_cast<uint16_t>(channels * bits / 8), 0};
    int32_t id = PlatformAudioCreateBuffer(f, bytes);
    EXPECT_NE(id, 0);
    EXPECT_EQ(PlatformAudioWrite(id, 0, data, bytes), bytes);
    return id;
  }
  // Pulls the next frames of the mix as interleaved stereo: left of frame i is at 2 * i, right at
  // 2 * i + 1. Successive calls carry on where the last one stopped.
  static std::vector<int16_t> Render(uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    PlatformAudioRender(out.data(), frames);
    return out;
  }
};

// Root mean square of one side over the frames from up to but not including to. The range must not
// be empty, as the sum is divided by its length.
double Rms(const std::vector<int16_t>& v, int side, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(v[2 * i + side]) * v[2 * i + side];
  return std::sqrt(sum / double(to - from));
}

// Decibels of an amplitude ratio: 0.5 gives about -6. The ratio must be above 0.
double Db(double ratio) { return 20.0 * std::log10(ratio); }

// A sine of amplitude a at f Hz: frames x channels (the same on each).
std::vector<int16_t> Sine(size_t frames, int channels, uint32_t rate, double f, double a) {
  std::vector<int16_t> v(frames * channels);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) v[i * channels + c] = static_cast<int16_t>(std::lround(a * std::sin(2 * kPi * f * i / rate)));
  return v;
}

TEST_F(Mixer, EachSideFollowsTheGainLaw) {
  struct Case {
    const char* what;
    uint16_t channels, bits;
    uint32_t rate;
    int32_t volume, pan;
  };
  const Case cases[] = {
      {"stereo full", 2, 16, 44100, 0, 0},
      {"stereo -6 dB", 2, 16, 44100, -600, 0},
      {"pan right only", 2, 16, 44100, 0, 10000},
      {"pan left only", 1, 16, 44100, 0, -10000},
      {"silent", 2, 16, 44100, -10000, 0},
      {"volume and pan", 2, 16, 44100, -2500, 3000},
      {"mono both sides, no centre law", 1, 16, 44100, -1000, 0},
      {"8-bit mono", 1, 8, 44100, -1200, -500},
      {"22050 Hz mono", 1, 16, 22050, -300, 2000},
      {"-50 dB on one side", 2, 16, 44100, 0, -5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A quarter of a second at either rate. The 8820 frames rendered below are 0.2 s, so playback
    // never reaches the seam of the loop, where the sine would jump.
    const size_t frames = c.rate / 4;
    std::vector<int16_t> s16 = Sine(frames, c.channels, c.rate, 441.0, 20000.0);
    std::vector<uint8_t> s8;
    const void* data = s16.data();
    uint32_t bytes = static_cast<uint32_t>(s16.size() * 2);
    double sourceRms = 20000.0 / std::sqrt(2.0);
    if (c.bits == 8) {
      std::vector<int16_t> t = Sine(frames, c.channels, c.rate, 441.0, 100.0);
      // 8-bit samples are unsigned around 128, so amplitude 100 runs from 28 to 228. One step is
      // worth 256 on the 16-bit output, hence the factor in sourceRms.
      for (int16_t v : t) s8.push_back(static_cast<uint8_t>(v + 128));
      data = s8.data();
      bytes = static_cast<uint32_t>(s8.size());
      sourceRms = 100.0 * 256 / std::sqrt(2.0);
    }
    int32_t id = Make(c.channels, c.bits, c.rate, data, bytes);
    PlatformAudioSetVolume(id, c.volume);
    PlatformAudioSetPan(id, c.pan);
    PlatformAudioPlay(id, true);
    std::vector<int16_t> out = Render(8820);
    // Hundredths of a decibel per side. A pan to the right lowers only the left side, and a pan to
    // the left only the right. Volume -2500 with pan 3000 gives -5500 on the left and -2500 on the
    // right, that is -55 and -25 dB.
    const int32_t attenuation[2] = {c.volume - std::max(c.pan, 0), c.volume + std::min(c.pan, 0)};
    for (int side = 0; side < 2; ++side) {
      double rms = Rms(out, side, 0, 8820);
      // A silent side is compared with exactly 0, since the logarithm of 0 has no finite value.
      if (attenuation[side] <= kAudioSilence) {
        EXPECT_EQ(rms, 0.0) << "side " << side;
      } else {
        EXPECT_NEAR(Db(rms / sourceRms), attenuation[side] / 100.0, 0.1) << "side " << side;
      }
    }
    // Released before the next case, so one buffer at a time is in the mix.
    PlatformAudioReleaseBuffer(id);
  }
}

TEST_F(Mixer, AtZeroDecibelsSamplesPassUnchanged) {
  // Includes both ends of the 16-bit range, so any scaling, rounding or clipping at full volume
  // would show. The 16 bytes are four stereo frames, and two more are rendered after them.
  std::vector<int16_t> pcm = {1, -1, 32767, -32768, 12345, -23456, 0, 7};
  int32_t id = Make(2, 16, 44100, pcm.data(), 16);
  PlatformAudioPlay(id, false);
  std::vector<int16_t> out = Render(6);
  EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 8), pcm);
  EXPECT_EQ(out[8], 0);  // played once, then silence
  // Starting values that differ from the expected answers, so the call has to write both.
  uint32_t frame = 99;
  bool playing = true;
  ASSERT_TRUE(PlatformAudioGetCursor(id, &frame, &playing));
  EXPECT_FALSE(playing);
  EXPECT_EQ(frame, 0u);  // back at the start, as a replay expects
}

TEST_F(Mixer, HalfRateMonoKeepsPitchAndLength) {
  const size_t frames = 22050 / 2;  // half a second at 22050 Hz
  std::vector<int16_t> pcm = Sine(frames, 1, 22050, 1000.0, 16000.0);
  int32_t id = Make(1, 16, 22050, pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
  PlatformAudioPlay(id, false);
  // The 11025 source frames become 22050 output frames; 100 more are rendered to see where the
  // sound stops.
  std::vector<int16_t> out = Render(2 * frames + 100);
  bool playing = true;
  PlatformAudioGetCursor(id, nullptr, &playing);
  EXPECT_FALSE(playing);
  // It sounds for exactly twice its frames, at the same pitch.
  size_t last = 0;
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (out[2 * i] != 0) last = i;
  // The last sample that is not zero must be in output frame 22047, 22048 or 22049.
  EXPECT_GE(last, 2 * frames - 3);
  EXPECT_LT(last, 2 * frames);
  int crossings = 0;
  for (size_t i = 1; i < 2 * frames; ++i)
    if ((out[2 * i - 2] < 0) != (out[2 * i] < 0)) ++crossings;
  EXPECT_NEAR(crossings, 1000, 4);  // 1000 Hz for half a second: 1000 sign changes
  // Every source frame comes out on the even output frames, the midpoints between.
  for (size_t i = 0; i + 1 < frames; i += 97) {
    // Source frame i is output frame 2 * i, whose left sample has index 4 * i; the frame after it,
    // at 4 * i + 2, is interpolated. The tolerance of 0.51 allows a half to be rounded either way.
    EXPECT_EQ(out[4 * i], pcm[i]);
    EXPECT_NEAR(out[4 * i + 2], (pcm[i] + pcm[i + 1]) / 2.0, 0.51);
  }
}

TEST_F(Mixer, SumsSaturateInsteadOfWrapping) {
  std::vector<int16_t> loud(200, 30000), low(200, -30000);
  int32_t a = Make(1, 16, 44100, loud.data(), 400);
  int32_t b = Make(1, 16, 44100, loud.data(), 400);
  int32_t c = Make(1, 16, 44100, low.data(), 400);
  int32_t d = Make(1, 16, 44100, low.data(), 400);
  PlatformAudioPlay(a, true);
  PlatformAudioPlay(b, true);
  std::vector<int16_t> out = Render(100);
  // 30000 + 30000 = 60000 is held at 32767; wrapped to 16 bits it would come out as -5536.
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[199], 32767);
  // The loud pair must stop first, or it would cancel the low pair and the sum would be 0.
  PlatformAudioStop(a);
  PlatformAudioStop(b);
  PlatformAudioPlay(c, true);
  PlatformAudioPlay(d, true);
  out = Render(100);
  EXPECT_EQ(out[0], -32768);
}

TEST_F(Mixer, LoopSectionSplicesAtTheExactFrame) {
  std::vector<int16_t> ramp(1000);
  // Each sample equals its frame number, so the output tells which source frame was played.
  for (int i = 0; i < 1000; ++i) ramp[i] = static_cast<int16_t>(i);
  int32_t id = Make(1, 16, 44100, ramp.data(), 2000);
  int jumps = 0;
  // The callback gets the address of jumps as its user pointer and counts each jump.
  ASSERT_TRUE(PlatformAudioSetLoop(id, 100, 300, [](void* user, int32_t index) {
    EXPECT_EQ(index, kAudioLoopJump);
    ++*static_cast<int*>(user);
  }, &jumps));
  PlatformAudioPlay(id, false);  // the section loops whether or not the buffer does
  std::vector<int16_t> out = Render(300 + 200 * 5);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(out[2 * i], i) << i;
  // From output frame 300 on, the section of 200 frames repeats: 300 plays source frame 100, 499
  // plays 299, and 500 plays 100 again. The end frame, 300, is itself never played.
  for (int i = 300; i < 1300; ++i) ASSERT_EQ(out[2 * i], 100 + (i - 300) % 200) << i;
  EXPECT_EQ(jumps, 6);  // at 300, 500, ..., 1300: each time the end is reached
}

TEST_F(Mixer, LoopPointsOutsideTheBufferAreBounded) {
  std::vector<int16_t> ramp(100);
  // Runs from 1 to 100 and leaves out 0, so a 0 in the output can only be silence.
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<int16_t>(i + 1);
  int32_t id = Make(1, 16, 44100, ramp.data(), 200);
  // An end past the buffer is its end; a negative start is 0.
  PlatformAudioSetLoop(id, -40, 5000, nullptr, nullptr);
  PlatformAudioPlay(id, false);
  std::vector<int16_t> out = Render(150);
  EXPECT_EQ(out[2 * 99], 100);
  EXPECT_EQ(out[2 * 100], 1);
  // A start at or after the end is no section: played once, it stops.
  PlatformAudioStop(id);
  // Moves the cursor back to the first frame, so the second playback can be compared by the same
  // indexes.
  PlatformAudioSetCursor(id, 0);
  PlatformAudioSetLoop(id, 60, 60, nullptr, nullptr);
  PlatformAudioPlay(id, false);
  out = Render(150);
  EXPECT_EQ(out[2 * 99], 100);
  EXPECT_EQ(out[2 * 100], 0);
}

TEST_F(Mixer, NotificationsFireAsTheCursorPassesAndWritesWrap) {
  std::vector<int16_t> zero(400, 0);
  int32_t id = Make(1, 16, 44100, zero.data(), 800);
  std::vector<int32_t> fired;
  // Frame positions. The callback receives the index into this list, not the frame.
  const uint32_t at[] = {99, 199, 299, 399};
  ASSERT_TRUE(PlatformAudioSetNotifications(id, at, 4, [](void* user, int32_t i) {
    static_cast<std::vector<int32_t>*>(user)->push_back(i);
  }, &fired));
  PlatformAudioPlay(id, true);
  Render(99);
  EXPECT_TRUE(fired.empty());  // frame 99 not yet played
  Render(1);
  EXPECT_EQ(fired, std::vector<int32_t>({0}));
  // With the 100 frames before, this makes 450: the cursor passes 199, 299 and 399, wraps, and
  // stops at 50, short of reaching 99 a second time.
  Render(350);
  EXPECT_EQ(fired, std::vector<int32_t>({0, 1, 2, 3}));
  // A write that runs past the end continues at the start.
  std::vector<int16_t> marks = {11, 22, 33, 44};
  // The write offset is in bytes, while the cursor below counts frames. Byte 796 is frame 398 of
  // 400, so 11 and 22 fill the last two frames and 33 and 44 go into frames 0 and 1. An offset of
  // 800, the buffer's size, is refused and writes nothing.
  EXPECT_EQ(PlatformAudioWrite(id, 796, marks.data(), 8), 8u);
  EXPECT_EQ(PlatformAudioWrite(id, 800, marks.data(), 8), 0u);
  PlatformAudioSetCursor(id, 398);
  std::vector<int16_t> out = Render(4);
  EXPECT_EQ(out[0], 11);
  EXPECT_EQ(out[2], 22);
  EXPECT_EQ(out[4], 33);
  EXPECT_EQ(out[6], 44);
}

TEST_F(Mixer, RefusesFormatsItCannotPlay) {
  std::vector<int16_t> pcm(64);
  AudioBufferFormat ok{2, 16, 44100, 4, 0};
  EXPECT_TRUE(PlatformAudioFormatSupported(ok));
  // One fault at a time, with the frame size otherwise matching: no channels, nine channels, 24
  // bits, a frame size of 3 where 4 is needed, and rates of 50 and 300000.
  AudioBufferFormat bad[] = {
      {0, 16, 44100, 0, 0}, {9, 16, 44100, 18, 0}, {2, 24, 44100, 6, 0},
      {2, 16, 44100, 3, 0}, {1, 8, 50, 1, 0},      {1, 8, 300000, 1, 0},
  };
  for (const AudioBufferFormat& f : bad) {
    EXPECT_FALSE(PlatformAudioFormatSupported(f));
    EXPECT_EQ(PlatformAudioCreateBuffer(f, 128), 0);
  }
  EXPECT_EQ(PlatformAudioCreateBuffer(ok, 3), 0);  // less than a frame
}

TEST_F(Mixer, SixChannelsFollowTheSpeakerTable) {
  // 5.1 in the order of its mask: front left, front right, centre, low
  // frequency, back left, back right. One speaker at a time.
  const float expected[6][2] = {{1, 0}, {0, 1}, {0.7071f, 0.7071f}, {0, 0}, {0.7071f, 0}, {0, 0.7071f}};
  for (int speaker = 0; speaker < 6; ++speaker) {
    std::vector<int16_t> pcm(6 * 100, 0);
    // Gives one speaker a constant 10000 and leaves the other five at 0, so the output is that
    // speaker's row of the table times 10000. The centre gives 7071 on both sides, and the
    // low-frequency channel gives nothing.
    for (int i = 0; i < 100; ++i) pcm[i * 6 + speaker] = 10000;
    AudioBufferFormat f{6, 16, 44100, 12, 0x3F};
    int32_t id = PlatformAudioCreateBuffer(f, 1200);
    PlatformAudioWrite(id, 0, pcm.data(), 1200);
    PlatformAudioPlay(id, false);
    std::vector<int16_t> out = Render(10);
    EXPECT_NEAR(out[0], 10000 * expected[speaker][0], 1) << speaker;
    EXPECT_NEAR(out[1], 10000 * expected[speaker][1], 1) << speaker;
    PlatformAudioReleaseBuffer(id);
  }
}

TEST_F(Mixer, WithoutAnOpenDeviceNothingIsMade) {
  PlatformAudioClose();
  AudioBufferFormat f{1, 16, 44100, 2, 0};
  EXPECT_EQ(PlatformAudioCreateBuffer(f, 100), 0);
  // Filled with 5 beforehand, to show that rendering without a device overwrites the block with
  // silence and does not leave it as it was.
  std::vector<int16_t> out(20, 5);
  PlatformAudioRender(out.data(), 10);
  EXPECT_EQ(out, std::vector<int16_t>(20, 0));
  // Opens the device again so that TearDown closes an open one, as in the other tests.
  ASSERT_TRUE(PlatformAudioOpen());
}

}  // namespace
