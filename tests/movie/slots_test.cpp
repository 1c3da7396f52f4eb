/*
 * Drives the eight movie slots as a script would, through the MovieS command, then reads back the
 * slots, the script registers, the log and the files on disk. Time moves only through the manual
 * clock, 16 ms a step, so positions can be checked exactly. A load resolves a name to a loose file
 * or an archive entry, may copy it to memory or a temporary file, and then opens it; release
 * undoes this. Tests that need an archive use a fixture which mounts one and finds the folder for
 * temporary copies.
 */
#include <sys/stat.h>

#include "movie/movie_outputs.h"
#include "resources/archive.h"
#include "resources/temp_copies.h"
#include "slots_fixture.h"

namespace {

// Returns a reference to the live slot, so each check sees the state after the latest command.
const MovieSlot& Slot(int i) { return Movies.slots[i]; }

TEST_F(MovieSlots, MovieSOperationsOnTwoSlots) {
  AddClip("Movie/op.MPG", ClipSpec(50));
  AddClip("Movie/ed.MPG", ClipSpec(50, 0));
  // Reads the state back through script registers 100 to 102 and joins it as running, loop,
  // paused: "101" is running, not looping, paused.
  auto flags = [](int slot) {
    MovieS(kMovieOpGetRunning, slot, "", {100});
    MovieS(kMovieOpGetLoop, slot, "", {101});
    MovieS(kMovieOpGetPaused, slot, "", {102});
    return std::to_string(RegisterFile[100]) + std::to_string(RegisterFile[101]) + std::to_string(RegisterFile[102]);
  };
  // Slot 5 shown, slot 2 loaded without its window and looping.
  MovieS(kMovieOpLoad, 5, "op", {0, 10, 20, 160, 120, 1, 0});
  EXPECT_EQ(MovieNoDraw(), 1);
  // The numbers are surface, x, y, width, height, show flags and loop.
  MovieS(kMovieOpLoad, 2, "ed", {7, 0, 0, -1, -1, 0, 1});
  EXPECT_EQ(flags(5), "100");
  EXPECT_EQ(flags(2), "110");
  EXPECT_EQ(Slot(2).boundSurface, 7);
  EXPECT_EQ(IsAnyMovieRunning(), 1);

  // Pause one, then all; unpause all.
  MovieS(kMovieOpPause, 5, "", {1});
  EXPECT_EQ(flags(5), "101");
  EXPECT_EQ(flags(2), "110");
  // Slot -1 means all slots here, so slot 2 is paused as well and slot 5 stays paused.
  MovieS(kMovieOpPause, -1, "", {1});
  EXPECT_EQ(flags(2), "111");
  MovieS(kMovieOpPause, -1, "", {0});
  EXPECT_EQ(flags(5) + flags(2), "100110");

  // Rectangle and loop are stored.
  MovieS(kMovieOpRect, 2, "", {9, 1, 2, 3, 4, 5});
  EXPECT_EQ(Slot(2).boundSurface, 9);
  EXPECT_EQ(Slot(2).x, 1);
  EXPECT_EQ(Slot(2).height, 4);
  EXPECT_EQ(Slot(2).show, 5);
  MovieS(kMovieOpLoop, 5, "", {1});
  EXPECT_EQ(flags(5), "110");

  // Slots outside 0 to 7 (and -1 for single-slot ops) do nothing.
  MovieS(kMovieOpPause, 8, "", {1});
  MovieS(kMovieOpPause, -2, "", {1});
  // Loop does not take -1 as all slots: if it did, both movies would lose their loop flag and the
  // check below would read "100100".
  MovieS(kMovieOpLoop, -1, "", {0});
  MovieS(kMovieOpRelease, 8);
  MovieS(kMovieOpRelease, -2);
  MovieS(kMovieOpGetRunning, 8, "", {103});
  MovieS(kMovieOpLoad, 8, "op", {0, 0, 0, -1, -1, 1, 0});
  EXPECT_EQ(flags(5) + flags(2), "110110");
  EXPECT_EQ(RegisterFile[103], 0);
  // A register that does not exist is not written.
  MovieS(kMovieOpGetRunning, 5, "", {kRegisterCount});
  // With the line before, this tries both ends: the first index past the registers and the one
  // just below them.
  MovieS(kMovieOpGetRunning, 5, "", {-1});

  // Releasing the shown one lets the game draw again.
  MovieS(kMovieOpRelease, 5);
  // Slot 2 is still running and had 5 stored as its show value by the rectangle command, yet that
  // does not keep the game from drawing.
  EXPECT_EQ(MovieNoDraw(), 0);
  EXPECT_EQ(Slot(5).graph, nullptr);
  EXPECT_EQ(flags(5), "000");
  MovieS(kMovieOpRelease, -1);
  EXPECT_EQ(Slot(2).graph, nullptr);
  EXPECT_EQ(IsAnyMovieRunning(), 0);

  // Operands left out: numbers 0, width and height -1; not shown (flags 0).
  MovieS(kMovieOpLoad, 3, "op");
  EXPECT_EQ(flags(3), "100");
  EXPECT_EQ(Slot(3).boundSurface, 0);
  EXPECT_EQ(Slot(3).width, -1);
  EXPECT_EQ(Slot(3).height, -1);
  EXPECT_EQ(Slot(3).show, 0);
  EXPECT_EQ(MovieNoDraw(), 0);
  // A left-out register operand is register 0.
  RegisterFile[0] = 7;
  MovieS(kMovieOpGetRunning, 3);
  EXPECT_EQ(RegisterFile[0], 1);
  // An unknown op does nothing.
  MovieS(5, 3, "", {0});
  EXPECT_EQ(flags(3), "100");
}

TEST_F(MovieSlots, MixedStreamsTakeTheirRectangleAndAlpha) {
  AddClip("Movie/base.MPG", ClipSpec(25, 0));
  AddClip("Movie/over.MPG", ClipSpec(25, 0));
  MovieS(kMovieOpLoadStream, 0, "base", {0, 0, 0, 800, 600, 1, 0});
  EXPECT_NE(Slot(0).graph, nullptr);
  EXPECT_EQ(Slot(0).running, 0);  // prepared, not shown
  EXPECT_EQ(MovieNoDraw(), 0);
  // For a further stream the last number is a divisor d, and its alpha is 1 / d, here 0.5. The
  // rectangle is stored as fractions of the first stream's 800 x 600 window: left 400 / 800 = 0.5,
  // right (400 + 400) / 800 = 1, bottom 300 / 600 = 0.5.
  MovieS(kMovieOpLoadStream, 0, "over", {0, 400, 0, 400, 300, 0, 2});
  ASSERT_EQ(Slot(0).streamCount, 2);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].left, 0.5f);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].top, 0.0f);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].right, 1.0f);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].bottom, 0.5f);
  EXPECT_FLOAT_EQ(Slot(0).alpha[1], 0.5f);
  EXPECT_EQ(std::string(Slot(0).names[1]), "Movie\\over.MPG");
  // d = 0 gives alpha 1, a negative d 0.
  MovieS(kMovieOpLoadStream, 0, "over", {0, 0, 0, 400, 300, 0, 0});
  MovieS(kMovieOpLoadStream, 0, "over", {0, 0, 0, 400, 300, 0, -3});
  // Loading into a slot that already has streams adds to them, so these two are streams 2 and 3
  // even though they share a name.
  ASSERT_EQ(Slot(0).streamCount, 4);
  EXPECT_FLOAT_EQ(Slot(0).alpha[2], 1.0f);
  EXPECT_FLOAT_EQ(Slot(0).alpha[3], 0.0f);
  // A fifth stream is refused.
  MovieS(kMovieOpLoadStream, 0, "over", {0, 0, 0, 400, 300, 0, 1});
  EXPECT_EQ(Slot(0).streamCount, 4);
  // Loading streams only prepares them; this command starts the movie and stops the game's
  // drawing.
  MovieS(kMovieOpShow, 0);
  EXPECT_EQ(Slot(0).running, 1);
  EXPECT_EQ(MovieNoDraw(), 1);
}

