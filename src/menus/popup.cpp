/*
 * Runs the popup menus in two phases per step. UpdatePopupMenus first works through the command
 * queue, where RunCommand opens and closes menus, then DriveMenu tests the mouse and buttons for
 * the enabled open menus and queues the chosen command, which therefore runs in a later call.
 * Scripts describe menus and reach the queue through PopupMenuControl. PopupEngine keeps bit
 * masks, one bit per menu, and the cursor and overlay settings that the first menu to open saves
 * and the last to close gives back.
 */
#include "menus/popup.h"

#include <bit>
#include <cstring>

#include "base/debug_log.h"
#include "base/input_state.h"
#include "base/run_state.h"
#include "effects/effects_view.h"
#include "graphics/chr.h"
#include "graphics/graphics_state.h"
#include "menus/menus_state.h"
#include "movie/movie.h"
#include "progress/global_numbers.h"
#include "progress/global_save.h"
#include "progress/state_image_writer.h"
#include "script/chr_scripts.h"
#include "script/event_word.h"
#include "script/registers.h"
#include "shell/cursor_state.h"
#include "shell/cursor_warp.h"
#include "sound/sound_commands.h"
#include "sound/voices.h"
#include "text/text_view.h"

namespace {

constexpr int32_t kPopupHideWordRaise = 0x808000;  // holds the page waits, hides the wait icon
constexpr uint32_t kFrameDrawModeBits = 0x07030301u;
constexpr uint32_t kFrameColourKey = 0xFF00FF00u;
// A Chr stores this plus 1 in extDrawMode; TakeLook compares with that same sum to recognise a
// masked Chr.
constexpr int32_t kMaskDrawMode = 2;  // extended draw mode: coverage from a mask picture

// --- The queue.

int32_t QueueCount(const PopupCommandQueueRecord& q) {
  // The stored count is clamped at every use, so the walks and moves over the queue stay within
  // its array whatever the count holds.
  return q.count < 0 ? 0 : q.count > kPopupQueueSize ? kPopupQueueSize : q.count;
}

// A negative menu matches every command. Otherwise bits 8 to 15 must agree: 0x0301 belongs to menu
// 3.
bool OfMenu(uint32_t command, int32_t menu) { return menu < 0 || static_cast<int32_t>((command >> 8) & 0xFF) == menu; }

// The n-th of the menu's commands (negative n: the first): its place or -1,
// with the number of the menu's commands and the place of the last one.
struct Found {
  int place = -1;
  int32_t count = 0;
  int last = -1;
};
// The scan goes on after the n-th is found, because count and last must cover the whole queue.
// With commands of menus 2, 5, 2 and menu 2 asked for, n 1 gives place 2, count 2, last 2; n 4
// gives place -1 with the same count and last.
Found FindCommand(const PopupCommandQueueRecord& q, int32_t menu, int32_t n) {
  Found f;
  const int32_t want = n < 0 ? 0 : n;
  for (int i = 0; i < QueueCount(q); ++i) {
    if (!OfMenu(q.commands[i], menu)) continue;
    if (f.count == want) f.place = i;
    f.last = i;
    ++f.count;
  }
  return f;
}

void InsertCommand(PopupCommandQueueRecord& q, int place, uint32_t command) {
  // The place reaches the queue size only when a command is appended to a full queue; then the new
  // command is the one lost. An insert further forward pushes out the last one instead.
  if (place >= kPopupQueueSize) {
    DebugLog(0, kLogMenus, "PopupMenuControl: the queue is full, 0x%X dropped\n", static_cast<unsigned>(command));
    return;
  }
  const int32_t count = QueueCount(q);
  // A full queue loses its last command.
  const int32_t kept = count < kPopupQueueSize ? count : kPopupQueueSize - 1;
  std::memmove(&q.commands[place + 1], &q.commands[place], static_cast<size_t>(kept - place) * sizeof q.commands[0]);
  q.commands[place] = command;
  q.count = kept + 1;
}

// The place must be below the count. The commands behind it move up by one; for the last command
// nothing moves and only the count drops.
void RemoveCommand(PopupCommandQueueRecord& q, int place) {
  const int32_t count = QueueCount(q);
  std::memmove(&q.commands[place], &q.commands[place + 1], static_cast<size_t>(count - place - 1) * sizeof q.commands[0]);
  q.count = count - 1;
}

// --- The menus.

uint32_t Bit(int32_t menu) { return 1u << menu; }
bool IsOpen(int32_t menu) { return (PopupEngine.openMenus & Bit(menu)) != 0; }
// Gives the header's word 0 as unsigned, by reference, so that bit 31 can be tested and writes
// land in the scripts' table.
uint32_t& FlagsOf(int32_t menu) { return reinterpret_cast<uint32_t&>(PopupMenu[menu][0][kPopupWordFlags]); }

// Room for 7 items: a larger count counts as 7.
int32_t ItemCount(int32_t menu) {
  const int32_t n = PopupMenu[menu][0][kPopupWordItemCount];
  return n < 0 ? 0 : n > kPopupItemMax ? kPopupItemMax : n;
}
// An out-of-range default counts as item 0, even for a menu without items, so the result is a
// usable look index but not proof that an item exists.
int32_t DefaultItem(int32_t menu) {
  const int32_t d = PopupMenu[menu][0][kPopupWordDefaultItem];
  return d >= 0 && d < ItemCount(menu) ? d : 0;
}
// Entry 0 is the header and entry 1 the frame; item k has its normal look at 2k + 2 and its lit
// look at 2k + 3. Item 6, the last, uses entries 14 and 15.
const int32_t* NormalLook(int32_t menu, int32_t item) { return PopupMenu[menu][2 * item + 2]; }

void PlayMenuSound(const char* name, int32_t channel) { PlayLoadedSound(name, channel, -1, -1, 100, 100); }

// The Chr a look names, when it is a sprite id.
ChrRecord* LookChr(const int32_t* look) {
  const int32_t id = look[kLookChr];
  return id >= 0 && id < kSpriteChrCount ? ChrAt(id) : nullptr;
}

// The place is passed in because the frame and all items of a menu share it; only their anchors
// set the pictures apart.
void MakeLookChr(const int32_t* look, int32_t x, int32_t y) {
  const int32_t id = look[kLookChr];
  if (id < 0 || id >= kSpriteChrCount) {
    DebugLog(0, kLogMenus, "Popup menu: Chr %d of a look is no sprite; none made\n", id);
    return;
  }
  ChrRecord* c = CreateChr(id);
  if (!c) return;
  c->drawModeBits = kFrameDrawModeBits;
  c->dirtyGroups = c->redrawGroups = 0xFFFFFFFFu;
  c->sourceSurface = look[kLookPicture];
  c->sourceX = look[kLookSourceX];
  c->sourceY = look[kLookSourceY];
  c->sourceWidth = look[kLookWidth];
  c->sourceHeight = look[kLookHeight];
  c->anchorX = look[kLookAnchorX];
  c->anchorY = look[kLookAnchorY];
  // A mask of 0 or more asks for a draw slot, and slot 0 means none was had. The Chr then falls
  // back to the colour key, as one without a mask does.
  const int32_t slot = look[kLookMask] >= 0 ? AllocExtDrawSlot(id) : 0;
  if (slot != 0) {
    // The blue channel of the mask picture gives the coverage.
    c->extDrawMode = kMaskDrawMode + 1;
    c->extDrawSlot = slot;
    AccessExtDrawParam(slot, 0, look[kLookMask], 0);
    AccessExtDrawParam(slot, 1, 1, 0);
    for (int n = 2; n <= 4; ++n) AccessExtDrawParam(slot, n, 0, 0);
  } else {
    if (look[kLookMask] >= 0) DebugLog(0, kLogMenus, "Popup menu: no draw slot for Chr %d; drawn unmasked\n", id);
    c->colourKey = kFrameColourKey;
  }
  c->x = x;
  c->y = y;
  c->z = look[kLookDepth];
  c->priority = look[kLookPriority];
  c->shown = 1;
  c->changed = 1;
}

void FreeLookChr(const int32_t* look) {
  if (LookChr(look)) FreeChr(look[kLookChr]);
}

// (x - ax + w / 2, y - ay + h / 2) of the item's normal look at the menu's place.
void WarpToItem(int32_t menu, int32_t item) {
  // With the menu at x 400, an anchor of 0 and a width of 100, the cursor goes to x 450. The sums
  // are 64-bit because the look words are arbitrary script numbers.
  const int32_t* look = NormalLook(menu, item);
  const int64_t x = int64_t(PopupEngine.x[menu]) - look[kLookAnchorX] + look[kLookWidth] / 2;
  const int64_t y = int64_t(PopupEngine.y[menu]) - look[kLookAnchorY] + look[kLookHeight] / 2;
  MoveCursorTo(static_cast<int32_t>(x), static_cast<int32_t>(y));
}

void OpenMenu(int32_t m) {
  const int32_t(&entries)[kPopupEntryCount][kPopupWordCount] = PopupMenu[m];
  const int32_t* frame = entries[1];
  uint32_t& flags = FlagsOf(m);
  int64_t x = frame[kLookX], y = frame[kLookY];
  // With a frame anchor of 0 this puts the middle of the default item under the mouse: mouse x
  // 400, item anchor 0 and width 100 give x 350. The screen limits below may still move it.
  if (flags & kPopupPlaceAtMouse) {
    const int32_t* d = NormalLook(m, DefaultItem(m));
    x = int64_t(MousePosition.x) + d[kLookAnchorX] - d[kLookWidth] / 2 - frame[kLookAnchorX];
    y = int64_t(MousePosition.y) + d[kLookAnchorY] - d[kLookHeight] / 2 - frame[kLookAnchorY];
  }
  // Onto the screen, left and top first: a frame larger than the screen
  // ends at its right or bottom edge.
  const int64_t ax = frame[kLookAnchorX], ay = frame[kLookAnchorY], w = frame[kLookWidth], h = frame[kLookHeight];
  if (x - ax < 0) x = ax;
  if (y - ay < 0) y = ay;
  // A frame at x 750 with anchor 0 and width 100 would end at 850, so x becomes 700.
  if (x - ax + w >= 800) x = 800 - w + ax;
  if (y - ay + h >= 600) y = 600 - h + ay;
  // The place is stored before the looks are made and before the warp, as both take it from here.
  PopupEngine.x[m] = static_cast<int32_t>(x);
  PopupEngine.y[m] = static_cast<int32_t>(y);
  // A menu no script has described names Chr 0 in every look: it would
  // take the game's sprite there.
  if (PopupEngine.described & Bit(m)) {
    MakeLookChr(frame, PopupEngine.x[m], PopupEngine.y[m]);
    for (int32_t k = 0; k < ItemCount(m); ++k) MakeLookChr(NormalLook(m, k), PopupEngine.x[m], PopupEngine.y[m]);
    // Remembers that this opening made Chrs. DriveMenu and CloseMenu go by this bit, so a menu
    // described only after it opened does not touch sprites it never made.
    PopupEngine.withChrs |= Bit(m);
  } else {
    DebugLog(0, kLogMenus, "Popup menu %d opens undescribed: no Chr made\n", m);
  }
  // The first menu to open keeps what it found for the last one to close.
  if (PopupEngine.openMenus == 0) {
    PopupEngine.savedCursorForceOn = CursorForceOn;
    PopupEngine.savedCursorHideWord = CursorHideWord;
    PopupEngine.savedOverlayOff = Graphics.OverlayOffFlag;
    SuspendMovies();
  }
  // The flag must be taken before the next line forces the cursor on, or it would always be set.
  // The overlay flag further down follows the same order.
  flags = CursorForceOn ? flags | kPopupSawCursorForced : flags & ~kPopupSawCursorForced;
  CursorForceOn = 1;
  UpdateCursorShape(1);
  // Scripts can read this copy in the header; CloseMenu restores from the one in PopupEngine.
  PopupMenu[m][0][kPopupWordSavedHideWord] = CursorHideWord;
  CursorHideWord |= kPopupHideWordRaise;
  if (flags & kPopupWarpToDefault) WarpToItem(m, DefaultItem(m));
  flags = Graphics.OverlayOffFlag ? flags | kPopupSawOverlayOff : flags & ~kPopupSawOverlayOff;
  Graphics.OverlayOffFlag = 1;
  Graphics.RedrawAllFlag = 1;
  PlayMenuVoice(entries[0][kPopupWordOpenVoice]);
  // IsOpen goes by this mask; the open bit in the header mirrors it. The bit is set only now
  // because the test for the first menu above needs the mask as it was.
  PopupEngine.openMenus |= Bit(m);
  flags |= kPopupMenuOpen;
}

void CloseMenu(int32_t m) {
  // Freeing the frame and the normal looks is enough, since OpenMenu makes no Chr for a lit look:
  // a lit item borrows the Chr of its normal one.
  if (PopupEngine.withChrs & Bit(m)) {
    FreeLookChr(PopupMenu[m][1]);
    for (int32_t k = 0; k < ItemCount(m); ++k) FreeLookChr(NormalLook(m, k));
  }
  PopupEngine.withChrs &= ~Bit(m);
  PopupEngine.openMenus &= ~Bit(m);
  FlagsOf(m) &= ~kPopupMenuOpen;
  // The menu's own bit is already cleared, so 0 means that this was the last one. Menus may close
  // in any order and the saved settings still come back once.
  if (PopupEngine.openMenus == 0) {
    ResumeMovies();
    CursorForceOn = PopupEngine.savedCursorForceOn;
    CursorHideWord = PopupEngine.savedCursorHideWord;
    Graphics.OverlayOffFlag = PopupEngine.savedOverlayOff;
  }
  UpdateCursorShape(1);
  Graphics.RedrawAllFlag = 1;
}

// Queues the closes of the open menus from 15 down to m right behind the
// current command (sub 19 with n 1 taken literally: at the end when other
// commands wait).
void QueueCloseChain(int32_t m) {
  // With menus 3 and 5 open, a chain for menu 3 queues the close of 5 and then that of 3. Closed
  // menus are skipped, and a menu number above 15 queues nothing.
  for (int32_t j = kPopupMenuCount - 1; j >= m; --j)
    if (IsOpen(j)) PopupQueueControl(PopupCommandQueue, kPopupControlInsert, m, 1, PopupCommand(kPopupClose, j));
}

void RunCommand(uint32_t command) {
  const int32_t m = static_cast<int32_t>((command >> 8) & 0xFF);
  const bool inTable = m < kPopupMenuCount;
  switch (command & 0xFF) {
    case kPopupOpenMenu:
      // An open menu is not opened again, which would make its Chrs a second time and save the
      // raised hide word over the found one.
      if (inTable && !IsOpen(m)) OpenMenu(m);
      break;
    case kPopupClose:
      if (inTable && IsOpen(m)) CloseMenu(m);
      break;
    case kPopupQuitWithVoice:
      // The voice is word 0 of entry 15 of menu 15, a fixed place in the table whichever menu the
      // command names.
      FarewellVoice = PopupMenu[15][15][0];
      SetRegister(kQuitRequestRegister, 1);
      QueueCloseChain(m);
      break;
    case kPopupSaveThumbnail:  // the scripts' save jump fires when they next run
      CaptureSaveThumbnail();
      EventWord |= kEventSaveFromMenu;
      QueueCloseChain(m);
      break;
    case kPopupQuit:
      SetRegister(kQuitRequestRegister, 1);
      QueueCloseChain(m);
      break;
    case kPopupCloseChain: QueueCloseChain(m); break;
    default: break;  // the scripts' own: read during the step it was queued in
  }
}

bool MouseOver(const ChrRecord& c) {
  // The right and bottom edges are exclusive: a Chr with its left edge at 100 and a width of 50 is
  // hit from 100 to 149.
  const int64_t left = int64_t(c.x) - c.anchorX, top = int64_t(c.y) - c.anchorY;
  const int64_t mx = MousePosition.x, my = MousePosition.y;
  return left <= mx && mx < left + c.sourceWidth && top <= my && my < top + c.sourceHeight;
}

void TakeLook(ChrRecord& c, const int32_t* look) {
  // The Chr is marked changed only when a word differs, since this runs for every item in every
  // step. The look's Chr id, depth and priority are not read here.
  if (c.sourceSurface != look[kLookPicture] || c.sourceX != look[kLookSourceX] || c.sourceY != look[kLookSourceY] ||
      c.sourceWidth != look[kLookWidth] || c.sourceHeight != look[kLookHeight] || c.anchorX != look[kLookAnchorX] ||
      c.anchorY != look[kLookAnchorY]) {
    c.sourceSurface = look[kLookPicture];
    c.sourceX = look[kLookSourceX];
    c.sourceY = look[kLookSourceY];
    c.sourceWidth = look[kLookWidth];
    c.sourceHeight = look[kLookHeight];
    c.anchorX = look[kLookAnchorX];
    c.anchorY = look[kLookAnchorY];
    c.changed = 1;
  }
  // The mask is not part of the comparison above, so it is set each time, and only on a Chr that
  // got a draw slot.
  if (c.extDrawMode == kMaskDrawMode + 1) AccessExtDrawParam(c.extDrawSlot, 0, look[kLookMask], 0);
}

void ShowOrHide(const int32_t* look, bool hide) {
  ChrRecord* c = LookChr(look);
  // Leaves unless the Chr is shown and must hide, or is hidden and must show, so changed is not
  // raised without need.
  if (!c || (c->shown != 0) != hide) return;
  c->shown = hide ? 0 : 1;
  c->changed = 1;
}

void QueueFromMenu(int32_t m, int32_t command) {
  // With n 0 the command goes ahead of the menu's first waiting one, or to the end of the queue
  // when it has none.
  PopupQueueControl(PopupCommandQueue, kPopupControlInsert, m, 0, static_cast<uint32_t>(command));
  PopupMenu[m][0][kPopupWordLastCommand] = command;
}

// Phase 2 for one enabled open menu.
void DriveMenu(int32_t m, bool hide, bool freeze) {
  int32_t* header = PopupMenu[m][0];
  uint32_t& flags = FlagsOf(m);
  const int32_t count = ItemCount(m);
  // A menu that opened without its Chrs touches none.
  const bool chrs = (PopupEngine.withChrs & Bit(m)) != 0;
  if (chrs) {
    ShowOrHide(PopupMenu[m][1], hide);
    for (int32_t k = 0; k < count; ++k) ShowOrHide(NormalLook(m, k), hide);
  }
  const uint32_t before = flags & kPopupHoveredItems;
  flags &= ~kPopupHoveredItems;
  for (int32_t k = 0; chrs && k < count; ++k) {
    ChrRecord* c = LookChr(NormalLook(m, k));
    if (!c) continue;
    // A frozen menu lights no item, so the decide button finds nothing to choose; the cancel and
    // direction buttons are still read below.
    const bool lit = !freeze && MouseOver(*c);
    TakeLook(*c, PopupMenu[m][2 * k + (lit ? 3 : 2)]);
    if (lit) flags |= 1u << k;
  }
  const uint32_t hovered = flags & kPopupHoveredItems;
  const uint32_t buttons = LogicalButtons[(flags & kPopupActOnPress) ? kButtonsPressed : kButtonsReleased];
  // Decide comes before cancel, and cancel before the directions. A decide press over no item does
  // nothing, but still keeps the others from acting in this step.
  if (buttons & kMenuButtonDecide) {
    if (hovered) {
      // Where items overlap, the lowest number wins: hovered bits 0110 give item 1, whose command
      // is header word 8 and whose voice is word 9.
      const int k = std::countr_zero(hovered);
      if (flags & kPopupDecideSound) PlayMenuSound("SEok", kDecideSoundChannel);
      PlayMenuVoice(header[kPopupWordDecideVoice + 2 * k]);
      QueueFromMenu(m, header[kPopupWordDecideCommand + 2 * k]);
    }
  } else if (buttons & kMenuButtonCancel) {
    if (flags & kPopupCancelSound) PlayMenuSound("SEcancel", kCancelSoundChannel);
    PlayMenuVoice(header[kPopupWordCancelVoice]);
    QueueFromMenu(m, header[kPopupWordCancelCommand]);
  } else {
    const uint32_t repeat = LogicalButtons[kButtonsRepeat];
    const bool back = (repeat & kMenuButtonsBack) != 0, forward = (repeat & kMenuButtonsForward) != 0;
    // Directions move the cursor, not a selection, so the new item lights when a later step finds
    // the mouse over it. With 4 items, back from item 0 goes to 3 and forward from 3 to 0; adding
    // count before the remainder keeps it from going negative. Back wins when both are held, and
    // with nothing hovered the default item is taken.
    if (back || forward) {
      int32_t k = DefaultItem(m);
      if (hovered) {  // then count >= 1
        const int32_t low = std::countr_zero(hovered);
        k = back ? (low - 1 + count) % count : (low + 1) % count;
      }
      WarpToItem(m, k);
    }
  }
  // Sounds when the hovered set changes to another non-empty one, not when the mouse merely
  // leaves.
  if ((flags & kPopupMoveSound) && hovered != 0 && hovered != before) PlayMenuSound("SEcmove", kMoveSoundChannel);
}

}  // namespace

