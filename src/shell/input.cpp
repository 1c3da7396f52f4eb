#include "progress/skip_keys.h"
#include "shell/input.h"

#include <cstring>

#include "base/build_settings.h"
#include "base/frame_clock.h"
#include "base/reset.h"
#include "platform/input.h"
#include "progress/skip.h"
#include "shell/ime.h"
#include "shell/input_tables.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "shell/startup.h"

CursorClipRecord& CursorClip = Shell.input.CursorClip;
uint32_t& MouseButtonLatch = Shell.input.MouseButtonLatch;
uint16_t (&ControllerThresholds)[2][kControllerThresholdCount] = Shell.input.ControllerThresholds;

static_assert(sizeof build_settings::kPadButtonMap == kPadControlCount, "one button per known control");
static_assert(kPlatformPadButtons == kSlotPadButtons && kPlatformPadCount == 2);

namespace {

InputDeviceState& Devices = Shell.input;

// The bound slots of every row, packed: row r is slots[rowStart[r]] up to
// slots[rowStart[r + 1]] (each row up to its first 0 entry).
struct PackedBindings {
  uint16_t slots[kBindingRows * kBindingsPerRow];
  uint8_t rowStart[kBindingRows + 1];
  constexpr PackedBindings() : slots(), rowStart() {
    int n = 0;
    for (int r = 0; r < kBindingRows; ++r) {
      rowStart[r] = static_cast<uint8_t>(n);
      for (int i = 0; i < kBindingsPerRow && ButtonBindingTable[r][i] != 0; ++i) slots[n++] = ButtonBindingTable[r][i];
    }
    rowStart[kBindingRows] = static_cast<uint8_t>(n);
  }
};
constexpr PackedBindings kBindings{};

// A row ends at its first 0 entry; the real-time test looks at all eight,
// which is the same while no row has an entry after a 0.
constexpr bool RowsEndAtTheirFirstZero() {
  for (const auto& row : ButtonBindingTable) {
    bool ended = false;
    for (uint16_t s : row) {
      if (ended && s != 0) return false;
      ended = ended || s == 0;
    }
  }
  return true;
}
static_assert(RowsEndAtTheirFirstZero());

uint32_t ReadButtons(const uint8_t* slotArray) {
  uint32_t mask = 0;
  for (int r = 0; r < kBindingRows; ++r) {
    uint8_t any = 0;
    for (int i = kBindings.rowStart[r]; i < kBindings.rowStart[r + 1]; ++i) any |= slotArray[kBindings.slots[i]];
    if (any) mask |= 1u << r;
  }
  return mask;
}

// The three masks of the step in one pass over the bindings.
void ReadStepButtons(uint32_t* held, uint32_t* pressed, uint32_t* released) {
  uint32_t h = 0, p = 0, r = 0;
  for (int row = 0; row < kBindingRows; ++row) {
    uint8_t ch = 0, cp = 0, cr = 0;
    for (int i = kBindings.rowStart[row]; i < kBindings.rowStart[row + 1]; ++i) {
      const uint16_t s = kBindings.slots[i];
      ch |= InputState.current[s];
      cp |= InputState.pressed[s];
      cr |= InputState.released[s];
    }
    const uint32_t bit = 1u << row;
    if (ch) h |= bit;
    if (cp) p |= bit;
    if (cr) r |= bit;
  }
  *held = h;
  *pressed = p;
  *released = r;
}

// What the real-time test asks for each bound slot: a key (by its place in
// the list of the keys the bindings name, asked of the layer in one call),
// a mouse button, or the slot's own state.
enum class AskKind : uint8_t { Key, MouseButton, Slot };
struct AskEntry {
  AskKind kind = AskKind::Slot;
  uint16_t index = 0;
};
struct AskPlan {
  uint8_t keyCodes[kBindingRows * kBindingsPerRow] = {};
  int keyCount = 0;
  AskEntry entries[kBindingRows * kBindingsPerRow] = {};
  constexpr AskPlan() {
    for (int i = 0; i < kBindings.rowStart[kBindingRows]; ++i) {
      const uint16_t s = kBindings.slots[i];
      const int32_t code = SlotKeyTable.keys[s];
      const uint32_t top = static_cast<uint32_t>(code) >> 24;
      if (top == 1 || top == 2 || code == 0) {
        entries[i] = {AskKind::Slot, s};
      } else if (code >= kSlotKeyMouse) {
        entries[i] = {AskKind::MouseButton, static_cast<uint16_t>(code - kSlotKeyMouse)};
      } else {
        int k = 0;
        while (k < keyCount && keyCodes[k] != code) ++k;
        if (k == keyCount) keyCodes[keyCount++] = static_cast<uint8_t>(code);
        entries[i] = {AskKind::Key, static_cast<uint16_t>(k)};
      }
    }
  }
};
constexpr AskPlan kAskPlan{};

bool Live() { return Devices.acquired && PlatformInputFocused(); }

// Edges of a run of slots against the previous step.
void MarkEdges(int first, int last) {
  for (int s = first; s <= last; ++s) {
    const uint8_t cur = InputState.current[s], prev = InputState.previous[s];
    InputState.pressed[s] |= cur & ~prev & kSlotOn;
    InputState.released[s] |= ~cur & prev & kSlotOn;
  }
}

// A wheel slot is on for the step a notch came in, pressed when it was off
// the step before, and never released.
void TurnWheelSlot(int slot, int32_t notches) {
  if (notches <= 0) return;
  InputState.current[slot] = kSlotOn;
  if (!InputState.previous[slot]) InputState.pressed[slot] = kSlotOn;
}

void PollKeyboard() {
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  const int n = PlatformTakeKeyEdges(edges, kPlatformKeyBuffer);
  // Every edge counts, so a key pressed and let go within one step shows in
  // both arrays; the state decides the current one.
  for (int i = 0; i < n; ++i) (edges[i].down ? InputState.pressed : InputState.released)[edges[i].code] = kSlotOn;
  PlatformReadKeyStates(InputState.current);
}

void PollMouse() {
  const PlatformMouse m = PlatformMouseState();
  MouseButtonLatch |= m.buttons | PlatformTakeMousePresses();
  for (int b = 0; b < kSlotMouseButtons; ++b) InputState.current[kSlotMouseFirst + b] = (MouseButtonLatch >> b) & 1 ? kSlotOn : 0;
  MarkEdges(kSlotMouseFirst, kSlotMouseLast);
  const PlatformWheelTurns w = PlatformTakeWheelTurns();
  TurnWheelSlot(kSlotWheelUp, w.up);
  TurnWheelSlot(kSlotWheelDown, w.down);
  TurnWheelSlot(kSlotWheelLeft, w.left);
  TurnWheelSlot(kSlotWheelRight, w.right);
  int64_t x = m.x, y = m.y;
  if (FullScreen && CursorClip.on) {
    const int64_t right = int64_t(CursorClip.x) + CursorClip.width - 1, bottom = int64_t(CursorClip.y) + CursorClip.height - 1;
    x = x < CursorClip.x ? CursorClip.x : x > right ? right : x;
    y = y < CursorClip.y ? CursorClip.y : y > bottom ? bottom : y;
  }
  MousePosition.x = static_cast<int32_t>(x);
  MousePosition.y = static_cast<int32_t>(y);
}

// The direction slots of one axis: below the low threshold, above the high one.
struct AxisSlots {
  int axis;
  int low, high;          // slot offsets
  int thresholdLow;       // index into ControllerThresholds (high follows)
};
constexpr AxisSlots kAxisSlots[kPlatformPadAxes] = {
    {kPadAxisX, kSlotPadXLow, kSlotPadXHigh, 0},
    {kPadAxisY, kSlotPadYLow, kSlotPadYHigh, 2},
    {kPadAxisZ, kSlotPadZLow, kSlotPadZHigh, 4},
    {kPadAxisR, kSlotPadRLow, kSlotPadRHigh, 6},
};

void PollPad(int c) {
  PlatformPadState st;
  if (!PlatformReadPad(c, &st)) return;  // none there, or it stopped answering
  const int base = kSlotPadFirst + c * kSlotPadStride;
  const uint16_t* t = ControllerThresholds[c];
  uint8_t* cur = InputState.current + base;
  for (const AxisSlots& a : kAxisSlots) {
    const uint16_t v = st.axes[a.axis];
    cur[a.low] = v < t[a.thresholdLow] ? kSlotOn : 0;
    cur[a.high] = v > t[a.thresholdLow + 1] ? kSlotOn : 0;
  }
  for (int b = 0; b < kSlotPadButtons; ++b) cur[kSlotPadButtons + b] = (st.buttons >> b) & 1 ? kSlotOn : 0;
  PlatformPadItem items[kPlatformPadBuffer];
  const int n = PlatformTakePadItems(c, items, kPlatformPadBuffer);
  for (int i = 0; i < n; ++i) {
    const PlatformPadItem& it = items[i];
    if (!it.axis) {
      const int s = base + kSlotPadButtons + it.index;
      (it.value ? InputState.pressed : InputState.released)[s] = kSlotOn;
      continue;
    }
    const AxisSlots& a = kAxisSlots[it.index];
    const int low = base + a.low, high = base + a.high;
    if (it.value < t[a.thresholdLow]) {
      if (!InputState.previous[low]) InputState.pressed[low] = kSlotOn;
    } else if (it.value > t[a.thresholdLow + 1]) {
      if (!InputState.previous[high]) InputState.pressed[high] = kSlotOn;
    } else {
      if (InputState.previous[low]) InputState.released[low] = kSlotOn;
      if (InputState.previous[high]) InputState.released[high] = kSlotOn;
    }
  }
}

void ClearPadSlots() {
  const size_t n = kSlotPadLast - kSlotPadFirst + 1;
  memset(InputState.current + kSlotPadFirst, 0, n);
  memset(InputState.pressed + kSlotPadFirst, 0, n);
  memset(InputState.released + kSlotPadFirst, 0, n);
}

void PollPads(bool live) {
  // Plugged-in and unplugged controllers are looked for once a second;
  // after a change they are opened again with clean slots.
  const uint32_t now = FrameClockReading();
  if (!Devices.redetectStarted) {
    Devices.redetectStarted = true;
    Devices.nextRedetect = now;
  }
  if (static_cast<int32_t>(now - Devices.nextRedetect) >= 0) {
    if (PlatformTakePadChange()) {
      PlatformOpenPads();
      ClearPadSlots();
    }
    Devices.nextRedetect += kPadRedetectMs;
  }
  if (!live) return;
  for (int c = 0; c < kPlatformPadCount; ++c) PollPad(c);
}

// Creating the devices: the layer forgets what it buffered (what is held
// stays held), the controllers are opened, the keyboard's repeat restarts.
void CreateDevices() {
  PlatformFlushInput();
  if (InputEnables[2]) PlatformOpenPads();
  if (InputEnables[0]) ResetKeyRepeat();
  Devices.redetectStarted = false;
}

void ReleaseDevices() { PlatformClosePads(); }

// One repeat countdown: the mask it gives this step.
uint32_t StepRepeat(RepeatCounter& r, uint32_t held, int32_t delay, int32_t interval, bool changeTest) {
  uint32_t out = 0;
  if (r.delay > 0) --r.delay;
  if (changeTest && held != r.previousHeld) {
    out = held;
    r.delay = delay;
  } else if (r.delay == 0) {
    // The interval runs on across changes: only ResetKeyRepeat restarts it.
    if (--r.interval <= 0) {
      out = held;
      r.interval = interval;
    }
  }
  r.previousHeld = held;
  return out;
}

bool OffPicture(const CursorPoint& p) { return p.x < 0 || p.x >= ScreenSize.width || p.y < 0 || p.y >= ScreenSize.height; }

void MoveCursorByKeys(uint32_t held, uint32_t repeat) {
  const uint8_t* cur = InputState.current;
  int32_t step = 12;
  if ((held & kButton14) || cur[kKeyRightShift] || cur[kKeyLeftShift] || cur[kKeyQ]) step = 4;
  if ((held & kButton15) || cur[kKeyRightControl] || cur[kKeyLeftControl] || cur[kKeyW]) step = 36;
  int32_t x = CursorPosition.x, y = CursorPosition.y;
  if (repeat & kButtonLeft) x -= x < step ? x : step;
  if (repeat & kButtonUp) y -= y < step ? y : step;
  if (repeat & kButtonRight) x = x + step < DesktopSize.width - 1 ? x + step : DesktopSize.width - 1;
  if (repeat & kButtonDown) y = y + step < DesktopSize.height - 1 ? y + step : DesktopSize.height - 1;
  if (x == CursorPosition.x && y == CursorPosition.y) return;
  CursorPosition = {x, y};
  MoveCursorTo(x, y);
}

}  // namespace