TEST_F(MovieSlots, AStreamInAWindowOfTheVideosSizeMeasuresWithThatSize) {
  AddClip("Movie/base.MPG", ClipSpec(25, 0));
  MovieS(kMovieOpLoadStream, 0, "base", {0, 0, 0, -1, -1, 1, 0});
  // Width and height of -1 leave the window at the video's own 160 x 120, so left is 80 / 160 =
  // 0.5 and bottom is (60 + 60) / 120 = 1.
  MovieS(kMovieOpLoadStream, 0, "base", {0, 80, 60, 80, 60, 0, 1});
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].left, 0.5f);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[1].bottom, 1.0f);
  // A window of no size puts a stream over all of it.
  MovieS(kMovieOpRect, 0, "", {0, 0, 0, 0, 0, 1});
  MovieS(kMovieOpLoadStream, 0, "base", {0, 80, 60, 80, 60, 0, 1});
  // There is no size to divide by, so the requested 80 and 60 are not used and the stream spans 0
  // to 1.
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[2].left, 0.0f);
  EXPECT_FLOAT_EQ(Slot(0).mixerRects[2].right, 1.0f);
}

TEST_F(MovieSlots, ANonLoopingMovieIsReleasedAtItsEndALoopingOneStartsAgain) {
  AddClip("Movie/op.MPG", ClipSpec(10, 0));
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1, 0});
  MovieS(kMovieOpLoad, 1, "op", {0, 0, 0, -1, -1, 0, 1});
  // Polls without moving the clock, so the steps that follow are counted from time 0.
  PollMovieEvents();
  EXPECT_EQ(MovieNoDraw(), 1);
  // 10 frames at 25 a second: 400 ms, 25 steps.
  EXPECT_EQ(Step(24), 1);
  // 24 steps are 384 ms, still inside the last frame; the next step reaches 400 ms and ends the
  // movie.
  EXPECT_NE(Slot(0).graph, nullptr);
  Step();
  EXPECT_EQ(Slot(0).graph, nullptr);
  EXPECT_EQ(MovieNoDraw(), 0);
  EXPECT_NE(Slot(1).graph, nullptr);
  EXPECT_LT(MoviePositionOf(1), 40 * 10000);  // started again
  // Another 800 ms take the looping movie past its end again, and it must still be loaded.
  Step(50);
  EXPECT_NE(Slot(1).graph, nullptr);
}

