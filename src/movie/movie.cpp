/*
 * Plays movies in a fixed set of slots. A load resolves the name, may copy archived data to memory
 * or to a temporary file, opens one player per stream and hangs them on the slot's graph; showing
 * then places the window, sets the sound level and starts the players. The frame poll takes new
 * pictures, composes them into the window and the bound surface, and restarts or releases a slot
 * once its streams have all ended. The state sits in Movies, whose plain slot records can be
 * copied whole: suspending pauses the running slots and pushes such a copy, resuming pops it and
 * rebuilds the players from it.
 */
#include "movie/movie.h"

#include <type_traits>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "base/sjis.h"
#include "movie/movie_compose.h"
#include "movie/movie_frames.h"
#include "movie/movie_outputs.h"
#include "platform/movie.h"
#include "resources/data_file.h"
#include "resources/data_stream.h"
#include "resources/paths.h"
#include "resources/temp_copies.h"

MovieState Movies;
static_assert(std::is_trivially_copyable_v<MovieSlot>, "slots are copied into snapshots byte for byte");

namespace {

// The frame locks live beside the records: a record is copied into
// snapshots, a lock cannot be.
std::mutex g_frameLocks[kMovieSlotCount];

// One opened file of a slot. A stream can hold a player and still have no video: it then gets no
// voice, gives no picture and counts as ended in PollMovieEvents.
struct MovieStream {
  MoviePlayer* player = nullptr;
  int voice = -1;
  bool hasVideo = false;
  // Latched by PollMovieEvents, so a stream that finished early stays finished while it waits for
  // the others; RestartAll clears it.
  bool ended = false;
  MovieFrame frame;
};

// The live half of a slot, which snapshots do not carry: ResumeMovies builds a new one from the
// record's files, flags, rectangles and alphas.
struct MovieGraphState {
  MovieStream streams[kMovieStreamMax];
  // The window as ShowMovie placed it.
  int32_t windowX = 0, windowY = 0, windowWidth = 0, windowHeight = 0;
  bool windowPlaced = false;
  bool visible = false;
  std::vector<uint32_t> window;
  // Set when a picture, the stream set or the placement changed. It starts true so the first
  // update composes even before a picture has come, and UpdatePictures clears it.
  bool dirty = true;
  // The surface last composed into. When it differs from the slot's bound surface, UpdatePictures
  // writes again although no new picture came, so a surface bound while paused is filled too.
  int32_t surfaceWritten = -1;
  int32_t volume = 0, balance = 0;
  // False until ShowMovie has worked out volume and balance; from then on StartVoice gives the
  // same level to voices of streams added later.
  bool levelSet = false;
  // Pictures taken from stream 0 since the last start. Zero at the end of a looping movie means
  // that it cannot show anything, and it is released instead of restarted.
  int64_t framesSinceRestart = 0;
};

}  // namespace

// The header only forward-declares this type, so that slots can hold the pointer while the
// contents stay private here.
struct MovieGraph : MovieGraphState {};

