// The slots through the graphics core and the mixer: pictures in the movie
// window and in the bound surface step by step, mixed streams, the sound's
// level through the masters, and a headless run's shot.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "graphics/draw_chr.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "platform/present.h"
#include "resources/archive.h"
#include "script/chr_scripts.h"
#include "script/e2e_harness.h"
#include "slots_fixture.h"
#include "sound/sound.h"

namespace {

class MovieOutputs : public MovieSlots {
 protected:
  void SetUp() override {
    MovieSlots::SetUp();
    ResetGraphicsState();
    ASSERT_EQ(DSLcreate(kPrimaryFormat44kStereo16), 1);
    InitMovies();
    PlatformAudioSetCapture(
        [](void* user, const int16_t* frames, uint32_t count) {
          auto* out = static_cast<std::vector<int16_t>*>(user);
          out->insert(out->end(), frames, frames + 2 * count);
        },
        &heard_);
  }
  void TearDown() override {
    PlatformAudioSetCapture(nullptr, nullptr);
    ReleaseAllMovies();
    PlatformRemoveMovieWindows();
    ResetSound();
    ResetGraphicsState();
    MovieSlots::TearDown();
  }
  // One logic step as the engine runs it: the step's sound, then (once a
  // frame) the movies' poll.
  void EngineStep() {
    PlatformAdvanceClock(16);
    AdvanceSoundOutput(16);
    PollMovieEvents();
  }
  // The table colour shown at (x, y) of the picture the presenter shows.
  int WindowFrameAt(int x, int y) {
    std::vector<uint32_t> page(800 * 600, 0);
    PlatformDrawPresenterOverlays(page.data(), 800 * 4, 800, 600);
    return NearestTableColour(page[static_cast<size_t>(y) * 800 + x]);
  }
  // Draws a Chr of the bound surface into surface 11 and reads its centre.
  int SurfaceFrame() {
    ChrRecord* chr = CreateChr(5);
    chr->sourceSurface = 10;
    chr->destSurface = 11;
    chr->sourceWidth = 160;
    chr->sourceHeight = 120;
    chr->shown = 1;
    chr->alpha = 255;
    DrawChr(11, 5, nullptr);
    FreeChr(5);
    return NearestTableColour(SurfPixelAt(GetSurf(11), 80, 60));
  }
  std::vector<int16_t> heard_;
};

// Steps counted as the movie's time passes: a step counts when the movie ran
// at the end of the step before (the step that shows or runs it again
// counts none, the step that pauses it still counts: what the step before
// played was heard).
TEST_F(MovieOutputs, EachStepShowsTheFrameWhoseTimeHasComeInWindowAndSurface) {
  AddClip("Movie/op.MPG", ClipSpec(50));
  ASSERT_EQ(DXGLcreateSurf(10, 160, 120, kSurfHeap), 1);
  ASSERT_EQ(DXGLcreateSurf(11, 160, 120, kSurfHeap), 1);
  MovieS(kMovieOpLoad, 0, "op", {10, 100, 50, -1, -1, 1, 0});
  EXPECT_EQ(Graphics.NoDrawFlag, 1);
  int k = 0, expect = 0;
  bool ranBefore = false;
  auto step = [&](int pause) {
    if (pause >= 0) MovieS(kMovieOpPause, 0, "", {pause});
    AdvanceSoundOutput(16);
    PlatformAdvanceClock(16);
    PollMovieEvents();
    if (ranBefore) ++k;
    ranBefore = Movies.slots[0].running && !Movies.slots[0].paused;
    expect = std::min(16 * k / 40, 49);
  };
  step(-1);  // the step that showed it
  EXPECT_EQ(WindowFrameAt(180, 110), 0);
  EXPECT_EQ(SurfaceFrame(), 0);
  for (int n = 1; n <= 140 && Movies.slots[0].graph; ++n) {
    int action = n == 30 ? 1 : n == 45 ? 0 : -1;  // paused from step 30 to 45
    step(action);
    if (!Movies.slots[0].graph) break;
    ASSERT_EQ(WindowFrameAt(180, 110), expect) << "step " << n << ", k " << k;
    ASSERT_EQ(SurfaceFrame(), expect) << "step " << n;
  }
  // It ended and was released, after its last frame was shown.
  EXPECT_EQ(Movies.slots[0].graph, nullptr);
  EXPECT_EQ(Graphics.NoDrawFlag, 0);
  EXPECT_GE(16 * k, 2000);
}

TEST_F(MovieOutputs, ALoopingMovieShowsItsFramesAgainFromTheStart) {
  AddClip("Movie/op.MPG", ClipSpec(10));
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1, 1});
  EngineStep();
  std::vector<int> shown;
  for (int n = 1; n <= 60; ++n) {
    EngineStep();
    shown.push_back(WindowFrameAt(80, 60));
  }
  // 400 ms, then the sound's end; from the first step showing frame 0
  // again, frame 16 j / 40.
  size_t again = 0;
  for (size_t i = 20; i < shown.size() && !again; ++i)
    if (shown[i] == 0 && shown[i - 1] == 9) again = i;
  ASSERT_GT(again, 0u);
  for (size_t j = 0; again + j < shown.size() && 16 * j < 400; ++j)
    EXPECT_EQ(shown[again + j], static_cast<int>(16 * j / 40)) << j;
  EXPECT_NE(Movies.slots[0].graph, nullptr);
}

