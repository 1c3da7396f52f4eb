/*
 * Runs the menus' script commands: each handler reads its operands from the cursor in a fixed
 * order, stops there when ReplayGuard() returns true, and otherwise passes the values to the menu
 * code. The two sprite menu families share one body per operation and differ only in the set or
 * kind handed in. Results go back to the script through registers, and a running sprite menu also
 * sets bits in VmStatus. Operand reads come before the guard, so they happen whether or not the
 * command takes effect.
 */
#include "menus/menu_commands.h"

#include "base/arith.h"
#include "base/debug_log.h"
#include "menus/hit_map_buttons.h"
#include "menus/menus_state.h"
#include "menus/popup.h"
#include "menus/sprite_menus.h"
#include "script/operands.h"
#include "script/registers.h"
#include "shell/cursor_state.h"

namespace {

// A var outside the register table, such as the -1 that RunExCmdCtrl starts from, drops the result
// without a log line.
void WriteResult(int32_t var, int32_t value) {
  if (var >= 0 && var < kRegisterCount) RegisterFile[var] = value;
}

// --- The two sprite menu families: one body each, on their own set.

void ItemSet(OperandCursor* cursor, SpriteMenuSetRecord& set) {
  int32_t item = -1, object = 0, present = 0;
  cursor = GetNumberParam(cursor, &item);
  cursor = GetNumberParam(cursor, &object);
  cursor = GetNumberParam(cursor, &present);
  if (ReplayGuard()) return;
  SetSpriteMenuItem(set, item, object, present);
}

void CompanionSet(OperandCursor* cursor, SpriteMenuSetRecord& set) {
  int32_t object = -1;
  cursor = GetNumberParam(cursor, &object);
  if (ReplayGuard()) return;
  AddSpriteMenuCompanion(set, object);
}

void CompanionReset(OperandCursor* cursor, SpriteMenuSetRecord& set) {
  int32_t object = -1;
  cursor = GetNumberParam(cursor, &object);
  if (ReplayGuard()) return;
  RemoveSpriteMenuCompanion(set, object);
}

// The register is written only when the item's flags could be read; otherwise it keeps its earlier
// value.
void StatusGet(OperandCursor* cursor, SpriteMenuSetRecord& set) {
  int32_t item = -1, var = -1;
  cursor = GetNumberParam(cursor, &item);
  cursor = GetNumberParam(cursor, &var);
  if (ReplayGuard()) return;
  uint32_t flags = 0;
  if (ReadSpriteMenuItemFlags(set, item, &flags)) SetRegister(var, static_cast<int32_t>(flags));
}

void StatusSet(OperandCursor* cursor, SpriteMenuSetRecord& set) {
  int32_t item = -1, value = 0, mode = 0;
  cursor = GetNumberParam(cursor, &item);
  cursor = GetNumberParam(cursor, &value);
  cursor = GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  // The cast keeps the bit pattern, so a script value of -2147483648 arrives as 0x80000000, the
  // kItemDefined bit.
  ChangeSpriteMenuItemFlags(set, item, static_cast<uint32_t>(value), mode);
}

void RunMenuCommand(OperandCursor* cursor, SpriteMenuKind kind) {
  int32_t count = 0, var = -1, flags = 0, hit = -1, alternate = -1;
  cursor = GetNumberParam(cursor, &count);
  cursor = GetNumberParam(cursor, &var);
  cursor = GetNumberParam(cursor, &flags);
  cursor = GetNumberParam(cursor, &hit);
  cursor = GetNumberParam(cursor, &alternate);
  // SMenu keeps the cursor on while it runs, replay or not.
  if (kind == SpriteMenuKind::SMenu) CursorForceOn = 1;
  if (ReplayGuard()) return;
  // A true result ORs the repeat and yield bits into VmStatus and leaves its other bits alone; a
  // false one sets neither.
  if (RunSpriteMenu(kind, count, var, static_cast<uint32_t>(flags), hit, alternate)) VmStatus |= kVmRepeat | kVmYield;
}

}  // namespace