namespace {

MovieSlot* SlotAt(int32_t slot) {
  if (slot < 0 || slot >= kMovieSlotCount) return nullptr;
  return &Movies.slots[slot];
}

void CopyPath(char* dst, const char* src) { CopySjisBounded(dst, kMoviePathSize, src ? src : ""); }

// The casts keep bytes above 0x7F from reaching tolower as negative values. The last comparison
// demands that both strings end together: "ab" against "abc" leaves 0 against 'c' and is no match.
bool SamePathIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

// TempFileList.
void AddTempFile(const char* path) {
  TempFileList& list = Movies.tempFiles;
  // The list takes entries only between InitMovies, which sets this mark, and ClearTempFiles,
  // which takes it away.
  if (!list.made) return;
  for (int i = 0; i < kTempFileListSize; ++i) {
    if (list.used[i]) continue;
    list.used[i] = 1;
    CopyPath(list.paths[i], path);
    return;
  }
}

// Deletes a file only when it is found in the list. Callers may therefore pass the path of any
// stream: a movie opened from its own file is not listed and stays on disk.
void RemoveTempFile(const char* path) {
  TempFileList& list = Movies.tempFiles;
  if (!path || !path[0]) return;
  for (int i = 0; i < kTempFileListSize; ++i) {
    if (!list.used[i] || !SamePathIgnoringCase(list.paths[i], path)) continue;
    DeleteTempCopy(list.paths[i]);
    list.used[i] = 0;
    list.paths[i][0] = 0;
    return;
  }
}

// Runs after the slots are released in ReleaseAllMovies, so no player still reads from the files.
// The folder goes last, once the listed copies in it have been deleted.
void ClearTempFiles() {
  TempFileList& list = Movies.tempFiles;
  for (int i = 0; i < kTempFileListSize; ++i) {
    if (list.used[i]) DeleteTempCopy(list.paths[i]);
    list.used[i] = 0;
    list.paths[i][0] = 0;
  }
  list.made = 0;
  RemovePrivateTempFolder();
}

// A player's bytes: the memory copy when there is one, else the temporary
// copy, else the data file through the data-file layer.
MovieSource SourceFor(const MovieSlot& s, int stream, const char* path) {
  DataStream* data = nullptr;
  if (s.memoryCopies[stream]) {
    data = OpenMemoryStream(s.memoryCopies[stream], s.memorySizes[stream]);
  } else if (IsTempCopyPath(path)) {
    data = OpenTempCopyStream(path);
  } else {
    data = OpenDataStream(path, 1);
  }
  MovieSource source;
  // A source without readAt is how OpenStream learns that nothing could be opened.
  if (!data) return source;
  source.context = data;
  source.size = DataStreamSize(data);
  source.readAt = [](void* context, int64_t offset, void* buffer, int64_t count) {
    return DataStreamRead(static_cast<DataStream*>(context), offset, buffer, count);
  };
  // The stream is handed over with the source, and this callback is what closes it; nothing here
  // keeps the pointer.
  source.release = [](void* context) { CloseDataStream(static_cast<DataStream*>(context)); };
  return source;
}

// Opens stream n's player; false (with the reason logged) when the file
// cannot be read at all.
bool OpenStream(int32_t slot, int n, const char* path, MovieContainers containers, MovieStream* out) {
  MovieSlot& s = Movies.slots[slot];
  MovieSource source = SourceFor(s, n, path);
  if (!source.readAt) {
    DebugLog(0, kLogMovie, "Movie Open Error:[%s] cannot be read\n", path);
    return false;
  }
  std::string why;
  // The player is given the slot's own frame lock, the one UpdatePictures holds while it writes
  // the surface.
  MoviePlayer* player = OpenMoviePlayer(source, containers, &g_frameLocks[slot], &why);
  if (!player) {
    DebugLog(0, kLogMovie, "Movie Open Error:[%s] %s\n", path, why.c_str());
    return false;
  }
  out->player = player;
  // A file that opens but has no video is logged and still returns true, so the slot keeps it as a
  // stream that shows and plays nothing.
  out->hasVideo = MovieVideoSize(player, nullptr, nullptr);
  if (!out->hasVideo) DebugLog(0, kLogMovie, "Movie Open Error:[%s] %s\n", path, why.c_str());
  return true;
}

void StartVoice(MovieGraph* g, MovieStream* st) {
  // A stream without video renders nothing, its sound neither.
  if (!st->player || !st->hasVideo || st->voice >= 0) return;
  st->voice = MovieOpenVoice(st->player);
  if (st->voice >= 0 && g->levelSet) MovieSetVoiceLevel(st->voice, g->volume, g->balance);
}

void CloseStream(MovieStream* st) {
  if (st->voice >= 0) MovieCloseVoice(st->voice);
  st->voice = -1;
  // Joins the decode thread before anything it uses goes.
  CloseMoviePlayer(st->player);
  st->player = nullptr;
}

// Frees what a stream whose player could not be opened was given: its
// memory copy, and the temporary copy made for it.
void DropStreamCopies(MovieSlot& s, int stream, const char* path) {
  if (s.memoryCopies[stream]) FreeDataFile(s.memoryCopies[stream]);
  s.memoryCopies[stream] = nullptr;
  s.memorySizes[stream] = 0;
  if (IsTempCopyPath(path)) RemoveTempFile(path);
}

// Takes 64 bits so that a sum or difference is limited before it is narrowed, not after.
int32_t Clamp(int64_t v, int32_t lo, int32_t hi) { return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, lo), hi)); }

