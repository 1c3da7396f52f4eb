// The message escapes of faces and name plates, and the name-plate step of
// \e, \ea and \n.
#include <cstdio>

#include "base/arith.h"
#include "base/debug_log.h"
#include "graphics/chr.h"
#include "graphics/picture.h"
#include "graphics/surface.h"
#include "progress/page_state.h"
#include "script/operands.h"
#include "sound/voice_chr.h"
#include "text/fonts.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

// Must equal the number of entries in the field list of RunEscFaceInit, which takes one operand
// for each.
constexpr int kFaceInitValues = 33;
constexpr int32_t kFacePictureKind = 0;
constexpr int32_t kFacePicturePriority = 16;
// PageKindFlags bits.
constexpr uint32_t kKindNoFace = 0x80;
// RunNamePlateStep tests these bits. kKindNoPlate overrides both plate bits of a live page; the
// replay bits are looked up with the replayed page's kind instead. The plate that ShowFace draws
// with a face does not depend on them.
constexpr uint32_t kKindPlateAtPage = 0x10000;
constexpr uint32_t kKindPlateAtLine = 0x20000;
constexpr uint32_t kKindNoPlate = 0x800000;
constexpr uint32_t kKindReplayPlateAtPage = 0x1000000;
constexpr uint32_t kKindReplayPlateAtLine = 0x2000000;
constexpr uint32_t kKindReplayNoPlate = 0x80000000u;
constexpr uint32_t kKindReplayLinePlate = 0x200;
constexpr uint32_t kKindReplayNoLinePlate = 0x8000;
// Name-plate flags of a face layout, and of a character's face word.
constexpr int32_t kLayoutPlateWithFace = 0x80;
// Wins over kLayoutPlateFitted when a layout has both bits.
constexpr int32_t kLayoutPlateCentred = 0x40;
constexpr int32_t kLayoutPlateFitted = 0x20;
constexpr int32_t kFaceWordPlate = 0x80;
constexpr int32_t kFaceWordSelector = 0xF;
// NamePlateFlags bits set with a speaker.
constexpr int32_t kNamePlateFaceSet = 0x2;
// The plates: with a face, at a page or line, and in a replay.
constexpr int32_t kPlateWithFace = 1001, kPlateOfPage = 1002, kPlateOfReplay = 1003;

// The pointer is not tested, so a current window must exist; the escape handlers below call
// BeginMessageCommand before they use it.
MessageWindow& Window() { return *CurrentMessageWindow.window; }

// Keeps the low 32 bits, so a product too large for a coordinate wraps instead of overflowing a
// signed type: 4294967297 becomes 1.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The flags of a page kind, 0 for a kind outside 0 to 15.
uint32_t KindFlags(int32_t kind) {
  return kind >= 0 && kind < kPageKindCount ? static_cast<uint32_t>(PageKindFlags[kind]) : 0;
}

// Style value i of a character (negative: none), -1 for a character
// outside 0 to 127.
int32_t SpeakerStyle(const VoiceChrRecordData* speaker, int i) { return speaker ? speaker->style[i] : -1; }