// The sub number decides how many operands follow, so each case must read exactly what its command
// carries. Clear-all and unknown numbers read nothing more. Words that are not read stay 0, and
// PopupMenuControl still gets a valid array.
void RunExCmdCtrl(OperandCursor* cursor) {
  int32_t var = -1, sub = -1, menu = 0, value = 0;
  int32_t words[kPopupWordCount] = {};
  cursor = GetNumberParam(cursor, &var);
  cursor = GetNumberParam(cursor, &sub);
  switch (sub) {
    case kPopupControlWrite:
      cursor = GetNumberParam(cursor, &menu);
      cursor = GetNumberParam(cursor, &value);
      for (int32_t& w : words) cursor = GetNumberParam(cursor, &w);
      break;
    // Here value is the entry for a read but the place n in the queue for insert and replace;
    // words[0] is the word index or the command to queue.
    case kPopupControlRead:
    case kPopupControlInsert:
    case kPopupControlReplace:
      cursor = GetNumberParam(cursor, &menu);
      cursor = GetNumberParam(cursor, &value);
      cursor = GetNumberParam(cursor, &words[0]);
      break;
    case kPopupControlGet:
    case kPopupControlRemove:
      cursor = GetNumberParam(cursor, &menu);
      cursor = GetNumberParam(cursor, &value);
      break;
    case kPopupControlRemoveAll:
    case kPopupControlCount: cursor = GetNumberParam(cursor, &menu); break;
    default: break;
  }
  if (ReplayGuard()) return;
  WriteResult(var, PopupMenuControl(sub, menu, value, words));
}

void RunMenuInit(OperandCursor*) {
  if (ReplayGuard()) return;
  ClearSpriteMenuSet(MenuSet);
}
void RunSetMenu(OperandCursor* cursor) { ItemSet(cursor, MenuSet); }
void RunMenu(OperandCursor* cursor) { RunMenuCommand(cursor, SpriteMenuKind::Menu); }
void RunMenuCSet(OperandCursor* cursor) { CompanionSet(cursor, MenuSet); }
void RunMenuCReset(OperandCursor* cursor) { CompanionReset(cursor, MenuSet); }
void RunMenuStsGet(OperandCursor* cursor) { StatusGet(cursor, MenuSet); }
void RunMenuStsSet(OperandCursor* cursor) { StatusSet(cursor, MenuSet); }

// Only MenuSet gets its rectangle here. The operands are a corner and a size, stored as two
// corners with the second exclusive: x 100 and w 200 give rect[0] = 100 and rect[2] = 300.
void RunSetMenuRect(OperandCursor* cursor) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  cursor = GetNumberParam(cursor, &x);
  cursor = GetNumberParam(cursor, &y);
  cursor = GetNumberParam(cursor, &w);
  cursor = GetNumberParam(cursor, &h);
  if (ReplayGuard()) return;
  MenuSet.rect[0] = x;
  MenuSet.rect[1] = y;
  MenuSet.rect[2] = WrapAdd(x, w);
  MenuSet.rect[3] = WrapAdd(y, h);
}

void RunSMenuInit(OperandCursor*) {
  if (ReplayGuard()) return;
  ClearSpriteMenuSet(SMenuSet);
}
void RunSetSMenu(OperandCursor* cursor) { ItemSet(cursor, SMenuSet); }
void RunSMenu(OperandCursor* cursor) { RunMenuCommand(cursor, SpriteMenuKind::SMenu); }
void RunSMenuCSet(OperandCursor* cursor) { CompanionSet(cursor, SMenuSet); }
void RunSMenuCReset(OperandCursor* cursor) { CompanionReset(cursor, SMenuSet); }
void RunSMenuStsGet(OperandCursor* cursor) { StatusGet(cursor, SMenuSet); }
void RunSMenuStsSet(OperandCursor* cursor) { StatusSet(cursor, SMenuSet); }

// The object and map numbers are stored as they come. UpdateHitMapButtons looks the object up at
// every update and passes over one that has no Chr, so a button can be set before its sprite
// exists.
void RunMWBTSet(OperandCursor* cursor) {
  int32_t button = -1, object = -1, cellBase = 0, map = -1;
  cursor = GetNumberParam(cursor, &button);
  cursor = GetNumberParam(cursor, &object);
  cursor = GetNumberParam(cursor, &cellBase);
  cursor = GetNumberParam(cursor, &map);
  if (ReplayGuard()) return;
  SetHitMapButton(button, object, cellBase, map);
}

void RunMWBTUpdate(OperandCursor* cursor) {
  int32_t count = 0, flags = 0;
  int32_t masks[4] = {};
  cursor = GetNumberParam(cursor, &count);
  for (int32_t& m : masks) cursor = GetNumberParam(cursor, &m);
  cursor = GetNumberParam(cursor, &flags);
  if (ReplayGuard()) return;
  // The masks are read as signed words and recast bit for bit: -1 becomes 0xFFFFFFFF, which lets
  // all 32 buttons be hovered in that state.
  const uint32_t u[4] = {static_cast<uint32_t>(masks[0]), static_cast<uint32_t>(masks[1]),
                         static_cast<uint32_t>(masks[2]), static_cast<uint32_t>(masks[3])};
  UpdateHitMapButtons(count, u, flags);
}