// Tells whether the file name, without its folders, starts with "ef" in either case, as "EF01.mpg"
// does. ShowMovie passes the answer on when it asks for the master volumes. The second character
// is read only after the first matched, so an empty name is never read past its end.
bool NameIsEffect(const char* name) {
  const char* part = FindFileNamePart(name);
  return (part[0] == 'e' || part[0] == 'E') && (part[1] == 'f' || part[1] == 'F');
}

// The extension of a temporary copy: the movie's own when it is 1 to 4
// letters or digits (nothing else reaches the name), else "TMP".
std::string CopyExtension(const char* path) {
  const char* ext = FindPathExtension(path);
  size_t n = std::strlen(ext);
  bool ok = n >= 1 && n <= 4;
  for (size_t i = 0; ok && i < n; ++i) ok = std::isalnum(static_cast<unsigned char>(ext[i])) != 0;
  return ok ? std::string(ext) : std::string("TMP");
}

// LoadInto gives up with 0 on ReadFailed, but goes on with the archive path on NotCopied.
enum class CopyResult { ReadFailed, Copied, NotCopied };

// Writes an archived movie into a temporary copy "QX7nnnn.ext", the first
// free number. NotCopied: the archive path stays (the movie then plays
// through the data-file layer).
CopyResult MakeTemporaryCopy(const char* path, std::string* copyOut) {
  uint32_t size = 0;
  void* data = LoadDataFile(path, 1, 1, &size, 0, 0);
  if (!data) return CopyResult::ReadFailed;
  std::string folder;
  if (!PrivateTempFolder(&folder)) {
    FreeDataFile(data);
    return CopyResult::ReadFailed;
  }
  CopyResult result = CopyResult::NotCopied;
  std::string ext = CopyExtension(path);
  // The number is written as four hexadecimal digits, so 26 gives "QX7001A" and 0xFFFF is the last
  // that fits. Only a taken name moves on to the next number; with all of them taken the result
  // stays NotCopied.
  for (uint32_t number = 1; number <= 0xFFFF; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "QX7%04X.%s", number, ext.c_str());
    std::string copy;
    int r = WriteTempCopy(name, data, size, &copy);
    if (r == kTempCopyNameTaken) continue;
    if (r == kTempCopyWritten) {
      // The slot's path fields hold 260 bytes with the terminator. A longer path would be cut
      // there and name another file, so the copy is deleted and the archive path used.
      if (copy.size() < static_cast<size_t>(kMoviePathSize)) {
        *copyOut = copy;
        result = CopyResult::Copied;
      } else {
        DeleteTempCopy(copy.c_str());
      }
    }
    // A copy that could not be written is gone again, and another number
    // would fail the same way: the search ends.
    break;
  }
  FreeDataFile(data);
  return result;
}

// Collects the streams that have a picture, in stream order, and hands them over in one call. A
// stream that has not delivered yet is skipped, so count can be lower than streamCount. Alpha is
// limited to 0 to 1 here, while the slot keeps the value as given.
void ComposeInto(MovieGraph* g, const MovieSlot& s, uint32_t* target, int width, int height, int pitch) {
  MovieLayer layers[kMovieStreamMax];
  int count = 0;
  for (int i = 0; i < s.streamCount && i < kMovieStreamMax; ++i) {
    const MovieStream& st = g->streams[i];
    if (!st.frame.pixels) continue;
    layers[count++] = MovieLayer{st.frame.pixels, st.frame.width, st.frame.height, s.mixerRects[i],
                                 std::min(std::max(s.alpha[i], 0.0f), 1.0f)};
  }
  ComposeMovieLayers(target, width, height, pitch, layers, count);
}

// Brings the window and the bound surface up to date with the pictures.
void UpdatePictures(int32_t slot) {
  MovieSlot& s = Movies.slots[slot];
  MovieGraph* g = s.graph;
  if (!g) return;
  if (g->visible && g->windowWidth > 0 && g->windowHeight > 0) {
    // The window is composed only when something changed or its buffer has never been filled. When
    // a frame brings nothing new, the last buffer stands.
    if (g->dirty || g->window.empty()) {
      g->window.resize(static_cast<size_t>(g->windowWidth) * g->windowHeight);
      ComposeInto(g, s, g->window.data(), g->windowWidth, g->windowHeight, g->windowWidth);
      MovieShowWindow(slot, g->window.data(), g->windowWidth, g->windowHeight, g->windowX, g->windowY);
    }
  }
  if (g->dirty || g->surfaceWritten != s.boundSurface) {
    uint32_t* pixels = nullptr;
    int w = 0, h = 0, pitch = 0;
    // Only the main thread writes the surface; one released meanwhile is skipped.
    if (MovieSurfacePixels(s.boundSurface, &pixels, &w, &h, &pitch) && pixels && w > 0 && h > 0) {
      // The lock is a plain mutex, not a recursive one: a thread between EnterMovieFrameLock and
      // LeaveMovieFrameLock for this slot must not come through here.
      std::lock_guard<std::mutex> lock(g_frameLocks[slot]);
      ComposeInto(g, s, pixels, w, h, pitch);
      g->surfaceWritten = s.boundSurface;
    }
  }
  g->dirty = false;
}

