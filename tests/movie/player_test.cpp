/*
 * Opens movie players on clips built in memory and checks picture, sound and time against each
 * other. Time moves as sound is pulled, 16 ms a step or 100 ms a block, and in one test by a clock
 * set by hand. The picture due is read back as a frame number through the colour at its centre, to
 * be compared with the 40 ms that a frame lasts. A player is closed before the lock it was opened
 * with goes away.
 */
#include <cmath>

#include "movie_fixture.h"

// Has to stand outside the unnamed namespace: declared inside, it would name a different function
// with internal linkage and fail to link.
int64_t MovieNestedOpenAttempts();

namespace {

// Declared first in a test, so it is destroyed last and the setting outlasts an OpenClip declared
// after it. The destructor sets false and not the earlier value, so two of these must not be
// nested.
struct WaitOn {
  WaitOn() { SetMovieWaitForDecode(true); }
  ~WaitOn() { SetMovieWaitForDecode(false); }
};

// Turns the current picture into a frame number by matching its centre pixel to the colour table.
// At 160 x 120 that pixel is 160 * 60 + 80 = 9680. Returns -1 while there is no picture.
int FrameShown(MoviePlayer* p) {
  MovieFrame f;
  MovieTakeFrame(p, &f);
  if (!f.pixels) return -1;
  return NearestTableColour(f.pixels[f.width * (f.height / 2) + f.width / 2]);
}

TEST(MoviePlayer, OpensAClipAndShowsEachFrameAtItsTime) {
  WaitOn wait;
  std::vector<uint8_t> clip = MakeClip(ClipSpec(30));
  std::mutex lock;
  std::string error;
  MoviePlayer* p = OpenMoviePlayer(MemorySource(clip), MovieContainers::Mpeg, &lock, &error);
  ASSERT_NE(p, nullptr) << error;
  int w = 0, h = 0;
  ASSERT_TRUE(MovieVideoSize(p, &w, &h));
  EXPECT_EQ(w, 160);
  EXPECT_EQ(h, 120);
  EXPECT_TRUE(MovieHasSound(p));
  // The length is in units of 100 ns, so dividing by 10000 gives milliseconds: 30 frames of 40 ms
  // are 1200, give or take two frames.
  EXPECT_NEAR(MovieLength(p) / 10000.0, 1200.0, 80.0);
  MovieRun(p);
  StepPuller puller;
  // The step that starts it hears its first 16 ms and shows frame 0.
  puller.Pull(p);
  EXPECT_EQ(FrameShown(p), 0);
  int completions = 0;
  for (int k = 1; k <= 90; ++k) {
    puller.Pull(p);
    // After step k the time is 16 * k ms. Step 5 is at 80 ms and shows frame 2; step 73, at 1168
    // ms, reaches frame 29, which then stays up through the steps past the end.
    int expect = std::min(16 * k / 40, 29);
    EXPECT_EQ(FrameShown(p), expect) << "step " << k;
    // Summed over the steps, so the end must be reported exactly once, whichever step reports it.
    completions += MovieTakeCompletion(p);
  }
  EXPECT_EQ(completions, 1);
  CloseMoviePlayer(p);
}

}  // namespace

