// The message escapes of layout, pages and waits.
#include <algorithm>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/frame_clock.h"
#include "base/input_state.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "graphics/surface.h"
#include "progress/page_state.h"
#include "progress/skip.h"
#include "script/operands.h"
#include "script/vm.h"
#include "sound/voice_chr.h"
#include "text/fonts.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

constexpr size_t kDollarTextSize = 1024;  // 1023 bytes and the NUL
constexpr uint32_t kButtonDecide = 0x10;
constexpr uint32_t kButtonCancel = 0x20;
// The \WaitPos( flag bits of each axis byte.
constexpr int32_t kWaitPosOffset = 0x1, kWaitPosPen = 0x2, kWaitPosWindow = 0x4;
constexpr int32_t kPageKindLast = kPageKindCount - 1;

// Dereferenced without a null check, so a handler must first select the window through
// BeginMessageCommand or SelectContextWindow; closing a block empties the record.
MessageWindow& Window() { return *CurrentMessageWindow.window; }

// Repeat with yield leaves the command unfinished: the VM comes back to the same handler later,
// operands included, so whatever runs before this call must bear being run again.
void Wait() { VmStatus |= kVmRepeat | kVmYield; }

// Keeps the low 32 bits. The trip through unsigned types makes overflow wrap: 2147483648 comes out
// as -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Window units to scaled units, wrapping as script arithmetic does.
int32_t Scaled(int32_t s, int64_t v) { return Wrap(v * s); }

// After \n, \v and \va: an extents rectangle with nothing drawn since the
// page started sits at the pen.
void PinEmptyExtents(const MessageWindow& w, int32_t s) {
  // The pen is in scaled units and the extents in window units: penX 40 at scale 2 gives 20.
  const int32_t x = w.penX / s, y = w.penY / s;
  for (TextExtentsRecord* e : {&TextDraw.TextExtents, &TextDraw.PageTextExtents}) {
    // Equal opposite edges on both axes mark a rectangle as empty. The box and the
    // first-to-last-line span are tested separately, so one can move while the other stays.
    if (e->left == e->right && e->top == e->bottom) e->left = e->right = x, e->top = e->bottom = y;
    if (e->firstLineX == e->lastLineEndX && e->firstLineY == e->lastLineBottom)
      e->firstLineX = e->lastLineEndX = x, e->firstLineY = e->lastLineBottom = y;
  }
}

// The four bands of the text area around the face rectangle.
void ClearAroundFace(int32_t surface, const GfxRect& a, const GfxRect& f, uint32_t key) {
  // For an area of 0,0 to 400,100 and a face of 10,10 to 90,90 the bands are 0,0 to 400,10; 0,10
  // to 10,90; 90,10 to 400,90; and 0,90 to 400,100. The min and max calls stop a face that reaches
  // past the area from stretching a band over the area's far edges.
  const GfxRect bands[4] = {
      {a.left, a.top, a.right, std::min(f.top, a.bottom)},
      {a.left, std::min(f.top, a.bottom), std::min(f.left, a.right), std::min(f.bottom, a.bottom)},
      {std::max(f.right, a.left), std::min(f.top, a.bottom), a.right, std::min(f.bottom, a.bottom)},
      {a.left, std::max(f.bottom, a.top), a.right, a.bottom},
  };
  for (const GfxRect& b : bands) DXGLfillRect(surface, &b, key);
}