// Sends every stream back to position 0 and runs it, the short ones too: they have been waiting
// for the longest stream to end, and the mix must start together.
void RestartAll(MovieSlot& s) {
  MovieGraph* g = s.graph;
  for (int i = 0; i < s.streamCount; ++i) {
    MovieStream& st = g->streams[i];
    st.ended = false;
    if (!st.player) continue;
    MovieSeek(st.player, 0);
    MovieRun(st.player);
  }
  g->framesSinceRestart = 0;
}

}  // namespace

void ResetMovies() {
  // Must come before the memset: the graph pointers and copy buffers are reachable only through
  // Movies, and clearing it first would leave the players running with no owner.
  ReleaseAllMovies();
  std::memset(&Movies, 0, sizeof Movies);
}

int InitMovies() {
  ReleaseAllMovies();
  // Has to follow ReleaseAllMovies, which ends by clearing this very mark; in the other order no
  // temporary copy would be recorded.
  Movies.tempFiles.made = 1;
  SetMovieWaitForDecode(MovieDeviceIsHeadless());
  return 1;
}

int ReleaseAllMovies() {
  for (int32_t i = 0; i < kMovieSlotCount; ++i) ReleaseMovie(i);
  // Also clears slots that have no graph, which ReleaseMovie passes over, such as a name left
  // behind by a load that failed to read its file.
  std::memset(Movies.slots, 0, sizeof Movies.slots);
  std::memset(&Movies.snapshots, 0, sizeof Movies.snapshots);
  ClearTempFiles();
  return 1;
}

// Makes the slot's graph with stream 0, stopped and not yet placed: the callers follow with
// SetMovieRect and SetMovieLoop. A memory copy for the stream must already lie in memoryCopies[0],
// as SourceFor looks there first, and the slot must have no graph at that point, since releasing
// it would free that copy.
int BuildMovieGraph(int32_t slot, const char* path, int32_t streamFlags) {
  MovieSlot* s = SlotAt(slot);
  if (!s) return 0;
  ReleaseMovie(slot);
  MovieGraph* g = new MovieGraph;
  if (!OpenStream(slot, 0, path, MovieContainers::Mpeg, &g->streams[0])) {
    delete g;
    // The slot stays empty, and nothing of this load is kept.
    DropStreamCopies(*s, 0, path);
    // ResumeMovies puts the memory copies of all streams back before it calls here, so a failure
    // of stream 0 has to free the others' as well.
    for (int i = 1; i < kMovieStreamMax; ++i) DropStreamCopies(*s, i, "");
    std::memset(s, 0, sizeof *s);
    return 0;
  }
  s->graph = g;
  StartVoice(g, &g->streams[0]);
  s->streamCount = 1;
  s->x = s->y = 0;
  s->loop = s->running = s->paused = 0;
  s->show = 1;
  CopyPath(s->files[0], path);
  s->streamFlags[0] = streamFlags;
  s->mixerRects[0] = MovieMixerRect{0.0f, 0.0f, 1.0f, 1.0f};
  s->alpha[0] = 1.0f;
  s->frameLockCreated = 1;
  return 1;
}

