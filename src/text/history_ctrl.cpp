// The backlog's controls: HistoryCtrl lays out, shows and hides the thumb,
// the range bar and the buttons around the replayed text, tests the mouse
// and the buttons against them, and reports what the player did in a
// status word kept in a register.
#include <algorithm>
#include <cstring>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/surface.h"
#include "progress/global_save.h"
#include "script/operands.h"
#include "script/registers.h"
#include "sound/voice_chr.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

// Sub-operations.
enum : int32_t {
  kSubClear = 0,
  kSubSet = 1,
  kSubLayout = 15,
  kSubShow = 16,
  kSubHide = 32,
  kSubUnlayout = 48,
  kSubInteract = 64,
  kSubTextOffset = 128,
};
// These bits are dropped at the start of each HistoryCtrl call, so a bit set here lasts until the
// next call, while the low half carries over from call to call.
constexpr uint32_t kStatusHighHalf = 0xFFFF0000u;
// Logical buttons.
constexpr uint32_t kButtonUp = 0x4, kButtonDown = 0x8, kButtonDecide = 0x10, kButtonCancel = 0x20;
constexpr uint32_t kButtonPageUp = 0x40000000u, kButtonPageDown = 0x80000000u;

// One interaction step carries out one action at most. Interact tests close, up, down, drag and
// voice in that order, and an action found earlier keeps the later ones from being taken.
enum class Action { None, Close, Up, Down, Drag, Voice };

// Keeps the low 32 bits, so a result past the int32 range wraps instead of saturating: 2147483648
// becomes -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

HistoryControlRecord& Control(int i) { return MessageLayer.HistoryControlTable[i]; }
// The state words go in pairs, the current value and then the one last drawn. Buttons use one
// pair, the thumb two (position, count) and the range bar three (first, last, count). A difference
// from the drawn word is what triggers a redraw.
int32_t (&StateOf(int i))[kHistoryControlStateWords] { return MessageLayer.HistoryControlState[i]; }

SurfRecord* Surface(int32_t id) { return id >= 0 && id < kSurfaceCount ? GetSurf(id) : nullptr; }
bool HasCells(int32_t id) {
  const SurfRecord* s = Surface(id);
  return s && s->cellTable && s->cellCount > 0;
}

// The Chr of a control in use; a record not in use, without a Chr id or
// whose Chr does not exist has none, and its steps are passed over.
ChrRecord* ControlChr(int i) {
  const HistoryControlRecord& c = Control(i);
  // The flag has to be tested as well as the id, because a zeroed record holds Chr id 0, which
  // would pass as a valid id.
  if (!(c.flags & kHistoryInUse) || c.chr < 0) return nullptr;
  return ChrAt(c.chr);
}

// The track cell of the thumb or the range bar.
bool TrackCell(int i, const ChrRecord& chr, CellRect* out) {
  const HistoryControlRecord& c = Control(i);
  // The record's test surface and test cell take precedence. Without them the track is read from
  // the Chr's own surface, cell 0 for the thumb and cell 1 for the range bar, so that surface must
  // be set before a bar is placed.
  const int32_t surface = c.testSurface >= 0 ? c.testSurface : chr.sourceSurface;
  const int32_t cell = c.testCell >= 0 ? c.testCell : (i == kHistoryThumb ? 0 : 1);
  const SurfRecord* s = Surface(surface);
  if (!s || !s->cellTable || cell >= s->cellCount) return false;
  *out = s->cellTable[cell];
  return true;
}

// A bar over the positions p0 to p1 of n stacked slots of its track.
void PlaceBar(int i, ChrRecord& chr, int64_t p0, int64_t p1, int64_t n) {
  CellRect t;
  if (!TrackCell(i, chr, &t)) return;
  // n is the divisor below. With no positions the bar keeps its last place and size.
  if (n <= 0) {
    DebugLog(0, kLogScript, "HistoryCtrl: %lld positions place no bar\n", static_cast<long long>(n));
    return;
  }
  // Both edges are rounded from the top of the track, so neighbouring bars meet without gap or
  // overlap. With t.y 100, height 200 and n 3, position 1 starts at 100 + 66 = 166 and is 133 +
  // 100 - 166 = 67 high, and position 2 starts at 233.
  const int64_t y = t.y + p0 * t.height / n;
  chr.x = t.x;
  chr.y = Wrap(y);
  chr.sourceWidth = t.width;
  chr.sourceHeight = Wrap((p1 + 1) * t.height / n + t.y - y);
  chr.anchorX = 0;
  chr.anchorY = 0;
  chr.changed = 1;
}