void RotateInputState() {
  memcpy(InputState.previous, InputState.current, kInputSlotCount);
  memset(InputState.current, 0, kInputSlotCount);
  memset(InputState.pressed, 0, kInputSlotCount);
  memset(InputState.released, 0, kInputSlotCount);
  MouseButtonLatch = 0;
}

void PollInputDevices() {
  // No focus (or the devices let go): nothing is read, so everything reads
  // up without being released; the regain brings no stale edge.
  const bool live = Live();
  if (InputEnables[0] && live) PollKeyboard();
  MousePosition.previousX = MousePosition.x;
  MousePosition.previousY = MousePosition.y;
  if (InputEnables[1] && live) PollMouse();
  if (InputEnables[2]) PollPads(live);
  InputState.current[0] = InputState.pressed[0] = InputState.released[0] = 0;
}

int InitInput() {
  PlatformSetPadButtonMap(build_settings::kPadButtonMap, kPadControlCount);
  CreateDevices();
  Devices.acquired = true;
  memset(InputState.current, 0, kInputSlotCount);
  RotateInputState();
  return 1;
}

int ResetInputDevices() {
  ReleaseDevices();
  CreateDevices();
  memset(InputState.current, 0, kInputSlotCount);
  RotateInputState();
  return 1;
}

int ShutdownInput() {
  ReleaseDevices();
  Devices.acquired = false;
  return 1;
}