// The face picture and its plate. A cell outside the picture falls back to
// the face-less layout (face 0, the old face as the speaker); face and cell
// are left as the layout is to take them.
void ShowFace(MessageWindow& w, int32_t s, int32_t* face, int32_t* cell) {
  FaceLayout& l = w.faceLayout;
  // Runs at most twice: the one path that repeats has set the face to 0, and with face 0 a cell
  // outside the picture returns.
  for (;;) {
    const int v = *face != 0 ? 1 : 0;
    // With name plates in use, the face area is first filled with the colour key to remove the old
    // picture. The layout is in unscaled units: x 10 and width 100 at scale 2 clear from 20 to
    // 220.
    if (NamePlateFlags != 0) {
      if (ChrRecord* chr = WindowChrOf(w)) {
        const int64_t x = l.faceX[v], y = l.faceY[v];
        const GfxRect r{Wrap(x * s), Wrap(y * s), Wrap((x + l.faceWidth[v]) * s), Wrap((y + l.faceHeight[v]) * s)};
        DXGLfillRect(chr->sourceSurface, &r, chr->colourKey);
        chr->changed = 1;
      }
    }
    ChrRecord* faceChr = l.faceChr[v] >= 0 ? ChrAt(l.faceChr[v]) : nullptr;
    // Comes after the clearing, so a page kind without faces still loses the old face. Face and
    // cell stay as given, and no plate is drawn.
    if (l.faceSurface[v] < 0 || !faceChr || l.cellsPerRow[v] <= 0 || (KindFlags(PageKind) & kKindNoFace)) return;
    // The picture is loaded only when the face number differs from the one last loaded for this
    // variant. Face 3 gives "face03.FBX". RunEscFaceInit resets the remembered number to -1, which
    // makes the next face load again.
    if (l.cachedFaceFile[v] != *face) {
      char name[24];
      std::snprintf(name, sizeof name, "face%02d.FBX", *face);
      DXGLloadSurf(l.faceSurface[v], name, kFacePictureKind, kFacePicturePriority);
      l.cachedFaceFile[v] = *face;
    }
    // In 64 bits: a cell and a cell size can reach past 32 bits together.
    const int64_t perRow = l.cellsPerRow[v];
    // Cells run left to right, then down. With 4 per row and cells of 100 by 120, cell 6 is column
    // 2 of row 1, so its corner is at 200, 120.
    const int64_t x = *cell % perRow * l.cellWidth[v], y = *cell / perRow * l.cellHeight[v];
    const int64_t cw = l.cellWidth[v], ch = l.cellHeight[v];
    faceChr->sourceX = Wrap(x);
    faceChr->sourceY = Wrap(y);
    faceChr->sourceWidth = l.cellWidth[v];
    faceChr->sourceHeight = l.cellHeight[v];
    faceChr->anchorX = l.chrAnchorX[v];
    faceChr->anchorY = l.chrAnchorY[v];
    faceChr->changed = 1;
    l.lastFaceCell[v] = *cell;
    const SurfRecord* picture = GetSurf(l.faceSurface[v]);
    // The whole cell must lie in the picture, not just its corner. A missing picture counts as
    // outside, and so does a negative cell, whose remainder or quotient gives a negative corner.
    const bool inside = picture && x >= 0 && x < picture->width && x + cw > 0 && x + cw <= picture->width &&
                        y >= 0 && y < picture->height && y + ch > 0 && y + ch <= picture->height;
    if (!inside) {
      // Face 7 with a cell that does not fit becomes face 0 with cell 7: the next pass shows cell
      // 7 of the face-less picture and takes character 7 as the speaker.
      if (*face != 0) {
        // The face-less layout, whose second value is the speaker.
        *cell = *face;
        *face = 0;
        continue;
      }
      // Takes back the mark set above, as there is no valid cell to show.
      faceChr->changed = 0;
      return;
    }
    // The speaker is the face number, or the cell number when the face is 0. ApplyFaceLayout and
    // RunNamePlateStep use the same rule, so the three must change together.
    const int32_t speakerId = *face != 0 ? *face : *cell;
    const VoiceChrRecordData* speaker = FindVoiceChr(speakerId);
    // Both the layout and the character must ask for the plate. A face word of 0x83 asks for it
    // and selects name 3.
    if ((l.plateFlags[v] & kLayoutPlateWithFace) && speaker && (speaker->face & kFaceWordPlate)) {
      int32_t flags = 16 + v;
      if (l.plateFlags[v] & kLayoutPlateCentred)
        flags += kPlateCentred;
      else if (l.plateFlags[v] & kLayoutPlateFitted)
        flags += kPlateFitWidth;
      if (PageWord != kPageWordNone && !(CurrentPageFlags() & 0x1)) TextDraw.SmoothTextOff = SmoothTextSetting;
      DrawNamePlate(kPlateWithFace, speaker->face & kFaceWordSelector, speakerId, flags, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    return;
  }
}

// The window's layout of variant v: text origin, default colours and fonts,
// and the speaker for the name plate.
void ApplyFaceLayout(MessageWindow& w, int32_t face, int32_t cell) {
  const int v = face != 0 ? 1 : 0;
  const FaceLayout& l = w.faceLayout;
  const int32_t speakerId = face != 0 ? face : cell;
  // Tested here rather than through FindVoiceChr, so a speaker outside the table is not logged; it
  // simply has no colours of its own.
  const VoiceChrRecordData* speaker = speakerId >= 0 && speakerId < kVoiceChrCount ? &VoiceChrRecord[speakerId] : nullptr;
  const int32_t text = SpeakerStyle(speaker, 0), shadow = SpeakerStyle(speaker, 1);
  w.originX = l.textOriginX[v];
  w.originY = l.textOriginY[v];
  // Copies only the values that the layout sets. A negative size keeps the window's own, but a
  // font number can itself be negative, so only one below -99 means "keep".
  auto font = [v](FontSpec& f, const int32_t (&number)[2], const int32_t (&width)[2], const int32_t (&height)[2],
                  const int32_t (&advance)[2], const int32_t (&lineHeight)[2]) {
    if (number[v] >= -99) f.fontNumber = number[v];
    if (width[v] >= 0) f.width = width[v];
    if (height[v] >= 0) f.height = height[v];
    if (advance[v] >= 0) f.advance = advance[v];
    if (lineHeight[v] >= 0) f.lineHeight = lineHeight[v];
  };
  // The layout's colour comes first, then the character's; with neither, the layout's negative
  // value is stored. A layout colour of -1 and a character colour of 5 give 5.
  w.defaultStyle.colour = l.textColour[v] >= 0 ? l.textColour[v] : text >= 0 ? text : l.textColour[v];
  // The shadow goes into the current style as well as the default, whereas the text colour above
  // changes the default alone.
  if (shadow >= 0) w.defaultStyle.shadowColour = w.style.shadowColour = shadow;
  font(w.defaultFont, l.fontNumber, l.width, l.height, l.advance, l.lineHeight);
  w.defaultRubyStyle.colour = l.rubyColour[v] >= 0 ? l.rubyColour[v] : text >= 0 ? text : l.rubyColour[v];
  if (shadow >= 0) w.defaultRubyStyle.shadowColour = w.rubyStyle.shadowColour = shadow;
  font(w.defaultRubyFont, l.rubyFontNumber, l.rubyWidth, l.rubyHeight, l.rubyAdvance, l.rubyLineHeight);
  // Notes the speaker for RunNamePlateStep. The bits are added, so a plate already marked as drawn
  // stays marked, and flags of 0 stay 0.
  if (NamePlateFlags != 0) {
    FaceSelection[0] = face;
    FaceSelection[1] = cell;
    NamePlateFlags |= kNamePlateSpeakerSet | kNamePlateFaceSet;
  }
}

}  // namespace

void RunEscFaceInit(OperandCursor* cursor) {
  int32_t variant = 0, v[kFaceInitValues] = {};
  cursor = GetNumberParam(cursor, &variant);
  for (int32_t& x : v) cursor = GetNumberParam(cursor, &x);
  BeginMessageCommand();
  // Variant 0 is the layout without a face, and any other number sets the one with a face, the
  // same split as ShowFace makes.
  const int i = variant != 0 ? 1 : 0;
  FaceLayout& l = Window().faceLayout;
  // The order of this list is the operand order of the command, so moving an entry changes what
  // existing scripts set.
  int32_t* const fields[kFaceInitValues] = {
      &l.faceSurface[i],  &l.faceChr[i],        &l.cellWidth[i],       &l.cellHeight[i],   &l.cellsPerRow[i],
      &l.chrAnchorX[i],   &l.chrAnchorY[i],     &l.textOriginX[i],     &l.textOriginY[i],  &l.textColour[i],
      &l.fontNumber[i],   &l.width[i],          &l.height[i],          &l.advance[i],      &l.lineHeight[i],
      &l.rubyColour[i],   &l.rubyFontNumber[i], &l.rubyWidth[i],       &l.rubyHeight[i],   &l.rubyAdvance[i],
      &l.rubyLineHeight[i], &l.plateFlags[i],   &l.faceX[i],           &l.faceY[i],        &l.faceWidth[i],
      &l.faceHeight[i],   &l.plateColour[i],    &l.plateFont[i],       &l.plateWidth[i],   &l.plateHeight[i],
      &l.plateAdvance[i], &l.plateLineHeight[i], &l.plateShadow[i],
  };
  for (int k = 0; k < kFaceInitValues; ++k) *fields[k] = v[k];
  // No face number or cell is remembered now, so the next face loads its picture even if it has
  // the same number as before.
  l.cachedFaceFile[i] = -1;
  l.lastFaceCell[i] = -1;
}

void RunEscFace(OperandCursor* cursor) {
  int32_t face = 0, cell = 0;
  cursor = GetNumberParam(cursor, &face);
  GetNumberParam(cursor, &cell);
  BeginMessageCommand();
  MessageWindow& w = Window();
  // ShowFace must run before ApplyFaceLayout: it can turn face and cell into the face-less pair,
  // and the text layout and speaker have to follow that change.
  const int32_t s = WindowTextScale(w);
  // A replay draws no face and no plate; the layout still follows the face.
  if (!MessageReplayHere()) ShowFace(w, s, &face, &cell);
  ApplyFaceLayout(w, face, cell);
}

void RunEscFaceMode(OperandCursor* cursor) {
  int32_t kind = 0, flags = 0;
  cursor = GetNumberParam(cursor, &kind);
  GetNumberParam(cursor, &flags);
  SelectContextWindow();
  if (kind < 0 || kind >= kPageKindCount) {
    DebugLog(0, kLogScript, "\\FaceMode(: page kind %d outside 0 to %d is ignored\n", kind, kPageKindCount - 1);
    return;
  }
  // Replaces the whole flag word of the kind, so a script has to give all the bits it wants to
  // keep.
  PageKindFlags[kind] = flags;
}

void RunEscFaceConv(OperandCursor* cursor) {
  int32_t set = 0;
  NamePlateStyleRecord r{};
  cursor = GetNumberParam(cursor, &set);
  for (int32_t* x : {&r.x, &r.y, &r.selector, &r.colour, &r.dx, &r.dy}) cursor = GetNumberParam(cursor, x);
  BeginMessageCommand();
  if (set < 0 || set >= kNamePlateStyleCount) {
    DebugLog(0, kLogScript, "\\FaceConv(: style set %d is neither 0 nor 1; nothing changes\n", set);
    return;
  }
  // Set 0 styles the plates of replayed pages and set 1 those of live ones; RunNamePlateStep
  // chooses between them.
  NamePlateStyle[set] = r;
}

void RunNamePlateStep(bool atNewLine) {
  // Needs a speaker noted by ApplyFaceLayout and does nothing once the plate is marked as drawn,
  // so a page start and the line breaks after it do not each draw one.
  if (!(NamePlateFlags & kNamePlateSpeakerSet) || (NamePlateFlags & kNamePlateDrawn)) return;
  const bool replay = MessageReplayHere();
  const uint32_t f = KindFlags(replay ? ReplayPageKind : PageKind);
  bool wanted;
  if (!atNewLine) {
    wanted = replay ? ((f & kKindReplayPlateAtPage) && !(f & kKindReplayNoPlate)) || !(f & kKindReplayNoLinePlate)
                    : (f & kKindPlateAtPage) && !(f & kKindNoPlate);
  } else {
    // In a replay either of two bits can ask for a plate at a line break, and each has its own bit
    // that cancels it.
    wanted = replay ? ((f & kKindReplayPlateAtLine) && !(f & kKindReplayNoPlate)) ||
                          ((f & kKindReplayLinePlate) && !(f & kKindReplayNoLinePlate))
                    : (f & kKindPlateAtLine) && !(f & kKindNoPlate);
  }
  if (!wanted) return;
  MessageWindow& w = Window();
  const int32_t s = WindowTextScale(w);
  const NamePlateStyleRecord& p = NamePlateStyle[replay ? 0 : 1];
  const int32_t speakerId = FaceSelection[0] != 0 ? FaceSelection[0] : FaceSelection[1];
  char name[kVoiceNameSize + 1];
  // Rounds the selector down to an even number, so 5 looks up name 4, and passes -1 for one
  // outside the name list. The copy serves only to tell whether there is a name; DrawNamePlate
  // gets the selector as given.
  CopyCharacterName(speakerId, p.selector >= 0 && p.selector < kVoiceNameCount ? 2 * (p.selector / 2) : -1, name);
  const VoiceChrRecordData* speaker =
      speakerId >= 0 && speakerId < kVoiceChrCount ? &VoiceChrRecord[speakerId] : nullptr;
  const int32_t own = SpeakerStyle(speaker, replay ? 2 : 0);
  // Here the style set comes first and the character's own colour second, with style value 0 for
  // live pages and 2 for replayed ones.
  const int32_t colour = p.colour >= 0 ? p.colour : own >= 0 ? own : p.colour;
  const int32_t shadow = SpeakerStyle(speaker, replay ? 3 : 1);
  const TextOffset replayOffset = TextDraw.ReplayTextOffset;
  // At a line break the pen returns to the text origin before the plate is drawn and dx is added.
  if (atNewLine) w.penX = Wrap((static_cast<int64_t>(w.originX) + replayOffset.x) * s);
  if (name[0]) {
    DrawNamePlate(replay ? kPlateOfReplay : kPlateOfPage, p.selector, speakerId, 0, p.x, p.y, w.font.fontNumber,
                  colour, shadow, 0, 0, 0);
    // Text moves down only when there is a name. At a line break the pen moves on from where it
    // is: dy 30 at scale 2 adds 60. At a page start its height is worked out afresh from the text
    // origin.
    TextDraw.NamePlateOffset.y = p.dy;
    if (atNewLine)
      w.penY = Wrap(w.penY + static_cast<int64_t>(s) * p.dy);
    else
      w.penY = Wrap((static_cast<int64_t>(w.originY) + p.dy + replayOffset.y) * s);
  }
  // The sideways shift applies even to a speaker without a name, unlike the downward one.
  TextDraw.NamePlateOffset.x = p.dx;
  if (atNewLine) {
    w.penX = Wrap(w.penX + static_cast<int64_t>(s) * p.dx);
  } else {
    // Only a page start sets the indent as well. With an origin of 40, dx 10, no replay offset and
    // scale 2, both indent and pen become 100.
    w.indentX = Wrap((static_cast<int64_t>(w.originX) + p.dx + replayOffset.x) * s);
    w.penX = w.indentX;
  }
  // Set even when the name was empty, so the shift is not applied again at the next line.
  NamePlateFlags |= kNamePlateDrawn;
}