// Shared by RunEscE and RunEscEa: clears the picture, puts the pen at the text origin and renews
// style, fonts and extents from the window's defaults. Without a Chr just the clearing is skipped,
// so the layout state still starts afresh.
void StartPage(bool wholeSurface) {
  BeginMessageCommand();
  MessageWindow& w = Window();
  ChrRecord* chr = WindowChrOf(w);
  const int32_t s = TextScaleOf(chr);
  // Reloaded at each page start, so a flag put back by the restore mode of MsgSmooth lasts until
  // the next page at most.
  TextDraw.SmoothTextOff = SmoothTextSetting;
  if (chr) {
    const bool whole = wholeSurface || MessageReplayHere();
    if (whole) {
      DXGLfillRect(chr->sourceSurface, nullptr, chr->colourKey);
    } else {
      // The text area: a Chr fitted by CAdjMsg has twice the shown size, so
      // this is its whole source rectangle at scale 2, its top-left quarter at 1.
      const GfxRect area{chr->sourceX, chr->sourceY,
                         Wrap(static_cast<int64_t>(chr->sourceX) + static_cast<int64_t>(chr->sourceWidth) * s / 2),
                         Wrap(static_cast<int64_t>(chr->sourceY) + static_cast<int64_t>(chr->sourceHeight) * s / 2)};
      // The layout holds two variants, index 0 without a face and 1 with one. With an all-zero
      // face rectangle and an area starting at 0,0, the bottom band alone covers the whole area.
      const int v = FaceSelection[0] != 0 ? 1 : 0;
      const FaceLayout& l = w.faceLayout;
      const GfxRect face{Scaled(s, l.faceX[v]), Scaled(s, l.faceY[v]),
                         Scaled(s, static_cast<int64_t>(l.faceX[v]) + l.faceWidth[v]),
                         Scaled(s, static_cast<int64_t>(l.faceY[v]) + l.faceHeight[v])};
      ClearAroundFace(chr->sourceSurface, area, face, chr->colourKey);
    }
    chr->changed = 1;
  }
  // The pen starts at the indent, so a line break returns to the text origin until RunEscX or
  // RunEscXi moves the indent. Outside a replay the prologue has just zeroed both offsets, and the
  // origin alone counts.
  w.indentColumn = 0;
  w.indentX = Scaled(s, static_cast<int64_t>(w.originX) + TextDraw.NamePlateOffset.x + TextDraw.ReplayTextOffset.x);
  w.column = 0;
  w.penX = w.indentX;
  w.line = 0;
  w.penY = Scaled(s, static_cast<int64_t>(w.originY) + TextDraw.NamePlateOffset.y + TextDraw.ReplayTextOffset.y);
  w.style = w.defaultStyle;
  // Must come before the fonts are resolved: ResolveFontSpec turns the font number into a real one
  // with this base, so a changed text size takes effect from here.
  Fonts.DefaultFontBase = TextSizeSetting;
  w.font = ResolveFontSpec(w.defaultFont);
  w.rubyStyle = w.defaultRubyStyle;
  const FontSpec ruby = ResolveFontSpec(w.defaultRubyFont);
  // Three fields are renewed from the resolved ruby defaults; the ruby font's width and height
  // keep their current values.
  w.rubyFont.fontNumber = ruby.fontNumber;
  w.rubyFont.advance = ruby.advance;
  w.rubyFont.lineHeight = ruby.lineHeight;
  w.waiting = 0;
  RunNamePlateStep(false);
  // Read after the name-plate step, so the extents start from wherever the pen stands then. All
  // corners meet at that point, which is the empty state PinEmptyExtents looks for.
  const int32_t x = w.penX / s, y = w.penY / s;
  for (TextExtentsRecord* e : {&TextDraw.TextExtents, &TextDraw.PageTextExtents})
    *e = TextExtentsRecord{x, y, x, y, x, y, x, y};
}

// The pen placed from the text origin and both offsets, less a further
// origin (\va: the text origin of the face-less layout).
void PlacePen(OperandCursor* cursor, bool lessFaceOrigin) {
  // A left-out coordinate counts as 0, which is the text origin itself and not the present pen
  // position.
  int32_t x = 0, y = 0;
  cursor = GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  BeginMessageCommand();
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  const int64_t ox = lessFaceOrigin ? w.faceLayout.textOriginX[0] : 0;
  const int64_t oy = lessFaceOrigin ? w.faceLayout.textOriginY[0] : 0;
  // With scale 2, originX 30, zero offsets, x 10 and ox 5 the pen lands at (30 + 10 - 5) * 2 = 70.
  // Column, line and indent are untouched, so the next line break goes back to the old indent.
  w.penX = Scaled(s, static_cast<int64_t>(w.originX) + TextDraw.NamePlateOffset.x + TextDraw.ReplayTextOffset.x + x - ox);
  w.penY = Scaled(s, static_cast<int64_t>(w.originY) + TextDraw.NamePlateOffset.y + TextDraw.ReplayTextOffset.y + y - oy);
  PinEmptyExtents(w, s);
}

// Current colour and font of \m and \mr: a left-out operand keeps the
// current value; the advance and line height follow the font's defaults.
void SetStyleFont(OperandCursor* cursor, TextStyle& style, FontSpec& font) {
  int32_t colour = style.colour, number = font.fontNumber;
  cursor = GetNumberParam(cursor, &colour);
  GetNumberParam(cursor, &number);
  BeginMessageCommand();
  // A negative colour counts as no colour given and leaves the style alone.
  if (colour >= 0) style.colour = colour;
  font.fontNumber = ResolveWindowFont(number);
  const FontDefaultsRow& d = FontDefaultsFor(font.fontNumber);
  // These follow the font even if the colour alone was given, so an advance or line height set
  // through RunEscMs is dropped here. Width and height stay.
  font.advance = d.pitch;
  font.lineHeight = d.size;
}