TEST_F(MovieSlots, SuspendAndResumeKeepAPausedMovieAsItWas) {
  AddClip("Movie/base.MPG", ClipSpec(50, 0));
  // On the first stream the last number is the loop flag, checked after the resume; on the stream
  // added next it is the alpha divisor.
  MovieS(kMovieOpLoadStream, 4, "base", {3, 0, 0, 800, 600, 1, 1});
  MovieS(kMovieOpLoadStream, 4, "base", {0, 400, 0, 400, 300, 0, 2});
  MovieS(kMovieOpShow, 4);
  PollMovieEvents();
  Step(30);  // 480 ms
  MovieS(kMovieOpPause, 4, "", {1});
  int64_t at = MoviePositionOf(4);
  EXPECT_EQ(at, 480 * 10000);
  // Suspends nest up to four deep, each taking a snapshot. A call beyond that leaves the depth at
  // 4.
  for (int i = 0; i < 5; ++i) SuspendMovies();  // the fifth does nothing
  EXPECT_EQ(Movies.snapshots.depth, 4);
  // 160 ms pass while suspended and must not show up in the position.
  Step(10);
  // Four calls undo the four snapshots; the fifth finds none and must leave the depth at 0. The
  // checks that follow compare streams, flags and position with those before the first suspend.
  for (int i = 0; i < 5; ++i) ResumeMovies();
  EXPECT_EQ(Movies.snapshots.depth, 0);
  ASSERT_NE(Slot(4).graph, nullptr);
  EXPECT_EQ(Slot(4).paused, 1);
  EXPECT_EQ(Slot(4).running, 1);
  EXPECT_EQ(Slot(4).suspended, 0);
  EXPECT_EQ(Slot(4).loop, 1);
  EXPECT_EQ(Slot(4).boundSurface, 3);
  EXPECT_EQ(Slot(4).streamCount, 2);
  EXPECT_FLOAT_EQ(Slot(4).mixerRects[1].left, 0.5f);
  EXPECT_FLOAT_EQ(Slot(4).mixerRects[1].bottom, 0.5f);
  EXPECT_FLOAT_EQ(Slot(4).alpha[1], 0.5f);
  EXPECT_EQ(MoviePositionOf(4), at);
  // The movie must still be paused after the resume, so these steps do not move it.
  Step(10);
  EXPECT_EQ(MoviePositionOf(4), at);
  MovieS(kMovieOpPause, 4, "", {0});
  Step(10);
  // Unpaused, it goes on from where it stood: 480 ms plus ten steps of 16 ms is 640 ms.
  EXPECT_EQ(MoviePositionOf(4), at + 160 * 10000);
}