namespace {

// Appends a stream whose place is already a fraction of the window. AddMovieStream converts pixels
// first; ResumeMovies passes the saved rectangle straight on. A file that cannot be opened still
// returns 1: its copies and entries are cleared, streamCount stays, and the slot plays on without
// it.
int AddStreamAt(int32_t slot, const char* path, int32_t streamFlags, const MovieMixerRect& rect, float alpha) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  int n = s->streamCount;
  if (n >= kMovieStreamMax) return 0;  // a fifth stream is refused
  CopyPath(s->files[n], path);
  s->streamFlags[n] = streamFlags;
  s->mixerRects[n] = rect;
  s->alpha[n] = alpha;
  MovieGraph* g = s->graph;
  MovieStream& st = g->streams[n];
  if (!OpenStream(slot, n, path, MovieContainers::MpegAviAsf, &st)) {
    DropStreamCopies(*s, n, path);
    s->files[n][0] = 0;
    s->names[n][0] = 0;
    s->streamFlags[n] = 0;
    return 1;
  }
  StartVoice(g, &st);
  // Raised only after the player opened, because the loops over streamCount take each stream below
  // it as part of the movie.
  s->streamCount = n + 1;
  g->dirty = true;
  // A stream added to a playing slot plays from its own start.
  if (s->running && !s->paused && st.player) MovieRun(st.player);
  return 1;
}

}  // namespace

int AddMovieStream(int32_t slot, const char* path, int32_t streamFlags, int32_t x, int32_t y, int32_t width,
                   int32_t height, float alpha) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  // The place is a fraction of the slot's window; a window of the video's
  // own size measures with that size, and one of no size puts the stream
  // over all of it (no division by zero).
  int32_t w = s->width, h = s->height;
  int vw = 0, vh = 0;
  if ((w < 0 || h < 0) && s->graph->streams[0].player) MovieVideoSize(s->graph->streams[0].player, &vw, &vh);
  if (w < 0) w = vw;
  if (h < 0) h = vh;
  MovieMixerRect rect{0.0f, 0.0f, 1.0f, 1.0f};
  if (w > 0) {
    // In a window 640 wide, x 160 and width 320 give left 0.25 and right 0.75. The sum is made in
    // 64 bits so that large script values cannot overflow it.
    rect.left = static_cast<float>(x) / static_cast<float>(w);
    rect.right = static_cast<float>(int64_t{x} + width) / static_cast<float>(w);
  }
  if (h > 0) {
    rect.top = static_cast<float>(y) / static_cast<float>(h);
    rect.bottom = static_cast<float>(int64_t{y} + height) / static_cast<float>(h);
  }
  return AddStreamAt(slot, path, streamFlags, rect, alpha);
}

// Only stores the values. The window moves at the next ShowMovie, while a new bound surface is
// picked up by the next PollMovieEvents.
int SetMovieRect(int32_t slot, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height, int32_t show) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  s->boundSurface = surface;
  s->x = x;
  s->y = y;
  s->width = width;
  s->height = height;
  s->show = show;
  return 1;
}

int SetMovieLoop(int32_t slot, int32_t loop) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  s->loop = loop;
  return 1;
}

// Starts the slot and also applies a changed rectangle. It fails when stream 0 has no picture, and
// the slot then never counts as running.
int ShowMovie(int32_t slot) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  MovieGraph* g = s->graph;
  int vw = 0, vh = 0;
  if (!g->streams[0].player || !MovieVideoSize(g->streams[0].player, &vw, &vh)) return 0;
  if (s->width >= 0) vw = s->width;
  if (s->height >= 0) vh = s->height;
  g->windowX = s->x;
  g->windowY = s->y;
  g->windowWidth = vw;
  g->windowHeight = vh;
  g->windowPlaced = true;
  g->dirty = true;
  // The masters are read here only: a change during play does not reach it.
  int32_t left = 100, right = 100;
  MovieMasters(NameIsEffect(s->names[0]), &left, &right);
  // Each side maps 0 to 100 onto -10000 to 0. The louder side becomes the volume and the
  // difference the balance: left 80 and right 100 give l = -2000 and r = 0, so volume 0 and
  // balance 2000.
  int64_t l = int64_t{100} * left - 10000, r = int64_t{100} * right - 10000;
  g->volume = Clamp(std::max(l, r), -10000, 0);
  g->balance = Clamp(r - l, -10000, 10000);
  g->levelSet = true;
  for (int i = 0; i < s->streamCount; ++i)
    if (g->streams[i].voice >= 0) MovieSetVoiceLevel(g->streams[i].voice, g->volume, g->balance);
  if (s->show) {
    g->visible = true;
    MovieSetNoDraw(1);
  } else {
    g->visible = false;
    MovieHideWindow(slot);
  }
  s->running = 1;
  // Running the movie runs a paused one too: the flag says so.
  s->paused = 0;
  for (int i = 0; i < s->streamCount; ++i)
    if (g->streams[i].player) MovieRun(g->streams[i].player);
  return 1;
}

