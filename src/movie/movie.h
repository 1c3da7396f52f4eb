// Movie slots: eight slots, each playing one MPEG-1 file with up to three
// more mixed into its picture, shown in a movie window over the game's
// picture and, when bound, written into a surface; their sound goes through
// the mixer. The `MovieS` command loads, shows, pauses, stops and queries
// them; PollMovieEvents brings their pictures up to date once a frame.
#pragma once
#include <cstdint>

#include "movie/movie_frames.h"

inline constexpr int kMovieSlotCount = 8;
inline constexpr int kMovieStreamMax = 4;
inline constexpr int kMoviePathSize = 260;
inline constexpr int kMovieSnapshotDepth = 4;
inline constexpr int kTempFileListSize = 256;

// MovieLoadFlags, a `MovieS` operand.
enum : int32_t {
  kMovieShowMask = 0xFFFF,        // non-zero: show the movie window
  kMovieMemoryCopy = 0x10000,     // an archived movie is also read into memory
  kMovieTemporaryCopy = 0x20000,  // an archived movie is played from a temporary copy
};
// Stream flags: the high half of the load flags, shifted down.
enum : int32_t {
  kMovieStreamMemoryCopy = 0x1,
  kMovieStreamTemporaryCopy = 0x2,
};

// `MovieS` operations.
enum : int32_t {
  kMovieOpLoad = 0,
  kMovieOpRelease = 1,
  kMovieOpRect = 2,
  kMovieOpLoop = 3,
  kMovieOpPause = 4,
  kMovieOpLoadStream = 16,
  kMovieOpShow = 32,
  kMovieOpGetRunning = 128,
  kMovieOpGetLoop = 129,
  kMovieOpGetPaused = 130,
};

// A stream's place in its slot's window as fractions of it (0 to 1).
struct MovieMixerRect {
  float left, top, right, bottom;
};

// The players of a slot and what they feed; present = the slot is in use.
struct MovieGraph;

// One slot; all fields zero when empty. Snapshots copy it whole, so it
// holds plain values only (the graph pointer of a copy only tells that the
// slot was in use).
struct MovieSlot {
  char names[kMovieStreamMax][kMoviePathSize];  // resolved names, before any temporary copy
  char files[kMovieStreamMax][kMoviePathSize];  // what each stream was opened from
  int32_t streamFlags[kMovieStreamMax];
  void* memoryCopies[kMovieStreamMax];  // LoadDataFile buffers
  uint32_t memorySizes[kMovieStreamMax];
  int32_t show;
  int32_t boundSurface;
  int32_t x, y, width, height;  // negative width or height: the video's own
  int32_t loop, running, paused;
  int32_t suspended, pausedAtSuspension;
  MovieGraph* graph;
  int32_t streamCount;
  MovieMixerRect mixerRects[kMovieStreamMax];
  float alpha[kMovieStreamMax];
  int64_t savedPosition;  // 100-ns units, taken by SuspendMovies
  int32_t frameLockCreated;
  // Which load this is (0 for none): a snapshot is rebuilt only while its
  // slot still holds the same load, whose copies and files it shares.
  uint32_t loadId;
};

struct MovieSnapshotStack {
  MovieSlot copies[kMovieSnapshotDepth][kMovieSlotCount];
  int32_t depth;
};

// Temporary copies that exist on disk (host paths).
struct TempFileList {
  int32_t made;
  int32_t used[kTempFileListSize];
  char paths[kTempFileListSize][kMoviePathSize];
};

// The movie subsystem's state.
struct MovieState {
  MovieSlot slots[kMovieSlotCount];
  MovieSnapshotStack snapshots;
  TempFileList tempFiles;
  // Set while a slot is torn down: losing the focus then leaves full screen alone.
  int32_t releasing;
  uint32_t lastLoadId;
};
extern MovieState Movies;

// Releases every slot and forgets all movie state (a fresh process's).
void ResetMovies();
int InitMovies();
int ReleaseAllMovies();
// LoadMovie: 0 when the name is not found or its copy fails, else 1.
int LoadMovie(int32_t slot, const char* name, int32_t surface, int32_t x, int32_t y, int32_t width,
              int32_t height, int32_t flags, int32_t loop);
int LoadMovieStream(int32_t slot, const char* name, int32_t surface, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t flags, int32_t loop, float alpha);
int BuildMovieGraph(int32_t slot, const char* path, int32_t streamFlags);
int AddMovieStream(int32_t slot, const char* path, int32_t streamFlags, int32_t x, int32_t y, int32_t width,
                   int32_t height, float alpha);
int SetMovieRect(int32_t slot, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, int32_t show);
int SetMovieLoop(int32_t slot, int32_t loop);
int ShowMovie(int32_t slot);
// Slot -1: every slot.
int StopMovie(int32_t slot);
int PauseMovie(int32_t slot, int32_t pause);
int ReleaseMovie(int32_t slot);
int IsAnyMovieRunning();
// PollMovieEvents (movie/movie_frames.h), once a frame: the due pictures
// into windows and surfaces, ends looped or released; 1 when a slot runs
// unpaused.
// After a frame in which the game presented nothing: the movie windows are
// presented by themselves when they changed.
void PresentMovieWindows();
int SuspendMovies();
int ResumeMovies();
// The position of a slot's movie (stream 0) in 100-ns units; 0 for none.
int64_t MoviePositionOf(int32_t slot);

// The `MovieS` command.
struct OperandCursor;
void RunMovieS(OperandCursor* cursor);