TEST_F(MovieSlots, AResumeSkipsASlotReleasedWhileSuspended) {
  AddClip("Movie/op.MPG", ClipSpec(25, 0));
  WriteFile(game_ / "QX7D_Grp.fpk", BuildFpk("Movie\\", {{"ar.MPG", MakeClip(ClipSpec(25, 0))}}));
  ASSERT_EQ(MountArchive("QX7D_Grp.fpk", 0), 1);
  // Flag 0x10000 asks for a copy in memory, and the 1 shows the movie. The release below frees
  // that copy, so the resume must not use it.
  MovieS(kMovieOpLoad, 0, "ar", {0, 0, 0, -1, -1, 1 | 0x10000, 0});
  MovieS(kMovieOpLoad, 1, "op", {0, 0, 0, -1, -1, 1, 0});
  SuspendMovies();
  MovieS(kMovieOpRelease, 0);  // frees its memory copy
  // Loads slot 1 again while the snapshot still describes the earlier movie. That one was shown
  // and this one is not, so a show value of 0 after the resume proves that the snapshot was not
  // applied.
  MovieS(kMovieOpLoad, 1, "op", {0, 0, 0, -1, -1, 0, 0});
  ResumeMovies();
  EXPECT_EQ(Slot(0).graph, nullptr);
  EXPECT_EQ(Slot(1).show, 0);  // the new load stands
  EXPECT_EQ(Slot(1).suspended, 0);
}

TEST_F(MovieSlots, UnreadableMovies) {
  AddClip("Movie/op.MPG", ClipSpec(25, 0));
  WriteFile(game_ / "Movie/bad.MPG", std::string(5000, 'x'));
  WriteFile(game_ / "Movie/empty.MPG", std::string());
  MovieRecipe audioOnly = ClipSpec(25);
  std::vector<uint8_t> clip = MakeClip(audioOnly);
  // Puts a running, shown movie in place first, so that the failing loads have something they
  // could disturb.
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1, 0});
  ASSERT_EQ(MovieNoDraw(), 1);
  // A name that does not resolve: a log line, nothing changes.
  MovieS(kMovieOpLoad, 0, "nothing", {0, 0, 0, -1, -1, 1, 0});
  EXPECT_TRUE(Logged("Movie Load Error:[nothing]"));
  EXPECT_NE(Slot(0).graph, nullptr);
  EXPECT_EQ(MovieNoDraw(), 1);
  // Files that cannot be read: the slot stays empty, FFmpeg's reason logged.
  for (const char* name : {"bad", "empty"}) {
    // Cleared for each file, so the message found below belongs to this load.
    log_.clear();
    MovieS(kMovieOpLoad, 3, name, {0, 0, 0, -1, -1, 1, 0});
    EXPECT_EQ(Slot(3).graph, nullptr) << name;
    EXPECT_TRUE(Logged("Movie Open Error:[Movie\\")) << name;
  }
  EXPECT_EQ(MovieNoDraw(), 1);
}