// The place n counts only the given menu's commands, or all commands for a negative menu. Insert,
// replace and remove return n when an n-th command existed and the menu's command count before the
// change when it did not.
int32_t PopupQueueControl(PopupCommandQueueRecord& q, int32_t sub, int32_t menu, int32_t n, uint32_t command) {
  const Found f = FindCommand(q, menu, n);
  const int32_t ahead = n < 0 ? 0 : n;
  // With no n-th: the menu's last command when n reaches the queue's count.
  const bool toLast = f.place < 0 && n >= QueueCount(q) && f.count > 0;
  switch (sub) {
    case kPopupControlRemoveAll:
      // Walks from the back, so that a removal shifts only commands already looked at.
      for (int i = QueueCount(q) - 1; i >= 0; --i)
        if (OfMenu(q.commands[i], menu)) RemoveCommand(q, i);
      return 0;
    case kPopupControlCount: return f.count;
    case kPopupControlGet:
      if (f.place >= 0) return static_cast<int32_t>(q.commands[f.place]);
      return toLast ? static_cast<int32_t>(q.commands[f.last]) : f.count;
    case kPopupControlInsert:
      if (f.place >= 0) {
        InsertCommand(q, f.place, command);
        return ahead;
      }
      // Take commands of menus 3, 3, 5 and an insert for menu 3. With n 2 there is no such command
      // and the new one goes to the end; with n 3, the queue's count, it goes right behind the
      // second command of menu 3.
      InsertCommand(q, toLast ? f.last + 1 : QueueCount(q), command);
      return f.count;
    case kPopupControlReplace:
    case kPopupControlRemove: {
      // Without an n-th command or the fallback to the last one, the queue stays as it is.
      const int place = f.place >= 0 ? f.place : toLast ? f.last : -1;
      if (place >= 0) {
        if (sub == kPopupControlReplace)
          q.commands[place] = command;
        else
          RemoveCommand(q, place);
      }
      return f.place >= 0 ? ahead : f.count;
    }
    default: return 0;
  }
}