int AcquireInputDevices(int on) {
  Devices.acquired = on != 0;
  return 1;
}

uint32_t ReadHeldButtons(int) { return ReadButtons(InputState.current); }
uint32_t ReadPressedButtons(int) { return ReadButtons(InputState.pressed); }
uint32_t ReadReleasedButtons(int) { return ReadButtons(InputState.released); }

uint32_t ReadAsyncHeldButtons(int, uint32_t bits, uint32_t systemMask) {
  if (OffPicture(CursorPosition)) return 0;
  // The layer's query clears each key's latch as it answers; a key bound
  // to several buttons gives its latch to the first one asked, as asking
  // the system key by key would.
  uint16_t keys[kBindingRows * kBindingsPerRow], mouse[kPlatformMouseButtons];
  PlatformQueryKeys(kAskPlan.keyCodes, kAskPlan.keyCount, keys);
  PlatformQueryMouseStates(mouse);
  uint32_t result = 0;
  for (int r = 0; r < kBindingRows; ++r) {
    if (!((bits >> r) & 1)) continue;
    bool on = false;
    for (int i = kBindings.rowStart[r]; i < kBindings.rowStart[r + 1]; ++i) {
      const AskEntry& e = kAskPlan.entries[i];
      if (e.kind == AskKind::Slot) {
        on |= InputState.pressed[e.index] || InputState.current[e.index];
        continue;
      }
      uint16_t& state = e.kind == AskKind::Key ? keys[e.index] : mouse[e.index];
      on |= (state & systemMask) != 0;
      state &= static_cast<uint16_t>(~kPlatformQueryPressed);
    }
    if (on) result |= 1u << r;
  }
  return result;
}