// The hit test of a control, with its test picture shown for the test only.
bool TestControl(int i, ChrRecord& chr, bool* overControl) {
  const HistoryControlRecord& c = Control(i);
  // The test may switch surface, cell and colour key on the live Chr. The whole record is copied
  // back at the end, so none of that reaches the picture, and every path must run through to that
  // restore.
  const ChrRecord kept = chr;
  bool testPicture = false;
  if (c.flags & kHistoryTestPicture) {
    if (Surface(c.testSurface)) {
      chr.sourceSurface = c.testSurface;
      testPicture = true;
    }
    if (HasCells(chr.sourceSurface)) SetChrCell(c.chr, c.testCell, -1);
  }
  bool hit = false;
  if ((c.flags & kHistoryTested) && Surface(chr.sourceSurface)) {
    if (c.flags & kHistoryHitPixel) {
      // A test picture is a map: any colour but black is the control.
      if (testPicture) chr.colourKey = 0;
      const uint32_t px = ChrPixelAtMouse(c.chr);
      // The mask drops the top byte, so an opaque black 0xFF000000 in a test picture is a miss.
      // Without a test picture any nonzero pixel value is a hit.
      hit = (testPicture ? px & 0x00FFFFFFu : px) != 0;
    } else {
      const bool atSource = (c.flags & kHistoryHitSource) != 0;
      // kHistoryHitSource compares the mouse with the cell's place in its surface instead of the
      // Chr's place on screen. The sums are 64-bit so that they can't overflow, and the far edges
      // are excluded: left 10 and width 5 cover x 10 to 14.
      const int64_t left = static_cast<int64_t>(atSource ? chr.sourceX : chr.x) - chr.anchorX;
      const int64_t top = static_cast<int64_t>(atSource ? chr.sourceY : chr.y) - chr.anchorY;
      const CursorPoint m = InputLayer.CursorPosition;
      hit = m.x >= left && m.x < left + chr.sourceWidth && m.y >= top && m.y < top + chr.sourceHeight;
    }
  }
  // Shared by all the tests of one step. The voice button reads it to tell whether the click
  // belongs to another control.
  if (hit && (c.flags & kHistoryMarksOver)) *overControl = true;
  chr = kept;
  return hit;
}

// A button's next state under the mouse, and its picture when it changed.
void NextButtonState(int i, ChrRecord& chr, bool hit) {
  int32_t (&st)[kHistoryControlStateWords] = StateOf(i);
  int32_t& state = st[0];
  // A state below normal, such as off, ignores the mouse. From normal upwards the hit only
  // switches between plain and hover, and the on or not-on half is kept.
  if (state >= kHistoryButtonNormal) {
    const bool on = state >= kHistoryButtonOn;
    state = hit ? (on ? kHistoryButtonOnHover : kHistoryButtonHover) : (on ? kHistoryButtonOn : kHistoryButtonNormal);
  }
  if (state == st[1]) return;
  const HistoryControlRecord& c = Control(i);
  // The state value is the offset from baseCell, so the button's cells must lie in the surface in
  // the order of the states.
  if (c.baseCell >= 0 && HasCells(chr.sourceSurface)) SetChrCell(c.chr, static_cast<int64_t>(c.baseCell) + state, -1);
  chr.changed = 1;
  st[1] = state;
}

void Layout() {
  for (int i = 0; i < kHistoryControlCount; ++i) {
    ChrRecord* chr = ControlChr(i);
    if (!chr) continue;
    const HistoryControlRecord& c = Control(i);
    // Zero in both words matches the base cell set below, so the next interaction step redraws a
    // button only once its state leaves zero. This happens even for controls whose picture isn't
    // laid out here.
    StateOf(i)[0] = StateOf(i)[1] = 0;
    if (!(c.flags & kHistoryLayoutPicture)) continue;
    if (c.surface >= 0 && Surface(c.surface) && c.surface != chr->sourceSurface) {
      chr->sourceSurface = c.surface;
      chr->changed = 1;
    }
    if (c.baseCell >= 0 && HasCells(chr->sourceSurface)) {
      SetChrCell(c.chr, c.baseCell, -1);
      chr->changed = 1;
    }
  }
  // The bars come after the loop because their track may be read from the surface the loop has
  // just given the Chr.
  const int32_t n = GetRegister(kHistoryCountRegister), position = GetRegister(kHistoryPositionRegister);
  if (ChrRecord* thumb = ControlChr(kHistoryThumb)) {
    int32_t (&st)[kHistoryControlStateWords] = StateOf(kHistoryThumb);
    st[0] = st[1] = position;
    st[2] = st[3] = n;
    PlaceBar(kHistoryThumb, *thumb, position, position, n);
  }
  if (ChrRecord* range = ControlChr(kHistoryRangeBar)) {
    int32_t (&st)[kHistoryControlStateWords] = StateOf(kHistoryRangeBar);
    st[0] = st[1] = GetRegister(kHistoryFirstRegister);
    st[2] = st[3] = GetRegister(kHistoryLastRegister);
    st[4] = st[5] = n;
    PlaceBar(kHistoryRangeBar, *range, st[0], st[2], n);
  }
}