// For the table operations value is an entry and both indexes are checked. For the queue
// operations value is n, and menu is compared but never used as an index, so a negative one may
// pass through.
int32_t PopupMenuControl(int32_t sub, int32_t menu, int32_t value, const int32_t* words) {
  const bool menuInTable = menu >= 0 && menu < kPopupMenuCount;
  const bool entryInTable = value >= 0 && value < kPopupEntryCount;
  switch (sub) {
    case kPopupControlClearAll:
      // Open menus close first: cleared, they would keep their Chrs and
      // never give back what they raised.
      for (int32_t m = 0; m < kPopupMenuCount; ++m)
        if (IsOpen(m)) CloseMenu(m);
      std::memset(PopupMenu, 0, sizeof PopupMenu);
      // Setting the count to 0 is enough to empty the queue, as commands beyond it are not read.
      PopupCommandQueue.count = 0;
      PopupEngine.described = 0;
      return 0;
    case kPopupControlWrite: {
      if (!menuInTable || !entryInTable) {
        DebugLog(0, kLogMenus, "ExCmdCtrl 1: menu %d, entry %d is outside the table\n", menu, value);
        return 0;
      }
      int32_t* entry = PopupMenu[menu][value];
      // Null words clear the whole entry.
      if (words)
        std::memcpy(entry, words, sizeof PopupMenu[0][0]);
      else
        std::memset(entry, 0, sizeof PopupMenu[0][0]);
      // The open bit is the engine's: a rewritten header keeps the truth.
      if (value == 0) FlagsOf(menu) = (FlagsOf(menu) & ~kPopupMenuOpen) | (IsOpen(menu) ? kPopupMenuOpen : 0);
      // Writing any entry counts as describing the menu; the bit lasts until everything is
      // cleared.
      PopupEngine.described |= Bit(menu);
      return 0;
    }
    case kPopupControlRead: {
      const int32_t word = words ? *words : 0;
      if (!menuInTable || !entryInTable || word < 0 || word >= kPopupWordCount) {
        DebugLog(0, kLogMenus, "ExCmdCtrl 2: menu %d, entry %d, word %d is outside the table\n", menu, value, word);
        return 0;
      }
      return PopupMenu[menu][value][word];
    }
    case kPopupControlRemoveAll:
    case kPopupControlCount:
    case kPopupControlGet:
    case kPopupControlInsert:
    case kPopupControlReplace:
    case kPopupControlRemove:
      return PopupQueueControl(PopupCommandQueue, sub, menu, value, words ? static_cast<uint32_t>(*words) : 0);
    default: return 0;
  }
}

