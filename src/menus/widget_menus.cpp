/*
 * Runs the widget menus, which are tables of 32-bit words that scripts fill through ExecMenuCtrl
 * and UpdateWidgetMenus works through once a step. A step first moves the scripted cursor, then
 * fills WidgetInputCopy from the player or from the pulses, and then takes the menus in number
 * order. Within a menu, the stages talk through the item's words: the hit test leaves a colour,
 * the hover stage turns it into a state bit and a look, and triggers and animation read those.
 * Trigger actions write into the same table, so items handled later in the step see the changes.
 */
#include "menus/widget_menus.h"

#include <cmath>
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/input_state.h"
#include "base/sjis.h"
#include "graphics/chr.h"
#include "graphics/draw_chr.h"
#include "graphics/surface.h"
#include "menus/menu_numbers.h"
#include "menus/menus_state.h"
#include "menus/widget_hidden.h"
#include "platform/input.h"
#include "script/chr_scripts.h"
#include "script/random.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "shell/cursor_warp.h"
#include "shell/ime_open.h"
#include "sound/sound_commands.h"

namespace {

using Menu = int32_t[kWidgetMenuWords];

// Null selects PlayLoadedSound. SetWidgetSoundPlayer returns the previous player so that a caller
// can put it back.
WidgetSoundPlayer g_playSound = nullptr;

void PlayWidgetSound(const char* name, int32_t channel) {
  if (g_playSound)
    g_playSound(name, channel);
  else
    PlayLoadedSound(name, channel, -1, -1, 100, 100);
}

// What each item kind takes part in; triggers apply to every kind.
struct KindStages {
  // Both ends of the kind range are included.
  int32_t first, last;
  bool hit, hover, mirror, animation, toggle;
};
constexpr KindStages kKindStages[] = {
    {2, 3, true, true, false, true, false},         {101, 104, true, true, false, true, false},
    {201, 203, true, true, false, true, false},     {204, 204, true, false, false, false, false},
    {301, 302, true, false, false, false, false},   {401, 401, true, true, false, false, false},
    {501, 502, true, true, false, true, true},      {99, 99, true, true, true, true, false},
};
// A kind outside the table, such as 1, gets no hit test, hover or animation, yet its triggers
// still run.
constexpr KindStages kNoStages = {0, 0, false, false, false, false, false};

const KindStages& StagesOf(int32_t kind) {
  for (const KindStages& k : kKindStages)
    if (kind >= k.first && kind <= k.last) return k;
  return kNoStages;
}

// Words are stored signed; masks and shifts use this unsigned view so that the top bit shifts down
// without sign extension.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

// Points into the menu's own words and checks nothing: the item number must already be in range.
int32_t* Item(Menu& m, int item) { return m + WidgetItemBase(item); }

// The off bit wins over the on bit, here and in the visibility tests.
bool MenuActive(const Menu& m) {
  const uint32_t f = U(m[kWmFlags]);
  return (f & kWmDefined) && (f & kWmInputOn) && !(f & kWmInputOff);
}
bool MenuInputOn(const Menu& m) { return (U(m[kWmFlags]) & kWmInputOn) && !(U(m[kWmFlags]) & kWmInputOff); }
bool MenuVisible(const Menu& m) { return (U(m[kWmFlags]) & kWmVisible) && !(U(m[kWmFlags]) & kWmVisibilityOff); }
int LockLevel(const Menu& m) { return static_cast<int>((U(m[kWmFlags]) & kWmLockMask) >> kWmLockShift); }
// The level must fit the mask; LockMenus keeps it between 0 and kWmLockMax.
void SetLockLevel(Menu& m, int level) {
  m[kWmFlags] = static_cast<int32_t>((U(m[kWmFlags]) & ~kWmLockMask) | (U(level) << kWmLockShift));
}

bool ItemInputOn(const int32_t* it) { return (U(it[kWiFlags]) & kWiInputOn) && !(U(it[kWiFlags]) & kWiInputOff); }
bool ItemVisible(const int32_t* it) { return (U(it[kWiFlags]) & kWiVisible) && !(U(it[kWiFlags]) & kWiVisibilityOff); }
bool ItemActive(const int32_t* it) { return (U(it[kWiFlags]) & kWiDefined) && ItemInputOn(it); }

// The linked item (word 75) when the flag asks for it and the link is a
// valid item; else the item itself.
int Linked(const int32_t* it, int self, uint32_t flag) {
  if (!(U(it[kWiFlags]) & flag)) return self;
  const int32_t link = it[kWiLink];
  return link >= 0 && link < kWidgetItemCount ? link : self;
}

// The sprite of an id word: ids above 0 through the checked look-up.
ChrRecord* SpriteOf(int32_t id) { return id > 0 ? GetChr(id) : nullptr; }

void MarkHidden(int32_t id, bool on) {
  if (id < 0 || id >= kWidgetHiddenIds) return;
  // One bit per id, 64 to a word: id 130 is bit 2 of word 2.
  const uint64_t bit = uint64_t(1) << (id & 63);
  if (on)
    WidgetHiddenChrs.bits[id >> 6] |= bit;
  else
    WidgetHiddenChrs.bits[id >> 6] &= ~bit;
}

void SetShown(ChrRecord& c, int32_t shown) {
  // Writing the same value leaves changed alone, so an update that repeats every step causes no
  // redraw.
  if (c.shown == shown) return;
  c.shown = shown;
  c.changed = 1;
}

// A string into a field of whole words, cut at a whole character.
void StoreString(int32_t* words, size_t bytes, const char* s) {
  // The buffer starts zeroed and is copied at full width, so no bytes of a longer earlier string
  // remain in the field. The field may not be wider than this buffer.
  char buf[kMenuParamStringBytes] = {};
  CopySjisBounded(buf, bytes, s);
  memcpy(words, buf, bytes);
}
void LoadString(const int32_t* words, size_t bytes, char* out) {
  memcpy(out, words, bytes);
  // Scripts can also write these words as plain numbers, so the end of the string is forced.
  out[bytes - 1] = 0;
}

// The caller picks the answer for an unknown code: LockMenus lets it hold, WordTest does not.
bool Compare(int32_t a, int32_t b, int32_t code, bool unknownHolds) {
  switch (code) {
    case 240: return a == b;
    case 241: return a != b;
    case 242: return a > b;
    case 243: return a >= b;
    case 244: return a < b;
    case 245: return a <= b;
    default: return unknownHolds;
  }
}

// Word `word` counted from `base` inside the menu; null outside (logged).
int32_t* RangeWord(Menu& m, int64_t base, int64_t word, int64_t count) {
  // Computed in 64 bits, so a huge word number cannot wrap back into range. The limit is the menu,
  // not the item: a word counted from an item may reach into the items behind it, but a negative
  // one is refused.
  const int64_t first = base + word;
  if (word < 0 || count < 0 || first + count > kWidgetMenuWords || first < 0) {
    DebugLog(0, kLogMenus, "MenuCtrl: word %lld (count %lld) is outside the menu\n", static_cast<long long>(word),
             static_cast<long long>(count));
    return nullptr;
  }
  return m + first;
}

// p holds the word, the operand and the operation; the result is the word's new value.
int32_t WordOp(Menu& m, int base, const int32_t* p) {
  int32_t* w = RangeWord(m, base, p[0], 1);
  if (!w) return 0;
  *w = ApplyValueOp(p[2], *w, p[1]);
  return *w;
}
int32_t WordWrite(Menu& m, int base, const int32_t* p, int maxCount) {
  // The limit is the number of values the parameter list can still hold after the word and count.
  // The item form passes one less, because the item number takes a parameter.
  const int32_t count = p[1] < 0 ? 0 : p[1] > maxCount ? maxCount : p[1];
  if (int32_t* w = RangeWord(m, base, p[0], count)) memcpy(w, p + 2, sizeof(int32_t) * size_t(count));
  return 0;
}
int32_t WordTest(Menu& m, int base, const int32_t* p) {
  const int32_t* w = RangeWord(m, base, p[0], 1);
  // Works on a copy: the word stays unchanged, and one outside the menu counts as 0. With a
  // compare code the outcome is tested against 0 and gives 0 or 1; otherwise the computed value is
  // returned.
  const int32_t v = ApplyValueOp(p[2], w ? *w : 0, p[1]);
  if (p[3] >= kCompareEqual && p[3] <= kCompareLessEqual) return Compare(v, 0, p[3], false) ? 1 : 0;
  return v;
}

// Sub 19's tests on one record: flags and hidden bit.
bool ActiveTest(bool active, bool defined, bool hidden, int32_t input, int32_t shown) {
  // A positive request demands the state, 0 demands its opposite, and a negative one leaves it out
  // of the test.
  if (input > 0 && !active) return false;
  if (input == 0 && active) return false;
  if (shown > 0 && !(defined && !hidden)) return false;
  if (shown == 0 && (defined && !hidden)) return false;
  return true;
}

// Acts on every defined menu, whichever menu number the command named. With p[0] above 0, menus
// whose word p[1] passes the comparison with p[2] go one level up. With p[0] at 0, menus whose
// word is at most p[2] go one level down, and a negative p[0] unlocks those fully. For example,
// {1, w, 5, 242} locks menus whose word w is above 5.
int32_t LockMenus(const int32_t* p) {
  for (Menu& m : WidgetMenu.words) {
    if (!(U(m[kWmFlags]) & kWmDefined)) continue;
    const int32_t* w = RangeWord(m, 0, p[1], 1);
    const int32_t v = w ? *w : 0;
    const int level = LockLevel(m);
    if (p[0] > 0) {
      bool holds;
      if (p[3] == kCompareAnyBit)
        holds = (U(v) & U(p[2])) != 0;
      else if (p[3] == kCompareOtherBit)
        holds = (U(v) & ~U(p[2])) != 0;
      else
        holds = Compare(v, p[2], p[3], true);
      if (holds && level < kWmLockMax) SetLockLevel(m, level + 1);
    } else if (v <= p[2]) {
      SetLockLevel(m, p[0] == 0 ? (level > 0 ? level - 1 : 0) : 0);
    }
  }
  return 0;
}

bool GlideFinished() {
  // The low half names the running glide and the high half repeats it once it is finished:
  // 0x00010001 is done, 0x00000001 still runs. No glide at all counts as finished, so a wait does
  // not hang.
  const uint32_t k = U(CursorGlide.kind);
  return (k & 0xFFFF) == 0 || (k >> 16) == (k & 0xFFFF);
}

void PulseDefine(const int32_t* p) {
  // Replaces the whole word, finished bits included, so pulses that had ended can run again.
  InputPulses.active = U(p[0]);
  if (p[1] >= 0 && p[1] < kInputPulseCount) {
    InputPulses.output[p[1]] = p[2];
    // Counter and step start at 0; p[3] is the number of steps and the rest are their lengths.
    InputPulses.pulses[p[1]] = InputPulseRecord{0, 0, p[3], {p[4], p[5], p[6], p[7], p[8], p[9]}};
    return;
  }
  if (p[1] != -1) return;
  // The press preset: a button pressed, held, released and repeating.
  const int32_t count = p[3];
  // t is the time from press to release. With count 6 and lengths 10, 2, 8, 3, 1, 1, n is 1 and t
  // is 2 + 8 + 3 + 1 * (1 + 1) = 15: pressed fires after 10, held stays on for 15, and released
  // fires after 25.
  const int32_t n = count >= 6 ? (count - 4) / 2 : 0;
  int32_t t = p[5];
  if (count >= 4) t = WrapAdd(t, WrapAdd(p[6], p[7]));
  t = WrapAdd(t, WrapMul(n, WrapAdd(p[8], p[9])));
  const int32_t two = count < 2 ? count : 2;
  InputPulses.pulses[0] = InputPulseRecord{0, 0, two, {p[4], 1, 0, 0, 0, 0}};
  InputPulses.pulses[1] = InputPulseRecord{0, 0, count >= 2 ? 2 : 0, {WrapAdd(p[4], t), 1, 0, 0, 0, 0}};
  InputPulses.pulses[2] = InputPulseRecord{0, 0, two, {p[4], t, 0, 0, 0, 0}};
  // The two repeat pulses take the lengths as given, so they flicker while the held pulse is on.
  for (int q = 3; q <= 4; ++q) InputPulses.pulses[q] = InputPulseRecord{0, 0, count, {p[4], p[5], p[6], p[7], p[8], p[9]}};
  for (int q = 0; q < 5; ++q) InputPulses.output[q] = p[2];
}

int32_t PulseRead(const int32_t* p) {
  if (p[0] == 0) return static_cast<int32_t>(InputPulses.active);
  if (p[0] != 1 && p[0] != 2) return 0;
  if (p[1] < 0 || p[1] >= kInputPulseCount) {
    DebugLog(0, kLogMenus, "MenuCtrl 8225: pulse %d is not 0 to 15\n", p[1]);
    return 0;
  }
  if (p[0] == 1) return InputPulses.output[p[1]];
  if (p[2] < 0 || p[2] >= kInputPulseWords) {
    DebugLog(0, kLogMenus, "MenuCtrl 8225: word %d is not 0 to 8\n", p[2]);
    return 0;
  }
  // The record is read as plain words: word 2 is the step count and words 3 to 8 are the lengths.
  int32_t words[kInputPulseWords];
  memcpy(words, &InputPulses.pulses[p[1]], sizeof words);
  return words[p[2]];
}

int32_t GlideRead(const int32_t* p) {
  const CursorGlideRecord& g = CursorGlide;
  // The raw word, with the finished bits in its high half.
  if (p[0] == 0) return g.kind;
  if (p[0] < 1 || p[0] > 3) return 0;
  if (p[1] != 0 && p[1] != 1) {
    DebugLog(0, kLogMenus, "MenuCtrl 8209: index %d is not 0 or 1\n", p[1]);
    return 0;
  }
  const bool second = p[1] == 1;
  if (p[0] == 1) return second ? g.startY : g.startX;
  if (p[0] == 2) return second ? g.targetY : g.targetX;
  return second ? g.duration : g.counter;
}

int32_t ItemSub(Menu& m, int32_t menu, int32_t sub, const int32_t* p, const char (*s)[kMenuParamStringBytes]) {
  // The first parameter is the item, so the parameters of the shared word operations start one
  // further on.
  if (p[0] < 0 || p[0] >= kWidgetItemCount) return 0;
  const int item = p[0];
  int32_t* it = Item(m, item);
  const int base = WidgetItemBase(item);
  switch (sub) {
    case kItemDefine:
      it[kWiId] = item;
      it[kWiKind] = p[1];
      // Flags are replaced, not merged. Only the words listed here are written: name, caption,
      // triggers and animation keep what they held.
      it[kWiFlags] = static_cast<int32_t>(U(p[2]) | kWiDefined);
      it[kWiSprite] = p[3];
      for (int i = 0; i < 4; ++i) it[kWiPositions + i] = p[4 + i];
      it[kWiState] = 0;
      return 0;
    case kItemName: StoreString(it + kWiName, kWiNameBytes, s[0]); return 0;
    case kItemCaption: StoreString(it + kWiCaption, kWiCaptionBytes, s[0]); return 0;
    case kItemWordOp: return WordOp(m, base, p + 1);
    case kItemWordWrite: return WordWrite(m, base, p + 1, 13);
    case kItemWordTest: return WordTest(m, base, p + 1);
    case kItemActiveTest: {
      // Menu and item must both pass, so asking for input 0 needs both to be inactive.
      const bool menuOk = ActiveTest(MenuActive(m), U(m[kWmFlags]) & kWmDefined, U(m[kWmState]) & kWmHidden, p[1], p[2]);
      const bool itemOk = ActiveTest(ItemActive(it), U(it[kWiFlags]) & kWiDefined, U(it[kWiState]) & kWiHidden, p[1], p[2]);
      return menuOk && itemOk ? 1 : 0;
    }
    case kItemRestart: it[kWiFrame] = it[kWiTimer] = 0; return 0;
    case kItemAction: return PerformWidgetAction(menu, item, p[1], p + 2, kMenuParamInts - 2, nullptr);
    default: return menu;
  }
}

}  // namespace