// The six operands of \ms, \msr, \md and \mdr, left-out ones taken from the
// current style and font.
struct StyleOperands {
  int32_t colour;
  FontSpec font;
};
// The result is a copy filled with the current values before any operand is read, so the window is
// unchanged until the caller stores it.
StyleOperands TakeStyleOperands(OperandCursor* cursor, const TextStyle& style, const FontSpec& font) {
  StyleOperands o{style.colour, font};
  cursor = GetNumberParam(cursor, &o.colour);
  cursor = GetNumberParam(cursor, &o.font.fontNumber);
  cursor = GetNumberParam(cursor, &o.font.width);
  cursor = GetNumberParam(cursor, &o.font.height);
  cursor = GetNumberParam(cursor, &o.font.advance);
  GetNumberParam(cursor, &o.font.lineHeight);
  return o;
}

// Which of the two styles (main or ruby) an escape works on.
TextStyle& StyleOf(MessageWindow& w, bool ruby) { return ruby ? w.rubyStyle : w.style; }
FontSpec& FontOf(MessageWindow& w, bool ruby) { return ruby ? w.rubyFont : w.font; }

void SetStyleSizes(OperandCursor* cursor, bool ruby) {
  // The operands' defaults are the window's current values, so the window
  // is selected first (the selection is also the prologue's first step).
  MessageWindow& w = *SelectContextWindow();
  // A left-out size and a size of 0 differ: with a current width of 24, leaving it out keeps 24,
  // while 0 makes ResolveFontSpec put in the font's default pitch.
  const StyleOperands o = TakeStyleOperands(cursor, StyleOf(w, ruby), FontOf(w, ruby));
  BeginMessageCommand();
  if (o.colour >= 0) StyleOf(w, ruby).colour = o.colour;
  // A size of 1 or more is taken; others come from the font's defaults.
  FontOf(w, ruby) = ResolveFontSpec(o.font);
}

// The speaker of the face selection: the face when it is not 0, else the
// second value.
const VoiceChrRecordData* Speaker() {
  // A selection of 3, 7 looks up 3, and 0, 7 looks up 7. The result can be null, which RunEscMd
  // checks for.
  return FindVoiceChr(FaceSelection[0] != 0 ? FaceSelection[0] : FaceSelection[1]);
}

// Runs once per pass of the repeated command, with the context's waitCounter carrying the
// remaining time between passes. Without a context there is nowhere to keep it, and the pause ends
// at once.
void Pause(OperandCursor* cursor, bool keys) {
  int32_t frames = 0;
  GetNumberParam(cursor, &frames);
  BeginMessageCommand();
  ChrRecord* context = VmState.contextChr;
  if (!context) return;
  int32_t& c = context->waitCounter;
  // A counter below 1 means a fresh pause. The extra period pays for the first pass, which already
  // subtracts one: 2 frames start at 3 periods, wait at 2 and at 1, and end on the third pass. A
  // count of 0 ends on the first pass.
  if (c < 1) c = WrapAdd(WrapMul(FramePeriod, frames), FramePeriod);
  int32_t step = FramePeriod;
  if (keys) {
    const uint32_t held = LogicalButtons[kButtonsHeld];
    // Tested first, so with both buttons held the faster rate of 16 wins over 4.
    if (held & kButtonCancel) {
      step = 16 * FramePeriod;
    } else if (held & kButtonDecide) {
      step = 4 * FramePeriod;
    }
  }
  c = WrapSub(c, step);
  if (c < 1) {
    // The overshoot of a fast step is dropped, and 0 lets the next pause compute its own start.
    c = 0;
    return;
  }
  // Marks the button as already seen, so a press held through the pause must be let go before it
  // can end a following page wait.
  Window().advanceSeen = 1;
  Wait();
}

}  // namespace