void ShowControls(int32_t shown) {
  for (int i = 0; i < kHistoryControlCount; ++i) {
    ChrRecord* chr = ControlChr(i);
    if (!chr || !(Control(i).flags & kHistoryShowHide)) continue;
    chr->shown = shown;
    chr->changed = 1;
  }
}

// One interaction step: the status bits it sets.
uint32_t Interact() {
  const uint32_t pressed = LogicalButtons[kButtonsPressed], held = LogicalButtons[kButtonsHeld];
  const uint32_t repeat = LogicalButtons[kButtonsRepeat];
  const int64_t n = GetRegister(kHistoryCountRegister);
  int64_t position = GetRegister(kHistoryPositionRegister);
  bool over = false;
  Action action = Action::None;
  int64_t dragTo = 0;

  if (ChrRecord* chr = ControlChr(kHistoryClose)) {
    int32_t& state = StateOf(kHistoryClose)[0];
    // Layout leaves the button at zero, and this control has no condition that turns it off, so it
    // is made live here.
    if (state == kHistoryButtonOff) state = kHistoryButtonNormal;
    NextButtonState(kHistoryClose, *chr, TestControl(kHistoryClose, *chr, &over));
    // Deciding needs the mouse on the button, but cancel closes from anywhere, as long as the
    // control has a Chr.
    if ((state == kHistoryButtonHover && (pressed & kButtonDecide)) || (pressed & kButtonCancel)) action = Action::Close;
  }
  // The scroll buttons: off at their end of the history.
  auto scroll = [&](int i, bool atEnd, uint32_t keys, Action a) {
    ChrRecord* chr = ControlChr(i);
    if (!chr) return;
    int32_t& state = StateOf(i)[0];
    // Off is set again from the position on each step, and max lifts a button out of off without
    // losing its hover state. With 5 positions, up is off at 0 and down at 4; with none, position
    // 0 turns both off.
    state = atEnd ? kHistoryButtonOff : std::max<int32_t>(state, kHistoryButtonNormal);
    NextButtonState(i, *chr, TestControl(i, *chr, &over));
    if (action == Action::None && ((state == kHistoryButtonHover && (repeat & kButtonDecide)) ||
                                   (state != kHistoryButtonOff && (repeat & keys))))
      action = a;
  };
  // The page keys share the masks of the arrow keys, so they too move by one position per repeat.
  scroll(kHistoryUp, position <= 0, kButtonUp | kButtonPageUp, Action::Up);
  scroll(kHistoryDown, position >= n - 1, kButtonDown | kButtonPageDown, Action::Down);

  if (ChrRecord* chr = ControlChr(kHistoryThumb)) {
    int32_t (&st)[kHistoryControlStateWords] = StateOf(kHistoryThumb);
    // Catches position changes from any source, including this function's own: a drag or scroll
    // only writes the register, and the thumb follows on the next step.
    if (position != st[1] || n != st[3]) {
      PlaceBar(kHistoryThumb, *chr, position, position, n);
      st[0] = st[1] = static_cast<int32_t>(position);
      st[2] = st[3] = static_cast<int32_t>(n);
    }
    CellRect t;
    if (TestControl(kHistoryThumb, *chr, &over) && action == Action::None && (held & kButtonDecide) &&
        TrackCell(kHistoryThumb, *chr, &t)) {
      if (n <= 0) {
        DebugLog(0, kLogScript, "HistoryCtrl: %lld positions choose no slot\n", static_cast<long long>(n));
      } else {
        // The slot under the mouse, kept inside the track.
        const int64_t y = InputLayer.CursorPosition.y;
        // Uses the same rounding as PlaceBar, so the slot found is the one the thumb would cover.
        // With t.y 100, height 200 and n 3, y 170 is not below 166 but is below 233, giving slot
        // 1. A mouse above the track gives 0, and one below it runs to n and is cut to n - 1.
        int64_t k = 0;
        while (k < n && !(y < t.y + (k + 1) * t.height / n)) ++k;
        k = std::min(k, n - 1);
        // Holding the button within the current slot is no action, so no position change is
        // reported.
        if (k != position) {
          action = Action::Drag;
          dragTo = k;
        }
      }
    }
  }
  if (ChrRecord* chr = ControlChr(kHistoryRangeBar)) {
    int32_t (&st)[kHistoryControlStateWords] = StateOf(kHistoryRangeBar);
    const int32_t first = GetRegister(kHistoryFirstRegister), last = GetRegister(kHistoryLastRegister);
    if (first != st[1] || last != st[3] || n != st[5]) {
      PlaceBar(kHistoryRangeBar, *chr, first, last, n);
      st[0] = st[1] = first;
      st[2] = st[3] = last;
      st[4] = st[5] = static_cast<int32_t>(n);
    }
  }
  if (ChrRecord* chr = ControlChr(kHistoryVoice)) {
    int32_t& state = StateOf(kHistoryVoice)[0];
    const int32_t track = GetRegister(kHistoryVoiceTrackRegister), who = GetRegister(kHistoryVoiceChrRegister);
    // The range checks must come first, since who indexes the voice table and track selects the
    // channel.
    const bool voiced = track >= 0 && track < kVoiceTrackCount && who >= 0 && who < kVoiceChrCount &&
                        GetGlobalFlag(VoiceChrRecord[who].voiceFlag);
    if (!voiced) {
      state = kHistoryButtonOff;
    } else if (VoiceChannelPlaying(VoiceTrackChannel(track))) {
      // A playing voice raises the button to on. Once it stops, the branch below brings it back to
      // normal, while a hover state is left alone.
      state = std::max<int32_t>(state, kHistoryButtonOn);
    } else if (state < kHistoryButtonNormal || state > kHistoryButtonHover) {
      state = kHistoryButtonNormal;
    }
    NextButtonState(kHistoryVoice, *chr, TestControl(kHistoryVoice, *chr, &over));
    // The mouse needn't be on the voice button: a decide press anywhere asks for the voice unless
    // a control that marks the mouse as over it was hit.
    if (!over && action == Action::None && state != kHistoryButtonOff && (pressed & kButtonDecide))
      action = Action::Voice;
  }

  switch (action) {
    case Action::Drag:
      SetRegister(kHistoryPositionRegister, static_cast<int32_t>(dragTo));
      return kHistoryPositionChanged;
    case Action::Close: return kHistoryCloseRequested;
    case Action::Voice: return kHistoryVoiceRequested;
    case Action::Up:
      SetRegister(kHistoryPositionRegister, Wrap(position - 1));
      return kHistoryPositionChanged;
    case Action::Down:
      SetRegister(kHistoryPositionRegister, Wrap(position + 1));
      return kHistoryPositionChanged;
    case Action::None: break;
  }
  return 0;
}

}  // namespace