TEST_F(MovieSlots, AMovieWithoutDecodableVideoLoadsButDoesNotRun) {
  // An MPEG stream whose pictures are all damaged past decoding.
  std::vector<uint8_t> clip = MakeClip(ClipSpec(25, 0));
  // Walks over the MPEG start codes, 00 00 01 and a code byte, and changes just the code byte of
  // pictures (00) and sequence headers (B3). The length and the other codes stay as they were, so
  // the container still opens while its video cannot be decoded. The bound keeps clip[i + 3]
  // inside the data.
  for (size_t i = 0; i + 4 <= clip.size(); ++i)
    if (clip[i] == 0 && clip[i + 1] == 0 && clip[i + 2] == 1 && (clip[i + 3] == 0x00 || clip[i + 3] == 0xB3))
      clip[i + 3] = 0xB0;  // no sequence header, no picture start
  WriteFile(game_ / "Movie/dark.MPG", clip);
  MovieS(kMovieOpLoad, 0, "dark", {0, 0, 0, -1, -1, 1, 0});
  EXPECT_NE(Slot(0).graph, nullptr);
  EXPECT_EQ(Slot(0).running, 0);
  EXPECT_EQ(MovieNoDraw(), 0);
  EXPECT_TRUE(Logged("no decodable video"));
}

// Adds a mounted archive holding op.MPG and the path of the folder for temporary copies.
class MovieArchives : public MovieSlots {
 protected:
  void SetUp() override {
    MovieSlots::SetUp();
    WriteFile(game_ / "QX7D_Grp.fpk", BuildFpk("Movie\\", {{"op.MPG", MakeClip(ClipSpec(25, 0))}}));
    ASSERT_EQ(MountArchive("QX7D_Grp.fpk", 0), 1);
    ASSERT_TRUE(PrivateTempFolder(&folder_));
  }
  void TearDown() override {
    // Resets the write limit a test may have set, which would otherwise carry over to the next
    // test.
    SetTempCopyWriteLimit(-1);
    MovieSlots::TearDown();
  }
  // True for files and folders alike, since it only asks whether stat succeeds.
  bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
  std::string folder_;
};

TEST_F(MovieArchives, TemporaryCopiesAreMadePrivatelyAndDeleted) {
  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // Flag 0x20000 asks for a temporary copy. The slot then keeps two names: files holds the path
  // that is opened, names the movie's name in the archive.
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1 | 0x20000, 0});
  std::string first = folder_ + "/QX70001.MPG";
  EXPECT_EQ(std::string(Slot(0).files[0]), first);
  EXPECT_EQ(std::string(Slot(0).names[0]), "Movie\\op.MPG");
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Slot(0).running, 1);
  MovieS(kMovieOpLoad, 1, "op", {0, 0, 0, -1, -1, 0 | 0x20000 | 0x10000, 0});
  EXPECT_EQ(std::string(Slot(1).files[0]), folder_ + "/QX70002.MPG");
  EXPECT_EQ(Slot(1).memoryCopies[0], nullptr);  // the temporary copy wins
  // Deletes this slot's copy and leaves the one that slot 1 is using.
  MovieS(kMovieOpRelease, 0);
  EXPECT_FALSE(Exists(first));
  EXPECT_TRUE(Exists(folder_ + "/QX70002.MPG"));
  // The free number is taken again.
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1 | 0x20000, 0});
  EXPECT_EQ(std::string(Slot(0).files[0]), first);
  ReleaseAllMovies();
  EXPECT_FALSE(Exists(first));
  // Releasing all movies removes the folder along with the copies in it.
  EXPECT_FALSE(Exists(folder_));
}

TEST_F(MovieArchives, AFailedWriteLeavesNoFileAndTheMoviePlaysFromTheArchive) {
  SetTempCopyWriteLimit(1000);
  // The write stops at the limit of 1000 bytes. The partial file must be removed, and the load
  // goes on with the archive entry.
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 1 | 0x20000, 0});
  EXPECT_FALSE(Exists(folder_ + "/QX70001.MPG"));
  EXPECT_EQ(std::string(Slot(0).files[0]), "Movie\\op.MPG");
  EXPECT_EQ(Slot(0).running, 1);
  PollMovieEvents();
  Step(5);
  EXPECT_EQ(MoviePositionOf(0), 80 * 10000);
}