// Adds up to three parts per axis: the configured offset, the unscaled pen and the window Chr's
// position. For pageEnd each flag bit has the opposite sense. With flags 0, offset 4, pen 100 at
// scale 2 and the Chr at 30, the result is 4 without pageEnd and 50 + 30 = 80 with it.
void PlaceWaitCursor(MessageWindow& w, bool pageEnd) {
  const ChrRecord* chr = WindowChrOf(w);
  const int32_t s = TextScaleOf(chr);
  auto axis = [&](int32_t flags, int32_t offset, int32_t pen, int32_t position) {
    const bool useOffset = pageEnd ? (flags & kWaitPosOffset) != 0 : (flags & kWaitPosOffset) == 0;
    const bool usePen = pageEnd ? (flags & kWaitPosPen) == 0 : (flags & kWaitPosPen) != 0;
    const bool useWindow = pageEnd ? (flags & kWaitPosWindow) == 0 : (flags & kWaitPosWindow) != 0;
    int32_t v = 0;
    if (useOffset) v = WrapAdd(v, offset);
    if (usePen) v = WrapAdd(v, pen / s);
    if (useWindow && chr) v = WrapAdd(v, position);
    return v;
  };
  // The low byte steers x and the next byte y: 0x0206 gives 6 for x and 2 for y.
  w.cursorX = axis(w.waitPosFlags & 0xFF, w.waitPosX, w.penX, chr ? chr->x : 0);
  w.cursorY = axis((w.waitPosFlags >> 8) & 0xFF, w.waitPosY, w.penY, chr ? chr->y : 0);
  w.cursorKind = (CurrentPageFlags() & kPageFlagsCursorKindMask) >> kPageFlagsCursorKindShift;
}

void RunEscN(OperandCursor*) {
  BeginMessageCommand();
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  // A break returns to the indent, not to the page's origin, so text after RunEscX stays aligned
  // below it.
  w.column = w.indentColumn;
  w.penX = w.indentX;
  w.line = WrapAdd(w.line, 1);
  // The line height is in window units: 24 at scale 2 moves the pen down by 48.
  w.penY = WrapAdd(w.penY, WrapMul(s, w.font.lineHeight));
  RunNamePlateStep(true);
  PinEmptyExtents(w, s);
}

void RunEscE(OperandCursor*) { StartPage(false); }
void RunEscEa(OperandCursor*) { StartPage(true); }

// A page wait spread over many passes. The order of tests matters: replay, pending show or hide,
// hold while hidden, skip, then the key. The waiting mark says the cursor has been placed;
// advanceSeen says a press must be released before the next one counts.
void RunEscP(OperandCursor*) {
  BeginMessageCommand();
  MessageWindow& w = Window();
  if (MessageReplayHere()) {
    w.advanceSeen = 0;
    w.waiting = 0;
    return;
  }
  const bool exempt = (w.windowFlags & kWindowFlagShownWhenHidden) != 0;
  // The script stands still in this wait, so a pending request is carried out here rather than
  // left for MsgHideUpd. A window with the exempt flag takes no part in hiding.
  if (HideCount > 0 && !exempt) {
    if (MessageHideState != 0 && ShowRequest != 0) {
      RunShowStep(false);
      w.advanceSeen = 0;
      Wait();
      return;
    }
    if (MessageHideState == 0 && (HideRequest & 0xFF) != 0) {
      RunHideStep(true);
      w.advanceSeen = 1;
      Wait();
      return;
    }
  }
  // Comes before the skip test, so a skip does not run on while messages are hidden. Setting
  // advanceSeen keeps a press made during the hold from also turning the page.
  if (((CursorHideWord & kCursorHideHoldWaits) != 0 || MessageHideState != 0) && !exempt) {
    w.advanceSeen = 1;
    Wait();
    return;
  }
  if (SkipWord != 0 || (SkipFlags & kSkipFlagActive)) {
    w.advanceSeen = 0;
    w.waiting = 0;
    // Yield without repeat: the wait is over, but the commands after it run only after the VM has
    // yielded.
    VmStatus |= kVmYield;
    return;
  }
  const bool enabled = (MessageKeyEnable & kKeyEnableAdvance) != 0;
  const bool button = (LogicalButtons[kButtonsSlowRepeat] & static_cast<uint32_t>(MessageKeyConfig[kKeyAdvance])) != 0;
  // If a pause or a hold left advanceSeen set, the cursor is not placed until the release has been
  // noticed on an earlier pass.
  if (!w.waiting && !w.advanceSeen) {
    // A press in progress as the wait begins must be let go first.
    w.advanceSeen = enabled && button ? 1 : 0;
    w.waiting = 1;
    PlaceWaitCursor(w, false);
  }
  // The pass that notices the release still waits, so a new press counts from the next pass at the
  // earliest. While the advance group is disabled the mark stays set.
  if (w.advanceSeen) {
    if (enabled && !button) w.advanceSeen = 0;
    Wait();
    return;
  }
  if (enabled && button) {
    w.advanceSeen = 0;
    w.waiting = 0;
    VmStatus |= kVmYield;
    return;
  }
  Wait();
}