TEST_F(MovieOutputs, TwoStreamsMixInTheirRectangleWithTheirAlpha) {
  AddClip("Movie/base.MPG", ClipSpec(25, 0));
  MovieRecipe white = ClipSpec(25, 0);
  white.colours = {0xF0F0F0};
  AddClip("Movie/over.MPG", white);
  MovieS(kMovieOpLoadStream, 0, "base", {0, 0, 0, 800, 600, 1, 0});
  MovieS(kMovieOpLoadStream, 0, "over", {0, 400, 0, 400, 300, 0, 2});
  MovieS(kMovieOpShow, 0);
  for (int i = 0; i < 6; ++i) EngineStep();  // 80 ms: frame 2 of stream 0
  std::vector<uint32_t> page(800 * 600, 0);
  PlatformDrawPresenterOverlays(page.data(), 800 * 4, 800, 600);
  auto px = [&](int x, int y) { return page[size_t(y) * 800 + x]; };
  EXPECT_EQ(NearestTableColour(px(200, 450)), 2);
  EXPECT_EQ(NearestTableColour(px(399, 150)), 2);
  // Half of stream 1 (0xF0) over frame 2 of stream 0: 0xF0 over 0x80 / 0x10 / 0x10.
  uint32_t base = TableColour(2), mixed = px(600, 150);
  for (int shift : {0, 8, 16}) {
    int expect = (0xF0 + int((base >> shift) & 0xFF)) / 2;
    EXPECT_NEAR(int((mixed >> shift) & 0xFF), expect, 12) << shift;
  }
  EXPECT_EQ(NearestTableColour(px(600, 450)), 2);
}

double SideDb(const std::vector<int16_t>& s, int side, size_t from, size_t to, double reference) {
  double sum = 0;
  for (size_t i = from * 2 + side; i < to * 2; i += 2) sum += double(s[i]) * s[i];
  double rms = std::sqrt(sum / double(to - from));
  return 20 * std::log10(std::max(rms, 1e-9) / reference);
}

TEST_F(MovieOutputs, TheSoundTakesTheMastersOfItsClassWhenShown) {
  MovieRecipe tone = ClipSpec(75, 441);
  tone.toneAmplitude = 20000;
  AddClip("Movie/ef_rain.MPG", tone);
  AddClip("Movie/op.MPG", tone);
  const double reference = 20000 / std::sqrt(2.0);
  // SE masters 50 and 100: left -50 dB, right 0 dB; the BGM ones are apart.
  Sound.MasterVolume[2 * kSoundClassSe] = 50;
  Sound.MasterVolume[2 * kSoundClassSe + 1] = 100;
  Sound.MasterVolume[2 * kSoundClassBgm] = 100;
  Sound.MasterVolume[2 * kSoundClassBgm + 1] = 80;
  MovieS(kMovieOpLoad, 0, "ef_rain", {0, 0, 0, -1, -1, 0, 0});
  EngineStep();
  // A master changed while it plays does not reach it.
  Sound.MasterVolume[2 * kSoundClassSe] = 100;
  for (int i = 0; i < 60; ++i) EngineStep();
  size_t from = heard_.size() / 2 - 22050, to = heard_.size() / 2;
  EXPECT_NEAR(SideDb(heard_, 0, from, to, reference), -50.0, 0.5);
  EXPECT_NEAR(SideDb(heard_, 1, from, to, reference), 0.0, 0.5);
  MovieS(kMovieOpRelease, 0);
  heard_.clear();
  // Any other name takes the BGM masters: 100 and 80 give right -20 dB.
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 0, 0});
  for (int i = 0; i < 60; ++i) EngineStep();
  from = heard_.size() / 2 - 22050;
  to = heard_.size() / 2;
  EXPECT_NEAR(SideDb(heard_, 0, from, to, reference), 0.0, 0.5);
  EXPECT_NEAR(SideDb(heard_, 1, from, to, reference), -20.0, 0.5);
}

TEST_F(MovieOutputs, ReleasesWhileDecodingAndASurfaceFreedMeanwhileAreSafe) {
  AddClip("Movie/long.MPG", ClipSpec(250));
  for (int round = 0; round < 6; ++round) {
    ASSERT_EQ(DXGLcreateSurf(10, 160, 120, kSurfHeap), 1);
    MovieS(kMovieOpLoad, round % 8, "long", {10, 0, 0, -1, -1, 1, 1});
    for (int i = 0; i < round; ++i) EngineStep();
    // The bound surface goes while the movie plays: its pictures are skipped.
    DXGLdestroySurf(10);
    EngineStep();
    EXPECT_EQ(GetSurf(10), nullptr);
    MovieS(kMovieOpRelease, round % 8);
    EXPECT_EQ(Movies.slots[round % 8].graph, nullptr);
  }
}