void RunHistoryCtrl(OperandCursor* cursor) {
  int32_t sub = -1, reg = -1;
  cursor = GetNumberParam(cursor, &sub);
  cursor = GetNumberParam(cursor, &reg);
  uint32_t status = static_cast<uint32_t>(GetRegister(reg)) & ~kStatusHighHalf;
  switch (sub) {
    case kSubClear:
      // Zero flags take every control out of use, so the later operations pass them over until
      // they are set again.
      std::memset(MessageLayer.HistoryControlTable, 0, sizeof MessageLayer.HistoryControlTable);
      status = 0;
      break;
    case kSubSet: {
      int32_t index = -1;
      cursor = GetNumberParam(cursor, &index);
      if (index < 0 || index >= kHistoryControlCount) {
        DebugLog(0, kLogScript, "HistoryCtrl: control %d outside 0 to %d\n", index, kHistoryControlCount - 1);
        break;
      }
      int32_t words[16];
      static_assert(sizeof words == sizeof(HistoryControlRecord));
      // Starting from the current record means that a word the operand read leaves unwritten keeps
      // its old value.
      std::memcpy(words, &Control(index), sizeof words);
      for (int32_t& w : words) cursor = GetNumberParam(cursor, &w);
      std::memcpy(&Control(index), words, sizeof words);
      break;
    }
    case kSubLayout:
      Layout();
      status |= kHistoryLayoutChanged | kHistoryLaidOut;
      break;
    case kSubShow:
      ShowControls(1);
      status |= kHistoryLayoutChanged | kHistoryShown;
      break;
    case kSubHide:
      ShowControls(0);
      status = (status & ~kHistoryShown) | kHistoryLayoutChanged;
      break;
    case kSubUnlayout:
      // Only the status changes here; the Chrs keep their pictures and places.
      status = (status & ~kHistoryLaidOut) | kHistoryLayoutChanged;
      break;
    case kSubInteract:
      status |= Interact();
      break;
    case kSubTextOffset: {
      int32_t x = 0, y = 0, z = 0;
      cursor = GetNumberParam(cursor, &x);
      cursor = GetNumberParam(cursor, &y);
      GetNumberParam(cursor, &z);
      TextDraw.ReplayTextOffset = TextOffset{x, y};
      MessageLayer.HistoryTextOffsetZ = z;
      break;
    }
    default: break;
  }
  // Reached by every operation, even an unknown one or a bad control index, so the high half is
  // cleared in the register in those cases too.
  SetRegister(reg, static_cast<int32_t>(status));
}