namespace {

// Keeps the lock beside the player that uses it. The destructor body closes the player before the
// members are destroyed, so the lock is still there during the close. A failed open leaves player
// null, which tests must check before using it.
struct OpenClip {
  std::vector<uint8_t> bytes;
  std::mutex lock;
  MoviePlayer* player = nullptr;
  explicit OpenClip(const MovieRecipe& recipe) : bytes(MakeClip(recipe)) {
    std::string error;
    player = OpenMoviePlayer(MemorySource(bytes), MovieContainers::Mpeg, &lock, &error);
    EXPECT_NE(player, nullptr) << error;
  }
  ~OpenClip() { CloseMoviePlayer(player); }
};

TEST(MoviePlayer, SeeksToTheExactFrame) {
  WaitOn wait;
  OpenClip clip(ClipSpec(75, 0));
  ASSERT_NE(clip.player, nullptr);
  const struct {
    int64_t ms;
    int frame;
  } cases[] = {{1000, 25}, {1020, 25}, {990, 24}, {0, 0}, {2960, 74}, {2500, 62}, {40, 1}, {9000, 74}};
  for (const auto& c : cases) {
    // The player is never run here: a seek alone must change the picture. The target is rounded
    // down to a frame, so 1020 ms / 40 gives 25 and 990 ms gives 24. At 9000 ms, past the 3000 ms
    // clip, the last frame shows while the position still reports the time asked for.
    MovieSeek(clip.player, c.ms * 10000);
    EXPECT_EQ(MoviePosition(clip.player), c.ms * 10000);
    EXPECT_EQ(FrameShown(clip.player), c.frame) << c.ms << " ms";
  }
}

TEST(MoviePlayer, APauseHoldsTimeAndPicture) {
  WaitOn wait;
  OpenClip clip(ClipSpec(50));
  ASSERT_NE(clip.player, nullptr);
  MovieRun(clip.player);
  StepPuller puller;
  for (int k = 0; k <= 10; ++k) puller.Pull(clip.player);  // 160 ms: frame 4
  EXPECT_EQ(FrameShown(clip.player), 4);
  // The step that pauses it stays silent; what the step before played
  // (160 ms to 176 ms) counts, and then the time stands.
  MoviePause(clip.player);
  puller.Pull(clip.player);
  int64_t held = MoviePosition(clip.player);
  EXPECT_NEAR(held, 176 * 10000, 227);  // within a frame of 44.1 kHz
  for (int k = 0; k < 20; ++k) puller.Pull(clip.player);
  EXPECT_EQ(MoviePosition(clip.player), held);
  EXPECT_EQ(FrameShown(clip.player), 4);
  for (int16_t s : puller.last) EXPECT_EQ(s, 0);
  // The step that runs it again is heard; the time moves from the next one.
  MovieRun(clip.player);
  puller.Pull(clip.player);
  EXPECT_EQ(MoviePosition(clip.player), held);
  // The pull before this loop restarted the sound without moving the time, so nine further pulls
  // add 9 * 16 = 144 ms.
  for (int k = 0; k < 9; ++k) puller.Pull(clip.player);
  EXPECT_NEAR(MoviePosition(clip.player) - held, 9 * 160000, 227);
}

// Root mean square of one side of interleaved stereo, side 0 being left and 1 right; 0 if there
// are no samples. A sine of amplitude 10000 gives about 7071.
double Rms(const std::vector<int16_t>& s, int side) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = static_cast<size_t>(side); i < s.size(); i += 2, ++n) sum += double(s[i]) * s[i];
  return n ? std::sqrt(sum / n) : 0;
}

TEST(MoviePlayer, SoundComesAtTheMixerRateWithTheMoviesTone) {
  WaitOn wait;
  MovieRecipe recipe = ClipSpec(50, 441);
  recipe.toneHzRight = 882;
  recipe.toneAmplitude = 10000;
  OpenClip clip(recipe);
  ASSERT_NE(clip.player, nullptr);
  MovieRun(clip.player);
  std::vector<int16_t> all, block(2 * 4410);
  // 25 blocks of 4410 frames make 2.5 s, half a second more than the movie has. A block counts
  // towards the position once the next one is read, hence 24 blocks in the check below.
  for (int i = 0; i < 25; ++i) {
    MovieBeginSoundPass();
    MovieReadSound(clip.player, block.data(), 4410);
    all.insert(all.end(), block.begin(), block.end());
  }
  // Takes the stretch from 0.5 s to 1 s, away from the start and end of the sound. Indexes are
  // doubled because each frame holds two samples.
  std::vector<int16_t> middle(all.begin() + 2 * 22050, all.begin() + 2 * 44100);
  EXPECT_NEAR(Rms(middle, 0), 10000 / std::sqrt(2.0), 300);
  EXPECT_NEAR(Rms(middle, 1), 10000 / std::sqrt(2.0), 300);
  // 441 Hz on the left: 100 frames a period; 882 Hz on the right: 50.
  int crossingsL = 0, crossingsR = 0;
  for (size_t i = 2; i < middle.size(); i += 2) {
    crossingsL += (middle[i - 2] < 0) != (middle[i] < 0);
    crossingsR += (middle[i - 1] < 0) != (middle[i + 1] < 0);
  }
  // A sine changes sign twice a period: 22050 frames hold 220.5 periods on the left, so 441
  // changes, and 882 on the right.
  EXPECT_NEAR(crossingsL, 2 * 22050 / 100, 4);
  EXPECT_NEAR(crossingsR, 2 * 22050 / 50, 4);
  // The sound is 2 s: then it has played out and the time runs on in silence.
  EXPECT_EQ(MoviePosition(clip.player), 24 * 4410 * kMovieTimeUnits / kMovieSoundRate);
  // Block still holds the last read, from 2.4 s on, which is past the sound.
  EXPECT_NEAR(Rms(std::vector<int16_t>(block.begin(), block.end()), 0), 0, 1);
}