void ReadCursorRecord(CursorRecord* record) {
  int32_t ox = 0, oy = 0;
  PlatformClientOrigin(&ox, &oy);
  record->buttons = MouseButtonLatch;
  record->clientX = MousePosition.x;
  record->clientY = MousePosition.y;
  record->screenX = MousePosition.x + ox;
  record->screenY = MousePosition.y + oy;
}

void ClearInputMasks(int current, int raw, int /*noEffectC*/, int /*noEffectD*/) {
  if (current) {
    memset(LogicalButtons, 0, sizeof LogicalButtons);
    memset(MouseButtonMasks, 0, sizeof MouseButtonMasks);
  }
  if (raw) memset(RawButtonMasks, 0, sizeof RawButtonMasks);
}

void ResetKeyRepeat() {
  Devices.repeat = {kRepeatDelay, kRepeatInterval, 0};
  Devices.slowRepeat = {kSlowRepeatDelay, kSlowRepeatInterval, 0};
  Devices.mouseRepeat = {kRepeatDelay, kRepeatInterval, 0};
}

void UpdateInput() {
  RotateInputState();
  PollInputDevices();
  CursorRecord record;
  ReadCursorRecord(&record);

  uint32_t* m = LogicalButtons;
  ReadStepButtons(&m[kButtonsHeld], &m[kButtonsPressed], &m[kButtonsReleased]);
  m[kButtonsHeld] |= m[kButtonsPressed];

  uint32_t mousePressed = 0, mouseReleased = 0, mouseCurrent = 0;
  for (int b = 0; b < kSlotMouseButtons; ++b) {
    const int s = kSlotMouseFirst + b;
    if (InputState.pressed[s]) mousePressed |= 1u << b;
    if (InputState.released[s]) mouseReleased |= 1u << b;
    if (InputState.current[s]) mouseCurrent |= 1u << b;
  }
  MouseButtonMasks[kMousePressed] = mousePressed;
  MouseButtonMasks[kMouseReleased] = mouseReleased;
  MouseButtonMasks[kMouseHeld] = mouseCurrent | mousePressed;

  m[kButtonsRepeat] = StepRepeat(Devices.repeat, m[kButtonsHeld], kRepeatDelay, kRepeatInterval, true);
  m[kButtonsSlowRepeat] = StepRepeat(Devices.slowRepeat, m[kButtonsHeld], kSlowRepeatDelay, kSlowRepeatInterval, true);
  MouseButtonMasks[kMouseRepeat] =
      StepRepeat(Devices.mouseRepeat, MouseButtonMasks[kMouseHeld], kRepeatDelay, kRepeatInterval, false);

  memcpy(RawButtonMasks, LogicalButtons, sizeof RawButtonMasks);
  uint32_t any = m[0] | m[1] | m[2] | m[3] | m[4];
  if (any & kConflictDrops1415) {
    for (int i = 0; i < kButtonMaskCount; ++i) m[i] &= ~(kButton14 | kButton15);
    any = m[0] | m[1] | m[2] | m[3] | m[4];
  }
  if (any & kConflictDropsCancel) {
    for (int i = 0; i < kButtonMaskCount; ++i) m[i] &= ~kButtonCancel;
  }

  // Keys typed for the input method are no game input: not in the masks,
  // and not for the hot keys either.
  const bool typing = TextEntryChanged != 0;
  if (typing) {
    ClearInputMasks(1, 1, 0, 0);
    // With the input method closed no editor step runs to clear the flag
    // (the end of an entry sets it): one step without input is enough.
    if (!IsImeOpen()) TextEntryChanged = 0;
  }
  const uint32_t async = typing ? 0 : ReadAsyncHeldButtons(0, 0xFFFFFFFFu, kPlatformQueryDown | kPlatformQueryPressed);
  RunSkipHotKeys(m[kButtonsHeld], m[kButtonsReleased], async);

  CursorPosition = FullScreen ? CursorPoint{record.screenX, record.screenY} : CursorPoint{record.clientX, record.clientY};
  if (KeyMouseFlag) MoveCursorByKeys(m[kButtonsHeld], m[kButtonsRepeat]);
  // Input made while the mouse is off the picture is ignored.
  if (OffPicture(CursorPosition)) ClearInputMasks(1, 1, 0, 0);
}

void SetCursorClip(const CursorClipRecord* rect, int on) {
  if (rect) {
    CursorClip.x = rect->x;
    CursorClip.y = rect->y;
    CursorClip.width = rect->width;
    CursorClip.height = rect->height;
  }
  CursorClip.on = on;
}

int MoveCursorTo(int32_t x, int32_t y) {
  PlatformWarpMouse(x, y);
  return 1;
}

void ResetInputState() {
  ResetRecord(InputLayer);
  ResetRecord(Shell.input);
}
