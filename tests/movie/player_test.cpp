#include <cmath>

#include "movie_fixture.h"

int64_t MovieNestedOpenAttempts();

namespace {

struct WaitOn {
  WaitOn() { SetMovieWaitForDecode(true); }
  ~WaitOn() { SetMovieWaitForDecode(false); }
};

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
  EXPECT_NEAR(MovieLength(p) / 10000.0, 1200.0, 80.0);
  MovieRun(p);
  StepPuller puller;
  // The step that starts it hears its first 16 ms and shows frame 0.
  puller.Pull(p);
  EXPECT_EQ(FrameShown(p), 0);
  int completions = 0;
  for (int k = 1; k <= 90; ++k) {
    puller.Pull(p);
    int expect = std::min(16 * k / 40, 29);
    EXPECT_EQ(FrameShown(p), expect) << "step " << k;
    completions += MovieTakeCompletion(p);
  }
  EXPECT_EQ(completions, 1);
  CloseMoviePlayer(p);
}

}  // namespace