WidgetSoundPlayer SetWidgetSoundPlayer(WidgetSoundPlayer player) {
  WidgetSoundPlayer old = g_playSound;
  g_playSound = player;
  return old;
}

// Takes 64-bit numbers so that a computed index is checked before it is narrowed.
int32_t* WidgetMenuWord(int64_t menu, int64_t word) {
  if (menu < 0 || menu >= kWidgetMenuCount || word < 0 || word >= kWidgetMenuWords) {
    DebugLog(0, kLogMenus, "WidgetMenu: menu %lld word %lld is outside the table\n", static_cast<long long>(menu),
             static_cast<long long>(word));
    return nullptr;
  }
  return &WidgetMenu.words[menu][word];
}

// True repeats the command next step. The tests wait while their result is 0; the release wait
// ignores the result and looks at the player's own buttons, not at the scripted copy.
bool MenuCtrlWaits(int32_t sub, int32_t result) {
  switch (sub) {
    case kMenuWordTest:
    case kMenuActiveTest:
    case kItemWordTest:
    case kItemActiveTest:
    case kGlideWait:
    case kPulseWait: return result == 0;
    case kReleaseWait: return LogicalButtons[kButtonsReleased] == 0;
    default: return false;
  }
}

int32_t ExecMenuCtrl(int32_t menu, int32_t sub, const int32_t* p, const char (*s)[kMenuParamStringBytes],
                     const char* scriptFile) {
  // Comes before the range check, so the menu number is not looked at and is simply returned.
  if (sub == kMenuClearAll) {
    memset(WidgetMenu.words, 0, sizeof WidgetMenu.words);
    return menu;
  }
  const bool listed = (sub >= 0 && sub <= 3) || (sub >= 16 && sub <= 19) || sub == kMenuLock ||
                      (sub >= kItemDefine && sub <= kItemCaption) || (sub >= kItemWordOp && sub <= kItemActiveTest) ||
                      sub == kItemRestart || sub == kItemAction || sub == kCursorSwitches ||
                      (sub >= kGlideStart && sub <= kMouseReread) || (sub >= kPulseDefine && sub <= kPulseWait) ||
                      (sub >= 8240 && sub <= 8245) || sub == kReleaseWait;
  // An unknown operation returns the menu number even when that is out of range; a known one on a
  // bad menu gives 0.
  if (!listed) return menu;
  if (menu < 0 || menu >= kWidgetMenuCount) return 0;
  Menu& m = WidgetMenu.words[menu];
  switch (sub) {
    case kMenuDefine:
      m[kWmId] = menu;
      m[kWmKind] = p[0];
      // Redefining a menu replaces the lock level too, since it is part of the flag word.
      m[kWmFlags] = static_cast<int32_t>(U(p[1]) | kWmDefined);
      m[kWmSprite] = p[2];
      for (int i = 0; i < 4; ++i) m[kWmValues + i] = p[3 + i];
      m[kWmState] = 0;
      return 0;
    case kMenuName: StoreString(m + kWmName, kWmNameBytes, s[0]); return 0;
    case kMenuCaption: StoreString(m + kWmCaption, kWmCaptionBytes, s[0]); return 0;
    case kMenuScript:
      if (p[0] < 0 || p[0] >= kWmScriptPairs) {
        DebugLog(0, kLogMenus, "MenuCtrl 3: script pair %d is not 0 to 7\n", p[0]);
        return 0;
      }
      // Stores the file and label for later: nothing is loaded until CarryOutRequests meets a
      // script request that names this pair.
      StoreString(m + kWmScriptFiles + p[0] * int(kWmFileBytes / 4), kWmFileBytes, scriptFile ? scriptFile : "");
      StoreString(m + kWmScriptLabels + p[0] * int(kWmLabelBytes / 4), kWmLabelBytes, s[0]);
      return 0;
    case kMenuWordOp: return WordOp(m, 0, p);
    case kMenuWordWrite: return WordWrite(m, 0, p, 14);
    case kMenuWordTest: return WordTest(m, 0, p);
    case kMenuActiveTest:
      return ActiveTest(MenuActive(m), U(m[kWmFlags]) & kWmDefined, U(m[kWmState]) & kWmHidden, p[0], p[1]) ? 1 : 0;
    case kMenuLock: return LockMenus(p);
    case kCursorSwitches:
      // On the change from off to on the glide position starts at the mouse. Otherwise the next
      // update would throw the cursor to wherever an old glide had ended.
      if (CursorGlide.takeOver == 0 && p[0] != 0) {
        CursorGlide.x = MousePosition.x;
        CursorGlide.y = MousePosition.y;
      }
      CursorGlide.takeOver = p[0];
      ScriptedInputFlag = p[1];
      return 0;
    case kGlideStart:
      // Cutting to 16 bits starts the glide with its finished bits clear. UpdateWidgetMenus moves
      // it only while takeOver is set, so without that a wait for it goes on.
      CursorGlide.kind = static_cast<int32_t>(U(p[0]) & 0xFFFF);
      CursorGlide.startX = MousePosition.x;
      CursorGlide.startY = MousePosition.y;
      CursorGlide.targetX = p[1];
      CursorGlide.targetY = p[2];
      CursorGlide.counter = 0;
      CursorGlide.duration = p[3];
      return 0;
    case kGlideRead: return GlideRead(p);
    case kGlideWait: return GlideFinished() ? 1 : 0;
    case kMouseReread: {
      const PlatformMouse mouse = PlatformMouseState();
      MousePosition.x = mouse.x;
      MousePosition.y = mouse.y;
      return 0;
    }
    case kPulseDefine: PulseDefine(p); return 0;
    case kPulseRead: return PulseRead(p);
    case kPulseWait: {
      const uint32_t a = InputPulses.active;
      // Every active pulse must have its finished bit 16 places higher. For 0x0003001F, pulses 2
      // to 4 are still running (0x1C remains), so the result is 0.
      return (a & 0xFFFF & ~(a >> 16)) == 0 ? 1 : 0;
    }
    case kReleaseWait: return 0;
    default:
      // These operations are accepted and do nothing.
      if (sub >= 8240 && sub <= 8245) return 0;
      return ItemSub(m, menu, sub, p, s);
  }
}