namespace {

// Stops the players but keeps the graph and files, so ShowMovie can start the slot again.
int StopOne(int32_t slot) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  for (int i = 0; i < s->streamCount; ++i)
    if (s->graph->streams[i].player) MovieStop(s->graph->streams[i].player);
  s->running = 0;
  return 1;
}

// Acts only on a change of state and only on a running slot. running stays 1 through a pause, so a
// paused movie is still found by FindMovieBySurface and still counts in IsAnyMovieRunning.
void PauseOne(int32_t slot, int32_t pause) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph || !s->running) return;
  MovieGraph* g = s->graph;
  if (pause && !s->paused) {
    for (int i = 0; i < s->streamCount; ++i)
      if (g->streams[i].player) MoviePause(g->streams[i].player);
    s->paused = 1;
  } else if (!pause && s->paused) {
    for (int i = 0; i < s->streamCount; ++i)
      if (g->streams[i].player) MovieRun(g->streams[i].player);
    s->paused = 0;
  }
}

// Tears a slot down to all zeros; returns 0 when there was nothing to release. releasing is raised
// for the whole of it and must be lowered again on every way out.
int ReleaseOne(int32_t slot) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph) return 0;
  Movies.releasing = 1;
  StopOne(slot);
  MovieGraph* g = s->graph;
  // Decode threads are joined before the copies, files and lock go.
  for (int i = 0; i < kMovieStreamMax; ++i) CloseStream(&g->streams[i]);
  s->frameLockCreated = 0;
  for (int i = 0; i < kMovieStreamMax; ++i) {
    if (s->memoryCopies[i]) FreeDataFile(s->memoryCopies[i]);
    s->memoryCopies[i] = nullptr;
    // The flag says that a copy was asked for, not that one was made. When the movie played from
    // its own path, RemoveTempFile does not find it in the list and leaves the file alone.
    if (s->streamFlags[i] & kMovieStreamTemporaryCopy) RemoveTempFile(s->files[i]);
  }
  MovieHideWindow(slot);
  delete g;
  std::memset(s, 0, sizeof *s);
  MovieSetNoDraw(0);
  Movies.releasing = 0;
  return 1;
}

}  // namespace

int StopMovie(int32_t slot) {
  if (slot == -1) {
    for (int32_t i = 0; i < kMovieSlotCount; ++i) StopOne(i);
    return 1;
  }
  return StopOne(slot);
}

int PauseMovie(int32_t slot, int32_t pause) {
  if (slot == -1) {
    for (int32_t i = 0; i < kMovieSlotCount; ++i) PauseOne(i, pause);
  } else {
    PauseOne(slot, pause);
  }
  return 1;
}

int ReleaseMovie(int32_t slot) {
  if (slot == -1) {
    int any = 0;
    for (int32_t i = 0; i < kMovieSlotCount; ++i) any |= ReleaseOne(i);
    return any;
  }
  return ReleaseOne(slot);
}

int IsAnyMovieRunning() {
  for (const MovieSlot& s : Movies.slots)
    if (s.running) return 1;
  return 0;
}