// Returns 1 when at least one enabled open menu has its pause flag set, otherwise 0.
int UpdatePopupMenus() {
  // Phase 1: the queue, to its end (the closes a chain inserts included)
  // unless a menu takes one command per step.
  while (PopupCommandQueue.count > 0) {
    // The command stays at the front while it runs, because QueueCloseChain places its closes
    // relative to it. It is removed afterwards as the first command of its menu.
    const uint32_t command = PopupCommandQueue.commands[0];
    const int32_t m = static_cast<int32_t>((command >> 8) & 0xFF);
    RunCommand(command);
    // The menu number can be as high as 255, so the range test must come before the flags are
    // read.
    const bool last = m < kPopupMenuCount && (FlagsOf(m) & kPopupOnePerStep);
    PopupQueueControl(PopupCommandQueue, kPopupControlRemove, m, 0, 0);
    if (last) break;
  }
  // Phase 2: the open menus, 1 to 15 (menu 0 is never driven).
  bool hide = false, freeze = false;
  int result = 0;
  for (int32_t m = 1; m < kPopupMenuCount; ++m) {
    const uint32_t flags = FlagsOf(m);
    if (!(flags & kPopupEnabled) || !IsOpen(m)) continue;
    DriveMenu(m, hide, freeze);
    // Both settings are raised after DriveMenu, so a menu never affects itself: one that hides and
    // freezes, say menu 3, acts on 4 to 15.
    if (flags & kPopupFreezesHigher) freeze = true;
    if (flags & kPopupHidesHigher) hide = true;
    if (flags & kPopupPauses) result = 1;
  }
  return result;
}

// Code 305 plays group 5, variant 3. Code 42 plays group 42 with the player's pick as the variant,
// or a random one when the pick is 1. Code -7 plays group 7 with kSysVoiceAllLast, but only when
// the pick is 1. Code 0 is silent. The negation goes through unsigned because the lowest int has
// no positive counterpart.
MenuVoiceChoice ChooseMenuVoice(int32_t code, int32_t pick) {
  if (code == 0) return {false, 0, 0};
  if (code >= 100) return {true, code % 100, code / 100};
  if (code > 0) return {true, code, pick == 1 ? kSysVoiceRandom : pick};
  // Negative: the last pick of all groups, only when voices pick at random.
  if (pick == 1) return {true, static_cast<int32_t>(0u - static_cast<uint32_t>(code)), kSysVoiceAllLast};
  return {false, code, pick};
}

void PlayMenuVoice(int32_t code) {
  const MenuVoiceChoice v = ChooseMenuVoice(code, GetGlobalValue(kGlobalValueMenuVoice));
  if (v.play) PlaySystemVoice(kMenuVoiceChannel, v.group, v.variant);
}

void UpdateWidgetMenus() {}