// Makes MessageTextInstant true, so RunMsgOut draws its run in one pass, until RunEscR or the next
// block opening clears the flag.
void RunEscW(OperandCursor*) {
  BeginMessageCommand();
  Window().instantText = 1;
}

void RunEscR(OperandCursor*) {
  BeginMessageCommand();
  Window().instantText = 0;
}

void RunEscX(OperandCursor*) {
  BeginMessageCommand();
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  w.column = WrapAdd(w.column, 1);
  // Half an advance, rounded up before scaling: an advance of 25 at scale 2 gives 13 * 2 = 26. The
  // indent then takes the new pen position, so following lines begin there.
  w.penX = WrapAdd(w.penX, Scaled(s, (static_cast<int64_t>(w.font.advance) + 1) / 2));
  w.indentColumn = w.column;
  w.indentX = w.penX;
}

void RunEscXi(OperandCursor* cursor) {
  int32_t column = 0, x = 0;
  cursor = GetNumberParam(cursor, &column);
  GetNumberParam(cursor, &x);
  BeginMessageCommand();
  MessageWindow& w = Window();
  // The pen stays where it is; the new indent shows at the next line break. Here x is not added to
  // originX.
  w.indentColumn = column;
  w.indentX = Scaled(WindowTextScale(w),
                     static_cast<int64_t>(x) + TextDraw.NamePlateOffset.x + TextDraw.ReplayTextOffset.x);
}

void RunEscXp(OperandCursor* cursor) {
  int32_t x = 0, y = 0;
  cursor = GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  BeginMessageCommand();
  // Stored unscaled and without moving the pen; the next page start or PlacePen applies it.
  Window().originX = x;
  Window().originY = y;
}

void RunEscV(OperandCursor* cursor) { PlacePen(cursor, false); }
void RunEscVa(OperandCursor* cursor) { PlacePen(cursor, true); }

void RunEscVw(OperandCursor* cursor) {
  int32_t id = -1, x = 0, y = 0, priority = 0;
  cursor = GetNumberParam(cursor, &id);
  cursor = GetNumberParam(cursor, &x);
  cursor = GetNumberParam(cursor, &y);
  GetNumberParam(cursor, &priority);
  BeginMessageCommand();
  ChrRecord* chr = GetChr(id);  // a missing Chr: nothing moves (logged)
  if (!chr) return;
  // The distances must be taken before the Chr is overwritten. Moving it from x 100 to 130 also
  // moves a window Chr at 110 to 140.
  const int32_t dx = WrapSub(x, chr->x), dy = WrapSub(y, chr->y), dp = WrapSub(priority, chr->priority);
  chr->x = x;
  chr->y = y;
  chr->priority = priority;
  ChrRecord* windowChr = WindowChrOf(Window());
  // If the window's own Chr was named it has already moved, and adding the distance would move it
  // twice.
  if (!windowChr || windowChr == chr) return;
  windowChr->x = WrapAdd(windowChr->x, dx);
  windowChr->y = WrapAdd(windowChr->y, dy);
  windowChr->priority = WrapAdd(windowChr->priority, dp);
}

void RunEscM(OperandCursor* cursor) {
  // Selected before the operands are read, because the window's current style and font supply
  // their defaults.
  MessageWindow& w = *SelectContextWindow();
  SetStyleFont(cursor, w.style, w.font);
}

void RunEscMr(OperandCursor* cursor) {
  MessageWindow& w = *SelectContextWindow();
  SetStyleFont(cursor, w.rubyStyle, w.rubyFont);
}

void RunEscMs(OperandCursor* cursor) { SetStyleSizes(cursor, false); }
void RunEscMsr(OperandCursor* cursor) { SetStyleSizes(cursor, true); }

// Changes the defaults that later page starts load, and the current style and font along with
// them. The speaker's colour is used when the operand, or the current colour standing in for it,
// is negative.
void RunEscMd(OperandCursor* cursor) {
  MessageWindow& w = *SelectContextWindow();
  const StyleOperands o = TakeStyleOperands(cursor, w.style, w.font);
  BeginMessageCommand();
  const VoiceChrRecordData* speaker = Speaker();
  if (o.colour >= 0) {
    w.defaultStyle.colour = o.colour;
  } else if (speaker && speaker->style[0] >= 0) {
    w.defaultStyle.colour = speaker->style[0];
  } else {
    w.defaultStyle.colour = o.colour;
  }
  // Independent of the colour operand: a speaker's shadow colour of 0 or more replaces both the
  // default and the current one.
  if (speaker && speaker->style[1] >= 0) w.defaultStyle.shadowColour = w.style.shadowColour = speaker->style[1];
  // Kept unresolved, so a size of 0 is filled in again from the font's defaults at each page
  // start.
  w.defaultFont = o.font;
  w.style.colour = w.defaultStyle.colour;
  w.font = ResolveFontSpec(w.defaultFont);
}