namespace {

// The load of LoadMovie (asStream false) and LoadMovieStream.
int LoadInto(int32_t slot, const char* name, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
             int32_t flags, int32_t loop, float alpha, bool asStream) {
  MovieSlot* s = SlotAt(slot);
  if (!s) return 0;
  if (!name) name = "";
  char path[kMoviePathSize] = "";
  uint32_t found = 0;
  // The name is resolved before the slot is touched, so a name that is not found leaves the movie
  // already there playing.
  if (!ResolveDataPath(path, sizeof path, &found, name, "Movie", kResolveRequest)) {
    DebugLog(0, kLogMovie, "Movie Load Error:[%s]", name);
    return 0;
  }
  // Must happen before the new memory copy is stored below, because a release frees the slot's
  // copies and zeroes the record. A stream load keeps the graph and is appended to it.
  if (s->graph && (!asStream || s->streamCount == 0)) ReleaseMovie(slot);
  int n = s->graph ? s->streamCount : 0;
  if (n >= kMovieStreamMax) return 1;  // a fifth stream is refused; the slot stays as it is
  CopyPath(s->names[n], path);
  std::string openPath = path;
  // Copies are made for archived files only. With both flags set the temporary copy wins, and if
  // it could not be written no memory copy is made in its place.
  if (found & kResolveArchived) {
    if (flags & kMovieTemporaryCopy) {
      std::string copy;
      CopyResult r = MakeTemporaryCopy(path, &copy);
      if (r == CopyResult::ReadFailed) return 0;
      if (r == CopyResult::Copied) {
        openPath = copy;
        AddTempFile(copy.c_str());
      }
    } else if (flags & kMovieMemoryCopy) {
      uint32_t size = 0;
      void* data = LoadDataFile(path, 1, 1, &size, 0, 0);
      if (!data) return 0;
      if (s->memoryCopies[n]) FreeDataFile(s->memoryCopies[n]);
      s->memoryCopies[n] = data;
      s->memorySizes[n] = size;
    }
  }
  // Flags 0x20001 give stream flags 2, a temporary copy, and a show value of 1 from the low half.
  int32_t streamFlags = flags >> 16;
  if (n == 0) {
    uint32_t id = ++Movies.lastLoadId;
    // The counter wraps to 0 after its last value, and 0 means no load, so that value is skipped.
    if (id == 0) id = ++Movies.lastLoadId;
    if (BuildMovieGraph(slot, openPath.c_str(), streamFlags)) s->loadId = id;
    SetMovieRect(slot, surface, x, y, width, height, flags & kMovieShowMask);
    SetMovieLoop(slot, loop);
    // A first stream loaded through LoadMovieStream stays stopped, so that more can be added
    // before ShowMovie starts them together.
    if (!asStream) ShowMovie(slot);
  } else {
    AddMovieStream(slot, openPath.c_str(), streamFlags, x, y, width, height, alpha);
  }
  return 1;
}

}  // namespace

int LoadMovie(int32_t slot, const char* name, int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
              int32_t flags, int32_t loop) {
  return LoadInto(slot, name, surface, x, y, width, height, flags, loop, 1.0f, false);
}

int LoadMovieStream(int32_t slot, const char* name, int32_t surface, int32_t x, int32_t y, int32_t width,
                    int32_t height, int32_t flags, int32_t loop, float alpha) {
  return LoadInto(slot, name, surface, x, y, width, height, flags, loop, alpha, true);
}

// The new pictures are put out before the ends are looked at, so the last one still reaches the
// surface when the slot is released in the same call. The result is 1 also for a slot that ended
// just now, and 0 when the running slots are all paused.
int PollMovieEvents() {
  int active = 0;
  for (int32_t slot = 0; slot < kMovieSlotCount; ++slot) {
    MovieSlot& s = Movies.slots[slot];
    MovieGraph* g = s.graph;
    if (!g || !s.running) continue;
    // A paused slot's time stands, so its picture is the one at its
    // position: after a rebuild (a display switch) that is the same frame.
    for (int i = 0; i < s.streamCount; ++i) {
      MovieStream& st = g->streams[i];
      if (!st.player || !st.hasVideo) continue;
      if (MovieTakeFrame(st.player, &st.frame)) {
        g->dirty = true;
        if (i == 0) ++g->framesSinceRestart;
      }
    }
    UpdatePictures(slot);
    if (s.paused) continue;
    active = 1;
    bool allEnded = true;
    for (int i = 0; i < s.streamCount; ++i) {
      MovieStream& st = g->streams[i];
      // Completion is asked for only until it was seen once. A stream without player or video ends
      // at once, so it cannot hold up the others.
      if (!st.ended) st.ended = !st.player || !st.hasVideo || MovieTakeCompletion(st.player);
      allEnded = allEnded && st.ended;
    }
    if (!allEnded) continue;
    // A looping movie that gave no picture since its last start would
    // start again every frame: it ends instead.
    if (s.loop && g->framesSinceRestart > 0) {
      RestartAll(s);
    } else {
      StopMovie(slot);
      ReleaseMovie(slot);
    }
  }
  return active;
}

void PresentMovieWindows() { MoviePresentWindows(); }