// --- Actions.

namespace {

// The key of an item's grid words for key kind m.
int32_t FocusKey(const int32_t* it, int kind) {
  // The grid words are packed so that one integer comparison orders by several of them. In kind 4,
  // words 1 and 2 holding 2 and 3 give 0x00020003: word 1 decides and word 2 breaks ties. A value
  // too large for its field carries into the next one.
  const uint32_t g0 = U(it[kWiGrid]), g1 = U(it[kWiGrid + 1]), g2 = U(it[kWiGrid + 2]), g3 = U(it[kWiGrid + 3]);
  uint32_t k = 0;
  switch (kind) {
    case 0:
    case 8: k = (g0 << 24) + (g3 << 16) + (g2 << 8) + g1; break;
    case 1: k = g1; break;
    case 2: k = g2; break;
    case 3: k = g3; break;
    case 4: k = (g1 << 16) + g2; break;
    case 5: k = (g2 << 16) + g1; break;
    case 6: k = (g0 << 16) + g1; break;
    case 7: k = (g0 << 16) + g2; break;
    default: break;
  }
  return static_cast<int32_t>(k);
}

struct FocusEntry {
  int32_t key;
  int item;
};

// Ascending by key; an entry moves back only past strictly greater keys, so
// equal keys may change places across gaps.
void ShellSortEntries(FocusEntry* list, int n) {
  // Gaps run 1, 4, 13 and so on: 32 entries start at 13, then 4, then 1. The pass with gap 1
  // completes the order.
  int h = 1;
  while (h < n / 3) h = 3 * h + 1;
  for (;;) {
    for (int i = h; i < n; ++i) {
      const FocusEntry v = list[i];
      int j = i;
      while (j >= h && list[j - h].key > v.key) {
        list[j] = list[j - h];
        j -= h;
      }
      list[j] = v;
    }
    if (h == 1) break;
    h /= 3;
  }
}

// The centre of the item's sprite, through its hit picture when it has one.
bool ItemCentre(const int32_t* it, int32_t* x, int32_t* y) {
  ChrRecord* c = SpriteOf(it[kWiSprite]);
  if (!c) return false;
  // Setting the hit cell changes the sprite's source size, which the centre is computed from, so
  // the whole record is saved and put back.
  const ChrRecord saved = *c;
  if (it[kWiHitPicture] > 0) {
    c->sourceSurface = it[kWiHitPicture];
    SetChrCell(it[kWiSprite], it[kWiHitCell], it[kWiHitPicture]);
  }
  *x = WrapAdd(WrapSub(c->x, c->anchorX), c->sourceWidth / 2);
  *y = WrapAdd(WrapSub(c->y, c->anchorY), c->sourceHeight / 2);
  *c = saved;
  return true;
}

void FocusMove(Menu& m, int self, uint32_t direction) {
  const int32_t* me = Item(m, self);
  // Each byte is one rule, lowest first: bits 0 to 3 the key kind, 0x10 the reverse direction,
  // 0x20 wrapping round. All rules start from the same item, and a later one that finds a target
  // moves the cursor again. The loop ends once the remaining bytes are 0.
  for (uint32_t d = direction; d != 0; d >>= 8) {
    const uint32_t b = d & 0xFF;
    const int kind = static_cast<int>(b & 0x0F);
    const bool negate = (b & 0x10) != 0, wrap = (b & 0x20) != 0;
    if (kind > 8) continue;
    // Negating the keys turns "next greater" into "next smaller" and lets both directions share
    // the search.
    const int32_t myKey = negate ? WrapNeg(FocusKey(me, kind)) : FocusKey(me, kind);
    FocusEntry list[kWidgetItemCount];
    int n = 0;
    for (int k = 0; k < kWidgetItemCount; ++k) {
      if (k == self) continue;
      const int32_t* it = Item(m, k);
      // A candidate must be usable with the mouse; kind 99 is left out because it only mirrors
      // other items.
      if (!(U(it[kWiFlags]) & kWiDefined) || !ItemVisible(it) || !ItemInputOn(it) || it[kWiKind] == 99) continue;
      if (!SpriteOf(it[kWiSprite])) continue;
      const bool sameGroup = it[kWiGrid] == me[kWiGrid];
      // Kinds 1 to 5 stay within the group named by grid word 0, while kind 8 leaves it.
      if (kind >= 1 && kind <= 5 && !sameGroup) continue;
      if (kind == 8 && sameGroup) continue;
      int32_t key = negate ? WrapNeg(FocusKey(it, kind)) : FocusKey(it, kind);
      if (key <= myKey) {
        if (!wrap) continue;
        // Items at or before the start sort behind those beyond it. From key 3 with others at 1
        // and 2, these become 0x40000001 and 0x40000002, so the move wraps to 1.
        key = WrapAdd(key, 0x40000000);
      }
      if (kind == 8) {
        // Kind 8 keeps one candidate per group, the one with the smallest key.
        int found = -1;
        for (int i = 0; i < n; ++i)
          if (Item(m, list[i].item)[kWiGrid] == it[kWiGrid]) found = i;
        if (found >= 0) {
          if (key < list[found].key) list[found] = FocusEntry{key, k};
          continue;
        }
      }
      list[n++] = FocusEntry{key, k};
    }
    if (n == 0) continue;
    ShellSortEntries(list, n);
    int32_t x = 0, y = 0;
    if (ItemCentre(Item(m, list[0].item), &x, &y)) MoveCursorTo(x, y);
  }
}

// Steps value or position `slot` by one toward the bound; true on a change.
bool StepToward(int32_t* slot, int32_t bound, bool up) {
  // A value already at or past the bound stays; it is not pulled back.
  if (up ? *slot < bound : *slot > bound) {
    *slot = up ? WrapAdd(*slot, 1) : WrapSub(*slot, 1);
    return true;
  }
  return false;
}

}  // namespace