TEST_F(MovieArchives, MemoryCopiesAndPlainArchivedMoviesPlay) {
  MovieS(kMovieOpLoad, 0, "op", {0, 0, 0, -1, -1, 0 | 0x10000, 0});
  EXPECT_NE(Slot(0).memoryCopies[0], nullptr);
  EXPECT_GT(Slot(0).memorySizes[0], 0u);
  // Without a copy flag the movie is read from the archive itself.
  MovieS(kMovieOpLoad, 1, "op", {0, 0, 0, -1, -1, 0, 0, 0});
  EXPECT_EQ(Slot(1).memoryCopies[0], nullptr);
  EXPECT_EQ(Slot(0).running + Slot(1).running, 2);
  PollMovieEvents();
  Step(10);
  EXPECT_EQ(MoviePositionOf(0), 160 * 10000);
  EXPECT_EQ(MoviePositionOf(1), 160 * 10000);
}

TEST_F(MovieArchives, ACopyTakesTheMoviesExtensionOnlyWhenItIsShortLettersOrDigits) {
  WriteFile(game_ / "QX7D_Snd.fpk", BuildFpk("Movie\\", {{"odd.MP_G", MakeClip(ClipSpec(10, 0))},
                                                          {"long.MPEG1", MakeClip(ClipSpec(10, 0))},
                                                          {"ok.Mp4", MakeClip(ClipSpec(10, 0))}}));
  ASSERT_EQ(MountArchive("QX7D_Snd.fpk", 1), 1);
  MovieS(kMovieOpLoad, 0, "odd.MP_G", {0, 0, 0, -1, -1, 0x20000, 0});
  MovieS(kMovieOpLoad, 1, "long.MPEG1", {0, 0, 0, -1, -1, 0x20000, 0});
  MovieS(kMovieOpLoad, 2, "ok.Mp4", {0, 0, 0, -1, -1, 0x20000, 0});
  // The underscore in MP_G and the five characters of MPEG1 rule both extensions out, so both
  // copies get TMP and take successive numbers. Mp4 is kept, with its case, and starts at 0001
  // because no file of that full name exists.
  EXPECT_EQ(std::string(Slot(0).files[0]), folder_ + "/QX70001.TMP");
  EXPECT_EQ(std::string(Slot(1).files[0]), folder_ + "/QX70002.TMP");
  EXPECT_EQ(std::string(Slot(2).files[0]), folder_ + "/QX70001.Mp4");  // numbered per name
  EXPECT_EQ(Slot(0).running + Slot(1).running + Slot(2).running, 3);
}

TEST_F(MovieArchives, AnUnreadableArchivedMovieKeepsNothing) {
  WriteFile(game_ / "QX7D_Snd.fpk", BuildFpk("Movie\\", {{"junk.MPG", Bytes(3000, 0x47)}}));
  ASSERT_EQ(MountArchive("QX7D_Snd.fpk", 1), 1);
  // The entry is found in the archive but its content cannot be opened, so the load fails with a
  // copy already made. That copy has to be given up again, in memory here and on disk in the
  // second load.
  MovieS(kMovieOpLoad, 0, "junk", {0, 0, 0, -1, -1, 1 | 0x10000, 0});
  EXPECT_EQ(Slot(0).graph, nullptr);
  EXPECT_EQ(Slot(0).memoryCopies[0], nullptr);  // freed again (the leak check sees it)
  MovieS(kMovieOpLoad, 0, "junk", {0, 0, 0, -1, -1, 1 | 0x20000, 0});
  EXPECT_EQ(Slot(0).graph, nullptr);
  EXPECT_FALSE(Exists(folder_ + "/QX70001.MPG"));
  EXPECT_EQ(MovieNoDraw(), 0);
}

// The flag matters for archived movies: one that is already a file is opened under its own path,
// with no copy made.
TEST_F(MovieArchives, ALooseMovieWithTheCopyFlagPlaysInPlace) {
  AddClip("Movie/loose.MPG", ClipSpec(25, 0));
  MovieS(kMovieOpLoad, 0, "loose", {0, 0, 0, -1, -1, 1 | 0x20000, 0});
  EXPECT_EQ(std::string(Slot(0).files[0]), "Movie\\loose.MPG");
  EXPECT_FALSE(Exists(folder_ + "/QX70001.MPG"));
  EXPECT_EQ(Slot(0).running, 1);
}

}  // namespace