void RunEscMdr(OperandCursor* cursor) {
  MessageWindow& w = *SelectContextWindow();
  const StyleOperands o = TakeStyleOperands(cursor, w.rubyStyle, w.rubyFont);
  BeginMessageCommand();
  // The speaker plays no part for ruby, and a negative colour keeps the earlier default.
  if (o.colour >= 0) w.defaultRubyStyle.colour = o.colour;
  w.defaultRubyFont = o.font;
  w.rubyStyle.colour = w.defaultRubyStyle.colour;
  w.rubyFont = ResolveFontSpec(w.defaultRubyFont);
}

// Draws the whole string in one pass, without the typewriter's timing, cutting it into runs at
// newline bytes.
void RunEscDollar(OperandCursor* cursor) {
  char text[kDollarTextSize] = "";
  GetStringParam(cursor, text, sizeof text);  // cut at a whole character
  BeginMessageCommand();
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  const size_t n = std::strlen(text);
  size_t start = 0;
  for (size_t i = 0; i < n;) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    if (b == '\n') {
      DrawTextRunN(text + start, i - start);
      w.column = w.indentColumn;
      w.penX = w.indentX;
      w.line = WrapAdd(w.line, 1);
      w.penY = WrapAdd(w.penY, WrapMul(s, w.font.lineHeight));
      start = ++i;
      continue;
    }
    // Stepping over pairs keeps a second byte from being read as a character. A Shift-JIS trail
    // byte can be 0x5C, the backslash; taken alone it would pair up with a following newline and
    // hide the break.
    i += (IsSjisLead(b) || b == '\\' || b == '#') && i + 1 < n ? 2 : 1;
  }
  // Draws what follows the last newline: "ab\ncd" gives two runs of 2 bytes, and a string ending
  // in a newline leaves nothing here.
  if (start < n) DrawTextRunN(text + start, n - start);
  if (ChrRecord* chr = WindowChrOf(w)) chr->changed = 1;
}

void RunEscT(OperandCursor* cursor) { Pause(cursor, false); }
void RunEscTk(OperandCursor* cursor) { Pause(cursor, true); }

void RunEscTextWait(OperandCursor* cursor) {
  int32_t speed = -1;
  GetNumberParam(cursor, &speed);
  BeginMessageCommand();
  MessageWindow& w = Window();
  // A negative or left-out speed takes the table entry for an unread or a read page; 0 is kept and
  // makes the text instant.
  w.textSpeed = speed >= 0 ? speed : TextSpeedTable[CurrentPageRead() ? 1 : 0];
  // Time saved up under the old speed would otherwise count towards the first character at the new
  // one.
  if (ChrRecord* chr = WindowChrOf(w)) chr->waitCounter = 0;
}

void RunEscWaitPos(OperandCursor* cursor) {
  // The current values serve as operand defaults, so the window is needed before reading. The new
  // ones act when PlaceWaitCursor next runs.
  MessageWindow& w = *SelectContextWindow();
  int32_t flags = w.waitPosFlags, x = w.waitPosX, y = w.waitPosY;
  cursor = GetNumberParam(cursor, &flags);
  cursor = GetNumberParam(cursor, &x);
  GetNumberParam(cursor, &y);
  BeginMessageCommand();
  w.waitPosFlags = flags;
  w.waitPosX = x;
  w.waitPosY = y;
}

void RunEscPageKind(OperandCursor* cursor) {
  int32_t kind = 0;
  GetNumberParam(cursor, &kind);
  BeginMessageCommand();
  if (kind < 0 || kind > kPageKindLast) {
    DebugLog(0, kLogScript, "\\PageKind(: kind %d outside 0 to %d is ignored\n", kind, kPageKindLast);
    return;
  }
  PageKind = kind;
}

// Reads no operands; the effect is that of the prologue alone: the window is selected and, outside
// a replay, pending stops are cancelled and the text offsets zeroed.
void RunEscPrologueOnly(OperandCursor*) { BeginMessageCommand(); }

