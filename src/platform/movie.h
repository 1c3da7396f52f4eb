// Movie players: one per stream of a movie slot, each with its own decode
// thread. A player reads its bytes only through the MovieSource it is given
// (never a path or URL), accepts only the MPEG-1 containers ("mpeg",
// "mpegvideo"; for a further stream also "avi" and "asf"), and gives
// pictures as B,G,R,A (alpha 255) at the video's size and sound as 44100 Hz
// 16-bit stereo.
//
// Time is in 100-ns units from the first picture, pauses left out. It moves
// as the mixer takes the player's sound (MovieReadSound; a movie without
// sound gives silence, so it is timed the same way), or, after
// MovieUseClock, by a millisecond clock when no sound device pulls it. The
// picture shown is the last one whose time has come.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>

struct MovieSource {
  void* context = nullptr;
  int64_t size = 0;
  // Up to `count` bytes at `offset` into `buffer`: the bytes read, 0 at or
  // past the end, -1 on an error. Called from the player's own threads.
  int64_t (*readAt)(void* context, int64_t offset, void* buffer, int64_t count) = nullptr;
  // Called once when the player no longer reads (may be null).
  void (*release)(void* context) = nullptr;
};

struct MoviePlayer;

enum class MovieContainers { Mpeg, MpegAviAsf };

// 100-ns units per second.
inline constexpr int64_t kMovieTimeUnits = 10000000;
inline constexpr int kMovieSoundRate = 44100;

// Opens the source and decodes up to its first picture. Null when it cannot
// be read as an allowed container (`error` says why; the source is then
// released). A player whose video cannot be decoded still opens: it has no
// video size. `frameLock` guards the queue of decoded pictures (the slot's
// frame lock) and must outlive the player.
MoviePlayer* OpenMoviePlayer(const MovieSource& source, MovieContainers containers, std::mutex* frameLock,
                             std::string* error);
// Stops and joins the decode thread, then frees the player.
void CloseMoviePlayer(MoviePlayer* player);

// false when the movie has no decodable video.
bool MovieVideoSize(const MoviePlayer* player, int* width, int* height);
bool MovieHasSound(const MoviePlayer* player);
// Length in 100-ns units (0 when the container does not tell).
int64_t MovieLength(const MoviePlayer* player);

// Run, pause and stop (a stopped player keeps its position).
void MovieRun(MoviePlayer* player);
void MoviePause(MoviePlayer* player);
void MovieStop(MoviePlayer* player);
bool MovieIsRunning(const MoviePlayer* player);

// Seeks to `position`: the picture shown is then the last one whose time is
// at most `position`, and the sound continues from there.
void MovieSeek(MoviePlayer* player, int64_t position);
int64_t MoviePosition(const MoviePlayer* player);

// Times the player by `nowMs` instead of its sound (no sound device); null
// goes back to the sound. The sound is then dropped.
void MovieUseClock(MoviePlayer* player, uint32_t (*nowMs)());

// Waiting for the decode thread: on (the headless device), taking a picture
// or sound waits, bounded, until the thread has what is due, so runs repeat
// exactly; off (a real device), nothing waits and what is not there yet is
// not shown or heard.
void SetMovieWaitForDecode(bool wait);
// The bound of each such wait (5000 ms unless changed).
void SetMovieDecodeWaitBound(uint32_t ms);

struct MovieFrame {
  const uint32_t* pixels = nullptr;  // width * height, rows packed
  int width = 0, height = 0;
  int64_t timestamp = 0;  // 100-ns units
  int64_t index = -1;  // pictures counted from 0 in decoding order of the run
};
// Makes the picture due at the current position the player's current one.
// Returns true when the current picture changed; *out (may be null) then
// and at every call describes it (pixels null when none yet). The pixels
// stay valid until the next call or a seek. Main thread.
bool MovieTakeFrame(MoviePlayer* player, MovieFrame* out);

// The mixer's side: fills `frames` stereo frames into `out` (silence where
// the sound has not come, or while not running) and moves the time on.
// Any thread; one reader at a time.
//
// The picture's time is what the device played before its current pass:
// the pass now rendering is still to be heard. A pass of a real device is
// one read; with the headless device (waiting for decode) it is everything
// read between two MovieBeginSoundPass calls, one a logic step.
void MovieReadSound(MoviePlayer* player, int16_t* out, int frames);
void MovieBeginSoundPass();

// Completion: 1 once the last picture's time has passed and the sound has
// played out, then 0 until the next run ends (a seek starts a new one).
int MovieTakeCompletion(MoviePlayer* player);

// The last error FFmpeg gave the decode thread (empty when none).
std::string MovieLastError(const MoviePlayer* player);