int32_t PerformWidgetAction(int32_t menu, int32_t item, int32_t action, const int32_t* args, int32_t available,
                            int32_t* used) {
  // The result says whether the action is known, not whether it changed something; FireTriggers
  // takes 1 as fired.
  if (menu < 0 || menu >= kWidgetMenuCount || item < 0 || item >= kWidgetItemCount) return 0;
  Menu& m = WidgetMenu.words[menu];
  int32_t* it = Item(m, item);
  // The sound switches come from the linked item, while the result bits go to the item itself.
  const int32_t* sound = Item(m, Linked(it, item, kWiLinkedState));
  // An argument beyond those available reads as 0, so args may be null when available is 0.
  auto arg = [&](int i) { return i < available ? args[i] : 0; };
  auto use = [&](int n) {
    // Added up rather than set, to tell the caller where a following action's arguments begin.
    if (used) *used += n;
  };
  switch (action) {
    case kActionDecide:
      it[kWiState] = static_cast<int32_t>(U(it[kWiState]) | kWiDecided);
      if (U(sound[kWiFlags]) & kWiDecideSound) PlayWidgetSound("SEok", kDecideSoundChannel);
      return 1;
    case kActionCancel:
      it[kWiState] = static_cast<int32_t>(U(it[kWiState]) | kWiCancelled);
      if (U(sound[kWiFlags]) & kWiCancelSound) PlayWidgetSound("SEcancel", kCancelSoundChannel);
      return 1;
    case kActionNothing: return 1;
    case kActionRegisterDown:
    case kActionRegisterUp:
    case kActionRegisterSet: {
      use(2);
      const int32_t reg = arg(0), value = arg(1);
      if (reg < 0 || reg >= kRegisterCount) {
        DebugLog(0, kLogMenus, "Widget action 0x%X: register %d is not 0 to 4999\n", U(action), reg);
        // Still 1, so the trigger counts as fired and can hold back others.
        return 1;
      }
      if (action == kActionRegisterSet)
        RegisterFile[reg] = value;
      else
        StepToward(&RegisterFile[reg], value, action == kActionRegisterUp);
      return 1;
    }
    case kActionFocus:
      use(1);
      FocusMove(m, item, U(arg(0)));
      return 1;
    default: break;
  }
  // The other actions are two hex digits. The high one picks word 1 to 4; the low one is 1 value
  // down, 2 value up, 3 position down, 4 position up. 0x24 raises the second position word toward
  // its bound.
  const int digit = action >> 4, low = action & 0x0F;
  if (action < 0 || digit < 1 || digit > 4 || low < 1 || low > 4) return 0;
  use(1);
  const bool position = low >= 3;
  int32_t* slot = it + (position ? kWiPositions : kWiValues) + digit - 1;
  if (StepToward(slot, arg(0), low == 2 || low == 4))
    it[kWiState] = static_cast<int32_t>(U(it[kWiState]) | (position ? kWiPositionStepped : kWiValueStepped));
  return 1;
}