TEST_F(MovieOutputs, AMemoryCopyIsWhatThePlayerReads) {
  WriteFile(game_ / "QX7D_Grp.fpk", BuildFpk("Movie\\", {{"op.MPG", MakeClip(ClipSpec(50, 0))}}));
  ASSERT_EQ(MountArchive("QX7D_Grp.fpk", 0), 1);
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1 | 0x10000, 0});
  // The archive goes: the movie plays on from its copy.
  UnmountAllArchives();
  std::filesystem::remove(game_ / "QX7D_Grp.fpk");
  EngineStep();
  for (int k = 1; k <= 100; ++k) {
    EngineStep();
    ASSERT_EQ(WindowFrameAt(80, 60), 16 * k / 40) << k;
  }
}

TEST_F(MovieOutputs, APausedMovieComesBackFromADisplaySwitchAtItsFrame) {
  AddClip("Movie/base.MPG", ClipSpec(100, 0));
  MovieRecipe white = ClipSpec(100, 0);
  white.colours = {0xF0F0F0};
  AddClip("Movie/over.MPG", white);
  MovieS(kMovieOpLoadStream, 0, "base", {0, 0, 0, 800, 600, 1, 0});
  MovieS(kMovieOpLoadStream, 0, "over", {0, 400, 0, 400, 300, 0, 2});
  MovieS(kMovieOpShow, 0);
  for (int i = 0; i < 30; ++i) EngineStep();
  MovieS(kMovieOpPause, 0, "", {1});
  EngineStep();
  std::vector<uint32_t> before(800 * 600), after(800 * 600);
  PlatformDrawPresenterOverlays(before.data(), 800 * 4, 800, 600);
  SuspendMovies();
  ResumeMovies();
  EngineStep();
  PlatformDrawPresenterOverlays(after.data(), 800 * 4, 800, 600);
  EXPECT_EQ(Movies.slots[0].paused, 1);
  EXPECT_EQ(NearestTableColour(before[size_t(450) * 800 + 200]), 12);
  EXPECT_EQ(NearestTableColour(after[size_t(450) * 800 + 200]), 12);
  EXPECT_EQ(after[size_t(150) * 800 + 600], before[size_t(150) * 800 + 600]);  // the mixed stream as it was
  EXPECT_EQ(Graphics.NoDrawFlag, 1);
}

TEST_F(MovieOutputs, HeadlessRunsRepeatExactly) {
  AddClip("Movie/op.MPG", ClipSpec(60, 441, 320, 240));
  std::vector<std::vector<int16_t>> sound;
  std::vector<std::vector<uint32_t>> pictures;
  for (int run = 0; run < 2; ++run) {
    heard_.clear();
    MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1, 0});
    std::vector<uint32_t> seen;
    for (int k = 0; k < 70; ++k) {
      EngineStep();
      std::vector<uint32_t> page(800 * 600, 0);
      PlatformDrawPresenterOverlays(page.data(), 800 * 4, 800, 600);
      seen.push_back(page[size_t(120) * 800 + 160]);
    }
    MovieS(kMovieOpRelease, 0);
    sound.push_back(heard_);
    pictures.push_back(seen);
  }
  EXPECT_EQ(sound[0], sound[1]);
  EXPECT_EQ(pictures[0], pictures[1]);
}

// A game's shot after N steps: the movie window over the work page, at the
// frame of the run's end.
TEST(MovieShot, AHeadlessRunsShotShowsTheDueFrame) {
  // The run makes the game folder current; the tests after it start from here.
  struct KeepFolder {
    std::filesystem::path at = std::filesystem::current_path();
    ~KeepFolder() { std::filesystem::current_path(at); }
  } keep;
  E2eGame game;
  std::string clip;
  {
    std::vector<uint8_t> bytes = MakeClip(ClipSpec(100));
    clip.assign(bytes.begin(), bytes.end());
  }
  game.AddFile("Movie/op.MPG", clip);
  game.AddScript("_system.gks",
                 ":start\n"
                 "MovieS 0, 0, \"op\", 0, 300, 200, -1, -1, 1, 0\n"
                 ":idle\n"
                 "Wait 1\n"
                 "Jump \"idle\"\n");
  for (int steps : {1, 20, 61}) {
    ShotRequest shot;
    ResetScriptSlots();
    ResetChrTable();
    ResetVm();
    ResetFlowState();
    int code = RunEngineHeadless(game.Dir().c_str(), steps, &shot);
    EXPECT_EQ(ExitStatusFromCode(code), 0);
    ASSERT_TRUE(shot.taken);
    ASSERT_EQ(shot.width, 800);
    uint32_t inside = shot.pixels[size_t(260) * 800 + 380];
    EXPECT_EQ(NearestTableColour(inside), 16 * (steps - 1) / 40) << steps << " steps";
    EXPECT_EQ(shot.pixels[size_t(100) * 800 + 100] & 0xFFFFFF, 0u);  // the page around it
  }
}

}  // namespace
