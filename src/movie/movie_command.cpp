// The `MovieS` command.
#include "movie/movie.h"
#include "script/operands.h"
#include "script/registers.h"

void RunMovieS(OperandCursor* cursor) {
  int32_t op = 0, slot = 0;
  cursor = GetNumberParam(cursor, &op);
  cursor = GetNumberParam(cursor, &slot);
  // The name is always taken as text, also by operations that do not use it.
  char name[kMoviePathSize] = "";
  cursor = GetStringParam(cursor, name, sizeof name);
  // The command gives no defaults of its own: a number left out is 0, a
  // width or height left out -1 (the video's own size).
  int32_t n[7] = {0, 0, 0, -1, -1, 0, 0};
  for (int32_t& v : n) cursor = GetNumberParam(cursor, &v);
  if (ReplayGuard()) return;
  bool inRange = slot >= 0 && slot < kMovieSlotCount;
  switch (op) {
    case kMovieOpLoad:
      if (inRange) LoadMovie(slot, name, n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
      break;
    case kMovieOpRelease:
      if (slot >= -1 && slot < kMovieSlotCount) {
        StopMovie(slot);
        ReleaseMovie(slot);
      }
      break;
    case kMovieOpRect:
      if (inRange) SetMovieRect(slot, n[0], n[1], n[2], n[3], n[4], n[5]);
      break;
    case kMovieOpLoop:
      if (inRange) SetMovieLoop(slot, n[0]);
      break;
    case kMovieOpPause:
      if (slot >= -1 && slot < kMovieSlotCount) PauseMovie(slot, n[0]);
      break;
    case kMovieOpLoadStream: {
      if (!inRange) break;
      // The last number is the first stream's loop flag and gives a further
      // stream the alpha 1 / d (1 for d = 0, kept within 0 to 1).
      int32_t d = n[6];
      float alpha = d == 0 ? 1.0f : 1.0f / static_cast<float>(d);
      alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
      LoadMovieStream(slot, name, n[0], n[1], n[2], n[3], n[4], n[5], d, alpha);
      break;
    }
    case kMovieOpShow:
      if (inRange) ShowMovie(slot);
      break;
    case kMovieOpGetRunning:
    case kMovieOpGetLoop:
    case kMovieOpGetPaused: {
      if (!inRange) break;
      const MovieSlot& s = Movies.slots[slot];
      int32_t value = op == kMovieOpGetRunning ? s.running : op == kMovieOpGetLoop ? s.loop : s.paused;
      SetRegister(n[0], value);  // checked: a register that does not exist is not written
      break;
    }
    default: break;
  }
}