// --- Glide and pulses.

namespace {

int32_t Blend(int64_t from, int64_t to, int64_t part, int64_t whole) {
  // Weighted mean: from 100 to 200 with part 1 of 4 gives (3 * 100 + 1 * 200) / 4 = 125. whole
  // must not be 0; the glide has already returned when its duration is used up.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(((whole - part) * from + part * to) / whole)));
}

using Wide = __int128;
using UWide = unsigned __int128;

// Whole square root of up to 2^65 (two squared differences of int32s).
int64_t IntSqrt(UWide v) {
  // The floating-point root is only a first guess; the two loops correct it to the exact whole
  // root, 4 for 24.
  UWide r = static_cast<UWide>(std::sqrt(static_cast<long double>(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return static_cast<int64_t>(r);
}

}  // namespace

void StepCursorGlide() {
  CursorGlideRecord& g = CursorGlide;
  if (GlideFinished()) return;
  const int32_t kind = static_cast<int32_t>(U(g.kind) & 0xFFFF);
  auto finish = [&](int bit) {
    // Marks the kind as finished and lands exactly on the target, whatever rounding the steps
    // before had.
    g.kind = static_cast<int32_t>(U(g.kind) | (1u << bit));
    g.x = g.targetX;
    g.y = g.targetY;
  };
  switch (kind) {
    case kGlideLinear:
    case kGlideSine:
    case kGlideCosine: {
      // Tested before counting: a duration of 3 takes three moves, the third reaching the target,
      // and the fourth step sets the finished bit. A duration of 0 or less lands at once.
      if (g.counter >= g.duration) {
        finish(kind == kGlideLinear ? 16 : kind == kGlideSine ? 17 : 18);
        return;
      }
      g.counter = WrapAdd(g.counter, 1);
      int64_t part = g.counter, whole = g.duration;
      if (kind == kGlideSine) {
        // The angle grows over a quarter turn, so the cursor starts fast and slows into the
        // target.
        part = FixedSin(static_cast<int32_t>(int64_t(g.counter) * 16384 / g.duration));
        whole = 65536;
      } else if (kind == kGlideCosine) {
        // Half a turn of 1 - cos runs from 0 to 131072: slow at both ends, and half the way at
        // half the time.
        part = 65536 - int64_t(FixedCos(static_cast<int32_t>(int64_t(g.counter) * 32768 / g.duration)));
        whole = 131072;
      }
      g.x = Blend(g.startX, g.targetX, part, whole);
      g.y = Blend(g.startY, g.targetY, part, whole);
      return;
    }
    case kGlideSpeed: {
      const int64_t dx = int64_t(g.targetX) - g.startX, dy = int64_t(g.targetY) - g.startY;
      // Here the duration word is the distance covered per step. From (0, 0) to (30, 40) at 10 the
      // distance is 50: the first step reaches (6, 8) and the fifth finishes.
      const int64_t distance = IntSqrt(static_cast<UWide>(Wide(dx) * dx) + static_cast<UWide>(Wide(dy) * dy));
      g.counter = WrapAdd(g.counter, 1);
      const int64_t travelled = int64_t(g.duration) * g.counter;
      if (distance > 0 && distance > travelled) {
        // A negative speed runs away from the target: the products stay in
        // 128 bits and the position wraps.
        auto at = [&](int64_t from, int64_t to) {
          const Wide v = (Wide(distance - travelled) * from + Wide(travelled) * to) / distance;
          return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
        };
        g.x = at(g.startX, g.targetX);
        g.y = at(g.startY, g.targetY);
        return;
      }
      finish(20);
      return;
    }
    default: return;
  }
}

void StepInputPulses() {
  uint32_t* masks = WidgetInputCopy.LogicalButtons;
  // Cleared first, so the scripted masks hold nothing but what the pulses put in below.
  for (int i = 0; i < kButtonMaskCount; ++i) masks[i] = 0;
  InputPulseTableRecord& t = InputPulses;
  for (int p = 0; p < kInputPulseCount; ++p) {
    InputPulseRecord& r = t.pulses[p];
    const bool active = (t.active >> p) & 1u, finished = (t.active >> (16 + p)) & 1u;
    // A pulse that is inactive or finished stands still and keeps its step.
    if (!active || finished || r.step >= r.stepCount || r.step < 0) continue;
    r.counter = WrapAdd(r.counter, 1);
    // Steps 0 to 3 have their own lengths; from step 4 on, lengths 4 and 5 alternate, which makes
    // a long repeat fit into six words.
    const int32_t length = r.step < 4 ? r.length[r.step] : r.length[4 + (r.step & 1)];
    // At most one step per call, so even a length of 0 lasts one call.
    if (r.counter >= length) {
      r.counter = 0;
      r.step = WrapAdd(r.step, 1);
      if (r.step == r.stepCount) t.active |= 1u << (16 + p);
    }
  }
  // Pulses 0 to 4 feed the pressed, released, held, repeat and slow-repeat
  // masks, the LogicalButtons order.
  static_assert(kButtonsPressed == 0 && kButtonsReleased == 1 && kButtonsHeld == 2 && kButtonsRepeat == 3 &&
                kButtonsSlowRepeat == 4);
  // Odd steps are the on phases. With lengths 10 and 1 and two steps, the output is on in the
  // tenth call only. Just the parity counts here, so a pulse ending on an odd count keeps its
  // output on. Pulses from kButtonMaskCount up feed no mask.
  for (int p = 0; p < kButtonMaskCount; ++p)
    if (t.pulses[p].step & 1) masks[p] |= U(t.output[p]);
}

// --- The per-step update.

namespace {

// Selector bit to mask. The order differs from LogicalButtons: released is bit 4 here.
constexpr int kTriggerMaskOf[5] = {kButtonsPressed, kButtonsHeld, kButtonsRepeat, kButtonsSlowRepeat, kButtonsReleased};

bool AnyMouseButtonHeld() {
  // Reads the real input slots, not the widget copy, so scripted pulses do not count.
  for (int b = 0; b < kSlotMouseButtons; ++b)
    if (InputState.current[kSlotMouseFirst + b]) return true;
  return false;
}

void CarryOutRequests(Menu& m) {
  uint32_t flags = U(m[kWmFlags]);
  if (flags & kWmScriptRequest) {
    const int n = static_cast<int>((flags >> kWmScriptIndexShift) & 0xF);
    // The index field can hold up to 15; one past the stored pairs leaves the request standing.
    if (n < kWmScriptPairs) {
      char file[kWmFileBytes], label[kWmLabelBytes];
      LoadString(m + kWmScriptFiles + n * int(kWmFileBytes / 4), kWmFileBytes, file);
      LoadString(m + kWmScriptLabels + n * int(kWmLabelBytes / 4), kWmLabelBytes, label);
      // An empty file or label loads nothing, but the request is still used up.
      if (file[0] && label[0]) LoadChrScript(m[kWmSprite], file, label, 0);
      flags &= ~kWmScriptRequest;
      m[kWmState] = static_cast<int32_t>(U(m[kWmState]) & ~kWmScriptStateBits);
    }
  }
  // The menu's own sprite and every item's: (id, owner's state word).
  auto each = [&](auto&& f) {
    // The flag passed last tells the menu's own sprite from the items'.
    f(m[kWmSprite], m[kWmState], true);
    for (int k = 0; k < kWidgetItemCount; ++k) {
      int32_t* it = Item(m, k);
      f(it[kWiSprite], it[kWiState], false);
    }
  };
  if (flags & kWmHideRequest) {
    // A second hide of a hidden menu is dropped. Pushing again would save -1, and the show would
    // then bring back -1.
    if (!(U(m[kWmState]) & kWmHidden)) {
      m[kWmState] = static_cast<int32_t>(U(m[kWmState]) | kWmHidden);
      each([](int32_t id, int32_t& state, bool) {
        ChrRecord* c = SpriteOf(id);
        if (!c) return;
        // The value has to be saved before it is overwritten with -1; the show below pops it.
        PushChrShown(*c);
        SetShown(*c, -1);
        state = static_cast<int32_t>(U(state) | kWiHidden);
        MarkHidden(id, true);
      });
    }
    flags &= ~kWmHideRequest;
  }
  if (U(m[kWmState]) & kWmHidden) {
    each([](int32_t id, int32_t& state, bool menu) {
      // Items the hide did not mark, for instance because they had no sprite then, have nothing
      // saved and are left alone.
      if (!menu && !(U(state) & kWiHidden)) return;
      ChrRecord* c = SpriteOf(id);
      if (!c || c->shown == -1) return;
      // A script changed it while hidden: the show gives that value back.
      if (c->showDepth > 0 && c->showDepth <= kShowStackDepth) c->showStack[c->showDepth - 1] = c->shown;
      SetShown(*c, -1);
    });
  }
  if (flags & kWmShowRequest) {
    each([](int32_t id, int32_t& state, bool) {
      // Only marked sprites are popped, which keeps pushes and pops in balance. A hide and a show
      // requested together are carried out in that order.
      if (!(U(state) & kWiHidden)) return;
      ChrRecord* c = SpriteOf(id);
      if (!c) return;
      const int32_t before = c->shown;
      PopChrShown(*c);
      if (c->shown != before) c->changed = 1;
      state = static_cast<int32_t>(U(state) & ~kWiHidden);
      MarkHidden(id, false);
    });
    m[kWmState] = static_cast<int32_t>(U(m[kWmState]) & ~kWmHidden);
    flags &= ~kWmShowRequest;
  }
  m[kWmFlags] = static_cast<int32_t>(flags);
}

void ResetItems(Menu& m, uint32_t* previous) {
  for (int k = 0; k < kWidgetItemCount; ++k) {
    int32_t* it = Item(m, k);
    uint32_t before = U(it[kWiState]);
    const int target = Linked(it, k, kWiLinkedHover);
    // Hover marks the linked target as well. A target with a higher number still has last step's
    // bit at this point, while a lower one has already been cleared by this loop.
    if (target > k && (U(Item(m, target)[kWiState]) & kWiHovered)) before |= kWiHovered;
    previous[k] = before;
    it[kWiState] = static_cast<int32_t>(U(it[kWiState]) & ~kWiStepBits);
    // Last step's values move to the previous words before the current ones are set to nothing
    // hit: -1 for the parts, 0 for the colour.
    for (int i = 0; i < 4; ++i) it[kWiPrevious + i] = it[kWiValues + i];
    it[kWiValues] = it[kWiValues + 1] = it[kWiValues + 2] = -1;
    it[kWiValues + 3] = 0;
  }
}

void HitTest(int32_t* it, ChrRecord& c, const KindStages& stages, bool* exclusive) {
  const int32_t id = it[kWiSprite];
  uint32_t colour;
  if (it[kWiHitPicture] > 0) {
    const ChrRecord saved = c;
    int64_t cell = it[kWiHitCell];
    // Kind 501 tests the cell after its hit cell; the other toggle kind does so only while its
    // first position word is 1.
    if (stages.toggle && (it[kWiKind] == 501 || it[kWiPositions] == 1)) ++cell;
    c.sourceSurface = it[kWiHitPicture];
    SetChrCell(id, cell, it[kWiHitPicture]);
    // Without a colour key, pixels of that colour in the hit picture count too.
    c.colourKey = 0;
    colour = ChrPixelAtMouse(id) & 0xFFFFFFu;
    c = saved;
  } else {
    colour = ChrPixelAtMouse(id) & 0xFFFFFFu;
  }
  int32_t v4 = static_cast<int32_t>(colour);
  if (v4 == 0 && (U(it[kWiFlags]) & kWiHitEverywhere)) v4 = kWiEverywhereColour;
  it[kWiValues + 3] = v4;
  if (v4 == 0) return;
  const uint32_t flags = U(it[kWiFlags]);
  if (flags & kWiHitPosition) {
    const float px = static_cast<float>(c.x) * c.positionFactor, py = static_cast<float>(c.y) * c.positionFactor;
    // The mouse relative to the sprite's scaled position replaces the colour parts in the value
    // words.
    it[kWiValues] = FloatToInt32(double(WidgetInputCopy.mouseX) - double(px));
    it[kWiValues + 1] = FloatToInt32(double(WidgetInputCopy.mouseY) - double(py));
  } else {
    // The parts come from the pixel: 0x123456 gives blue 0x56, green 0x34 and red 0x12. A part not
    // asked for stays -1.
    if (flags & kWiHitBlue) it[kWiValues] = v4 & 0xFF;
    if (flags & kWiHitGreen) it[kWiValues + 1] = (v4 >> 8) & 0xFF;
    if (flags & kWiHitRed) it[kWiValues + 2] = (v4 >> 16) & 0xFF;
  }
  // Later items of this menu are then not hit tested, so the lowest number wins an overlap.
  if (flags & kWiHitExclusive) *exclusive = true;
}

void Hover(Menu& m, int k, const KindStages& stages, const uint32_t* previous) {
  int32_t* it = Item(m, k);
  const int32_t* source = Item(m, Linked(it, k, kWiLinkedState));
  int32_t* target = Item(m, Linked(it, k, kWiLinkedHover));
  // Items are handled in ascending order, so a linked source with a higher number has not been hit
  // tested yet in this pass.
  if (source[kWiValues + 3] > 0) {
    it[kWiState] = static_cast<int32_t>(U(it[kWiState]) | kWiHovered);
    target[kWiState] = static_cast<int32_t>(U(target[kWiState]) | kWiHovered);
    if (stages.mirror) {
      for (int j = 0; j < kWidgetItemCount; ++j) {
        const int32_t* other = Item(m, j);
        // The mirroring item copies from hovered items that have a hit of their own. The loop does
        // not stop at the first, so the highest number wins.
        if (other[kWiKind] == 99 || (U(other[kWiFlags]) & kWiLinkedState) || !(U(other[kWiState]) & kWiHovered)) continue;
        for (int i = 0; i < 4; ++i) {
          it[kWiGrid + i] = other[kWiGrid + i];
          it[kWiPositions + i] = other[kWiPositions + i];
          it[kWiValues + i] = other[kWiValues + i];
        }
      }
    } else if (!(previous[k] & kWiHovered) && (U(source[kWiFlags]) & kWiMoveSound)) {
      // Played only in the step the hover begins, which the state saved by ResetItems tells.
      PlayWidgetSound("SEcmove", kMoveSoundChannel);
    }
  }
  uint32_t look = 0;
  if (MenuVisible(m) && ItemVisible(it)) {
    const uint32_t f = U(source[kWiFlags]);
    // Look 0 stands for invisible; otherwise the highest look flag wins, with 1 as the plain look.
    look = (f & kWiLook3) ? 3 : (f & kWiLook2) ? 2 : 1;
  }
  it[kWiState] = static_cast<int32_t>((U(it[kWiState]) & ~kWiLookMask) | (look << kWiLookShift));
}

// The input masks a trigger listens to, by its bits 24 to 28, built once a
// step: any of the five masks, ORed.
struct DueMasks {
  uint32_t bySelector[32];
  uint32_t any;
};

DueMasks BuildDueMasks() {
  DueMasks d{};
  const uint32_t* masks = WidgetInputCopy.LogicalButtons;
  // Selector 3, for instance, is pressed or held. Building all 32 once saves doing it for each
  // trigger.
  for (int sel = 0; sel < 32; ++sel)
    for (int i = 0; i < 5; ++i)
      if ((sel >> i) & 1) d.bySelector[sel] |= masks[kTriggerMaskOf[i]];
  d.any = d.bySelector[31];
  return d;
}

void FireTriggers(int32_t menu, Menu& m, int k, const DueMasks& due, uint32_t* menuFired) {
  int32_t* it = Item(m, k);
  uint32_t itemFired = 0;
  // While the input method is open, keys belong to the text being typed; a held mouse button lets
  // triggers through.
  const bool imeBlocks = IsImeOpen() && !AnyMouseButtonHeld();
  // Trigger t can only be due on a bit t that some mask has.
  for (uint32_t pending = due.any; pending != 0; pending &= pending - 1) {
    // Lowest bit first, so a low-numbered trigger can hold back a higher one.
    const int t = __builtin_ctz(pending);
    // A trigger starts every fourth word: its own word, then its arguments.
    const int word = WidgetItemBase(k) + kWiTriggers + 4 * t;
    const uint32_t w = U(m[word]);
    const uint32_t bit = 1u << t;
    if (!(due.bySelector[(w >> kTrigMaskShift) & 31] & bit)) continue;
    if ((w & kTrigHovered) && !(U(it[kWiState]) & kWiHovered)) continue;
    // The menu tests look at what items before this one fired in this step as well, the item tests
    // only at this item. The Bit form asks for the same trigger, the Any form for whichever.
    if ((w & kTrigMenuBit) && (*menuFired & bit)) continue;
    if ((w & kTrigMenuAny) && *menuFired) continue;
    if ((w & kTrigItemBit) && (itemFired & bit)) continue;
    if ((w & kTrigItemAny) && itemFired) continue;
    if (imeBlocks) continue;
    // The second action's arguments follow the words the first one read.
    const int32_t available = kWidgetMenuWords - (word + 1);
    int32_t used = 0;
    // Bits 0 to 7 are the first action. An unknown one reads no arguments and does not count as
    // fired.
    if (PerformWidgetAction(menu, k, static_cast<int32_t>(w & 0xFF), m + word + 1, available, &used)) {
      *menuFired |= bit;
      itemFired |= bit;
    }
    // Bits 8 to 15 are the second action; 0 means there is none.
    const int32_t second = static_cast<int32_t>((w >> 8) & 0xFF);
    if (second != 0) {
      const int32_t rest = available - used;
      const int32_t* args = rest > 0 ? m + word + 1 + used : nullptr;
      if (PerformWidgetAction(menu, k, second, args, rest > 0 ? rest : 0, nullptr)) {
        *menuFired |= bit;
        itemFired |= bit;
      }
    }
  }
}

int32_t AnimationWord(const int32_t* it, int row, int frame, int field) {
  // A row per look and hover state, each of kWiAnimFrames frames of four words: word 0 the cell,
  // word 2 the duration, word 3 the jump.
  return it[kWiAnimation + 4 * (kWiAnimFrames * row + frame) + field];
}
int ValidFrame(int32_t f) { return f >= 0 && f < kWiAnimFrames ? f : 0; }

void Animate(Menu& m, int k, ChrRecord& c) {
  int32_t* it = Item(m, k);
  const int32_t* source = Item(m, Linked(it, k, kWiLinkedState));
  const uint32_t ss = U(source[kWiState]);
  // Two rows per look, the second for hover: look 2 hovered is row 5. Both come from the linked
  // item, so a group lights together.
  const int row = static_cast<int>(2 * ((ss & kWiLookMask) >> kWiLookShift) + ((ss & kWiHovered) ? 1 : 0));
  int frame;
  if (U(it[kWiFlags]) & kWiFollowFrame) {
    frame = ValidFrame(source[kWiFrame]);
  } else {
    frame = ValidFrame(it[kWiFrame]);
    // After a change of row the old frame may be unused there; a duration of 0 marks that and
    // starts the row again.
    if (AnimationWord(it, row, frame, 2) == 0) frame = 0;
    it[kWiTimer] = WrapAdd(it[kWiTimer], 1);
    const int32_t duration = AnimationWord(it, row, frame, 2);
    if (duration > 0 && it[kWiTimer] >= duration) {
      // The jump is added to the normal advance: frame 3 with jump -4 returns to frame 0. A frame
      // whose duration is not above 0 stays.
      frame = ValidFrame(WrapAdd(WrapAdd(frame, 1), AnimationWord(it, row, frame, 3)));
      it[kWiTimer] = 0;
    }
    it[kWiFrame] = frame;
  }
  const int32_t cell = AnimationWord(it, row, frame, 0);
  const int32_t id = it[kWiSprite], picture = it[kWiPicture];
  if (!MenuVisible(m) || (ss & kWiHidden)) {
    // A sprite its menu's hide put at -1 is hidden already. Writing 0 over
    // it would read as a script's change in the next step's upkeep, which
    // puts -1 back over the show stack's saved value: the sprite would
    // change every step and keep the whole page redrawn while the menu
    // stays hidden.
    if (WidgetHidesChr(id, c.shown)) return;
    SetShown(c, 0);
    return;
  }
  auto usePicture = [&] {
    if (c.sourceSurface != picture) {
      c.sourceSurface = picture;
      c.changed = 1;
    }
  };
  if (cell == kCellShow) {
    SetShown(c, 1);
  } else if (cell == kCellPicture) {
    usePicture();
    SetShown(c, 1);
  } else if (cell == kCellSpriteCell) {
    // No cell below 0 exists: the sprite is shown and keeps its cell.
    SetShown(c, 1);
    SetChrCell(id, cell, -1);
  } else if (cell >= 0 && picture > 0) {
    usePicture();
    SetShown(c, 1);
    SetChrCell(id, cell, picture);
  } else {
    // Reached by other negative cells, and by a cell number when the item has no picture.
    SetShown(c, 0);
  }
}

void UpdateMenu(int32_t menu, const DueMasks& due) {
  Menu& m = WidgetMenu.words[menu];
  m[kWmState] = static_cast<int32_t>(U(m[kWmState]) & ~kWmStepBits);
  if (!(U(m[kWmFlags]) & kWmDefined)) return;
  const bool unlocked = LockLevel(m) == 0;
  // A locked menu keeps its requests pending until it is unlocked.
  if (unlocked) CarryOutRequests(m);
  uint32_t previous[kWidgetItemCount];
  // Also done for a locked menu, so that it does not go on reporting the hover and values of its
  // last free step.
  ResetItems(m, previous);
  if (!unlocked) return;
  bool exclusive = false;
  uint32_t menuFired = 0;
  const bool menuInput = MenuInputOn(m);
  // Each item goes through hit test, hover and triggers before the next begins, so an action
  // already sees its own item's hover.
  for (int k = 0; k < kWidgetItemCount; ++k) {
    int32_t* it = Item(m, k);
    if (!(U(it[kWiFlags]) & kWiDefined)) continue;
    ChrRecord* c = SpriteOf(it[kWiSprite]);
    if (!c) continue;
    const KindStages& stages = StagesOf(it[kWiKind]);
    const bool input = menuInput && ItemInputOn(it);
    if (input && !exclusive && stages.hit) HitTest(it, *c, stages, &exclusive);
    // Runs with input off too, because the look must be kept up and a linked source may be
    // hovered.
    if (stages.hover) Hover(m, k, stages, previous);
    if (input && due.any) FireTriggers(menu, m, k, due, &menuFired);
  }
  // A pass of its own, after all hovers: a later item can still mark an earlier one as hovered
  // through its link.
  for (int k = 0; k < kWidgetItemCount; ++k) {
    int32_t* it = Item(m, k);
    if (!(U(it[kWiFlags]) & kWiDefined) || !StagesOf(it[kWiKind]).animation) continue;
    if (ChrRecord* c = SpriteOf(it[kWiSprite])) Animate(m, k, *c);
  }
}

}  // namespace

void UpdateWidgetMenus() {
  if (CursorGlide.takeOver == 0) {
    KeyMouseFlag = static_cast<int32_t>(U(KeyMouseFlag) & ~kKeyMouseWidgetBit);
  } else {
    KeyMouseFlag = static_cast<int32_t>(U(KeyMouseFlag) | kKeyMouseWidgetBit);
    StepCursorGlide();
    // The input update brings MousePosition and the hit tests' position to
    // the warp together, so a step's %MouseX and hit tests agree.
    if (CursorGlide.x != MousePosition.x || CursorGlide.y != MousePosition.y) MoveCursorTo(CursorGlide.x, CursorGlide.y);
  }
  // Taken after the glide, so hit positions use where the cursor is now. The mouse position is the
  // current one in scripted input too; just the buttons are replaced.
  WidgetInputCopy.mouseX = MousePosition.x;
  WidgetInputCopy.mouseY = MousePosition.y;
  if (ScriptedInputFlag == 0) {
    for (int i = 0; i < kButtonMaskCount; ++i) WidgetInputCopy.LogicalButtons[i] = LogicalButtons[i];
  } else {
    StepInputPulses();
  }
  const DueMasks due = BuildDueMasks();
  for (int32_t menu = 0; menu < kWidgetMenuCount; ++menu) UpdateMenu(menu, due);
}