// Pauses the running slots and pushes a copy of all records. With the stack full it changes
// nothing and still returns 1.
int SuspendMovies() {
  MovieSnapshotStack& stack = Movies.snapshots;
  if (stack.depth >= kMovieSnapshotDepth) return 1;
  for (int32_t slot = 0; slot < kMovieSlotCount; ++slot) {
    MovieSlot& s = Movies.slots[slot];
    if (!s.graph || !s.running) continue;
    // In a nested suspension the position of the first one is kept. pausedAtSuspension is taken
    // anew each time, before PauseMovie changes paused, so the inner level records a pause and
    // only the outermost resume lets the movie play.
    if (!s.suspended) s.savedPosition = MoviePositionOf(slot);
    s.pausedAtSuspension = s.paused;
    PauseMovie(slot, 1);
    s.suspended = 1;
  }
  // Taken after the loop, so the copy carries the suspended marks and positions that ResumeMovies
  // reads.
  std::memcpy(stack.copies[stack.depth], Movies.slots, sizeof Movies.slots);
  ++stack.depth;
  return 1;
}

int ResumeMovies() {
  MovieSnapshotStack& stack = Movies.snapshots;
  if (stack.depth <= 0) return 1;
  --stack.depth;
  MovieSlot* snapshot = stack.copies[stack.depth];
  for (int32_t slot = 0; slot < kMovieSlotCount; ++slot) {
    const MovieSlot& was = snapshot[slot];
    MovieSlot& s = Movies.slots[slot];
    if (!was.graph || !was.running || !was.suspended) continue;
    // Released or loaded anew meanwhile: its copies and files are not the
    // snapshot's any more.
    if (!s.graph || s.loadId != was.loadId) continue;
    // The snapshot and the live record share the same buffers and files. Emptying these fields
    // first keeps ReleaseMovie from freeing the memory copies and deleting the temporary ones;
    // they are put back below for the new graph to open from.
    std::memset(s.files, 0, sizeof s.files);
    std::memset(s.memoryCopies, 0, sizeof s.memoryCopies);
    std::memset(s.memorySizes, 0, sizeof s.memorySizes);
    ReleaseMovie(slot);
    std::memcpy(s.names, was.names, sizeof s.names);
    std::memcpy(s.files, was.files, sizeof s.files);
    std::memcpy(s.memoryCopies, was.memoryCopies, sizeof s.memoryCopies);
    std::memcpy(s.memorySizes, was.memorySizes, sizeof s.memorySizes);
    if (!BuildMovieGraph(slot, was.files[0], was.streamFlags[0])) continue;
    // The new graph takes over the old load number, so an outer snapshot of the same load still
    // matches when it is popped.
    s.loadId = was.loadId;
    SetMovieRect(slot, was.boundSurface, was.x, was.y, was.width, was.height, was.show);
    SetMovieLoop(slot, was.loop);
    for (int i = 1; i < was.streamCount; ++i) AddStreamAt(slot, was.files[i], was.streamFlags[i], was.mixerRects[i], was.alpha[i]);
    ShowMovie(slot);
    // The streams share stream 0's saved position. The seek waits until ShowMovie has started the
    // players, and a movie that was paused is paused again only after it, so it rests at that
    // place.
    for (int i = 0; i < s.streamCount; ++i)
      if (s.graph->streams[i].player) MovieSeek(s.graph->streams[i].player, was.savedPosition);
    if (was.pausedAtSuspension) PauseMovie(slot, 1);
    s.suspended = 0;
  }
  std::memset(snapshot, 0, sizeof(MovieSlot) * kMovieSlotCount);
  return 1;
}

int64_t MoviePositionOf(int32_t slot) {
  MovieSlot* s = SlotAt(slot);
  if (!s || !s->graph || !s->graph->streams[0].player) return 0;
  return MoviePosition(s->graph->streams[0].player);
}

// Returns the lowest running slot bound to the surface, paused ones included, or -1.
int FindMovieBySurface(int32_t surfaceId) {
  for (int32_t slot = 0; slot < kMovieSlotCount; ++slot) {
    const MovieSlot& s = Movies.slots[slot];
    if (s.graph && s.running && s.boundSurface == surfaceId) return slot;
  }
  return -1;
}

// Enter and leave must be paired on the same thread. Both test frameLockCreated, so the slot must
// be neither built nor released between them, or only one of the two would act.
void EnterMovieFrameLock(int slot) {
  if (slot < 0 || slot >= kMovieSlotCount || !Movies.slots[slot].frameLockCreated) return;
  g_frameLocks[slot].lock();
}

void LeaveMovieFrameLock(int slot) {
  if (slot < 0 || slot >= kMovieSlotCount || !Movies.slots[slot].frameLockCreated) return;
  g_frameLocks[slot].unlock();
}