TEST(MoviePlayer, WithoutASoundDeviceTheClockTimesIt) {
  WaitOn wait;
  OpenClip clip(ClipSpec(50));
  ASSERT_NE(clip.player, nullptr);
  // Static because the lambda captures nothing and so could not read an ordinary local.
  static uint32_t now = 1000;
  MovieUseClock(clip.player, [] { return now; });
  MovieRun(clip.player);
  now += 400;
  EXPECT_EQ(FrameShown(clip.player), 10);
  MoviePause(clip.player);
  now += 400;
  EXPECT_EQ(FrameShown(clip.player), 10);
  MovieRun(clip.player);
  // The 400 ms spent paused do not count: 400 + 1600 = 2000 ms is the full length of 50 frames, so
  // the end is reported and the last frame stays.
  now += 1600;
  EXPECT_EQ(FrameShown(clip.player), 49);
  EXPECT_EQ(MovieTakeCompletion(clip.player), 1);
  // Taking the completion clears it, so a second call finds none.
  EXPECT_EQ(MovieTakeCompletion(clip.player), 0);
}

TEST(MoviePlayer, DamagedDataSkipsToTheNextGoodFrameAndEndsWithTheData) {
  WaitOn wait;
  std::vector<uint8_t> bytes = MakeClip(ClipSpec(50, 0));
  // Damage a stretch in the first third, and cut the last quarter off.
  for (size_t i = bytes.size() / 4; i < bytes.size() / 4 + 300; ++i) bytes[i] ^= 0x5A;
  // Three quarters of the data hold roughly 37 of the 50 frames, which is why the last frame is
  // expected between 30 and 45.
  bytes.resize(bytes.size() * 3 / 4);
  std::mutex lock;
  std::string error;
  MoviePlayer* p = OpenMoviePlayer(MemorySource(bytes), MovieContainers::Mpeg, &lock, &error);
  ASSERT_NE(p, nullptr) << error;
  MovieRun(p);
  StepPuller puller;
  int last = -1, completions = 0, steps = 0;
  // The cap of 400 steps, 6.4 s, ends the loop even if no completion comes.
  for (; steps < 400 && !completions; ++steps) {
    puller.Pull(p);
    int f = FrameShown(p);
    if (f >= 0) {
      EXPECT_GE(f, last);
      last = f;
    }
    completions += MovieTakeCompletion(p);
  }
  EXPECT_EQ(completions, 1);
  EXPECT_GT(last, 30);
  EXPECT_LT(last, 45);
  CloseMoviePlayer(p);
}

std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

TEST(MoviePlayer, HostileFilesNeitherCrashNorReadAnythingElse) {
  WaitOn wait;
  std::vector<uint8_t> good = MakeClip(ClipSpec(10, 0));
  std::vector<uint8_t> garbage(20000);
  uint32_t x = 12345;
  // A fixed seed gives the same bytes on each run. The unsigned arithmetic wraps by definition,
  // and the top byte of each value is taken.
  for (uint8_t& b : garbage) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    MovieContainers containers;
  } cases[] = {
      {"empty", {}, MovieContainers::Mpeg},
      {"garbage", garbage, MovieContainers::Mpeg},
      {"garbage as a further stream", garbage, MovieContainers::MpegAviAsf},
      {"truncated to its first pack", std::vector<uint8_t>(good.begin(), good.begin() + 40), MovieContainers::Mpeg},
      {"ffconcat list", Text("ffconcat version 1.0\nfile 'other.MPG'\nfile '/etc/passwd'\n"), MovieContainers::Mpeg},
      {"concat protocol", Text("concat:other.MPG|other.MPG"), MovieContainers::MpegAviAsf},
      {"subfile protocol", Text("subfile,,start,0,end,0,,:other.MPG"), MovieContainers::Mpeg},
      {"HLS playlist", Text("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nhttp://127.0.0.1:9/a.ts\n#EXTINF:10,\nother.MPG\n#EXT-X-ENDLIST\n"),
       MovieContainers::MpegAviAsf},
  };
  // The count is compared with its value before the cases, so attempts made earlier do not matter.
  int64_t opensBefore = MovieNestedOpenAttempts();
  for (const auto& c : cases) {
    std::mutex lock;
    std::string error;
    MoviePlayer* p = OpenMoviePlayer(MemorySource(c.bytes), c.containers, &lock, &error);
    // Either outcome is accepted: no player, or one that has no video and yields no picture. Both
    // must leave a message in error.
    if (p) {
      EXPECT_FALSE(MovieVideoSize(p, nullptr, nullptr)) << c.name;
      MovieRun(p);
      StepPuller puller;
      for (int k = 0; k < 5; ++k) puller.Pull(p);
      MovieFrame f;
      MovieTakeFrame(p, &f);
      EXPECT_EQ(f.pixels, nullptr) << c.name;
      CloseMoviePlayer(p);
    }
    EXPECT_FALSE(error.empty()) << c.name;
  }
  EXPECT_EQ(MovieNestedOpenAttempts(), opensBefore);
}

}  // namespace
