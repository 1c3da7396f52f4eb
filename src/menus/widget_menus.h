// The widget menus: 64 menus of 64 items that scripts lay out word by word
// with MenuCtrl, the per-step update that hit-tests, hovers, fires the
// items' input triggers and animates their sprites, the actions the
// triggers run, the scripted cursor glide and the input pulses.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kWidgetMenuCount = 64;
inline constexpr int kWidgetItemCount = 64;
inline constexpr int kWidgetHeaderWords = 285;
inline constexpr int kWidgetItemWords = 499;
inline constexpr int kWidgetMenuWords = kWidgetHeaderWords + kWidgetItemCount * kWidgetItemWords;
static_assert(kWidgetHeaderWords == 285 && kWidgetItemWords == 499 && kWidgetMenuWords == 32221);

// Menu header words.
inline constexpr int kWmId = 0, kWmKind = 1, kWmName = 2, kWmCaption = 10, kWmFlags = 75, kWmValues = 77;
inline constexpr int kWmState = 81, kWmSprite = 92, kWmScriptFiles = 93, kWmScriptLabels = 157;
inline constexpr int kWmScriptPairs = 8;
inline constexpr size_t kWmNameBytes = 32, kWmCaptionBytes = 260, kWmFileBytes = 32, kWmLabelBytes = 64;
static_assert(kWmCaption == kWmName + kWmNameBytes / 4 && kWmFlags == kWmCaption + kWmCaptionBytes / 4);
static_assert(kWmScriptLabels == kWmScriptFiles + kWmScriptPairs * kWmFileBytes / 4);
static_assert(kWmScriptLabels + kWmScriptPairs * kWmLabelBytes / 4 == kWidgetHeaderWords);

// Item words (from the item's first word).
inline constexpr int kWiId = 0, kWiKind = 1, kWiName = 2, kWiCaption = 10, kWiFlags = 74, kWiLink = 75;
inline constexpr int kWiGrid = 76, kWiPositions = 80, kWiState = 84, kWiValues = 85, kWiPrevious = 89;
inline constexpr int kWiSprite = 109, kWiPicture = 110, kWiAnimation = 111, kWiFrame = 367, kWiTimer = 368;
inline constexpr int kWiHitPicture = 369, kWiHitCell = 370, kWiTriggers = 371;
inline constexpr int kWiTriggerCount = 32, kWiAnimRows = 8, kWiAnimFrames = 8;
inline constexpr size_t kWiNameBytes = 32, kWiCaptionBytes = 256;
static_assert(kWiFlags == kWiCaption + kWiCaptionBytes / 4);
static_assert(kWiFrame == kWiAnimation + 4 * kWiAnimRows * kWiAnimFrames);
static_assert(kWiTriggers + 4 * kWiTriggerCount == kWidgetItemWords);

// Word index in the menu of item k's word w.
constexpr int WidgetItemBase(int item) { return kWidgetHeaderWords + item * kWidgetItemWords; }

// Menu flags (header word 75).
inline constexpr uint32_t kWmDefined = 0x1, kWmInputOn = 0x2, kWmInputOff = 0x20;
inline constexpr uint32_t kWmLockMask = 0xF00;
inline constexpr int kWmLockShift = 8, kWmLockMax = 15;
inline constexpr int kWmScriptIndexShift = 16;
inline constexpr uint32_t kWmShowRequest = 0x200000, kWmHideRequest = 0x400000, kWmScriptRequest = 0x800000;
inline constexpr uint32_t kWmVisible = 0x1000000, kWmVisibilityOff = 0x10000000;
// Menu state (header word 81).
inline constexpr uint32_t kWmHidden = 0x400000;
inline constexpr uint32_t kWmStepBits = 0x100 | 0x200 | 0x10000000;
inline constexpr uint32_t kWmScriptStateBits = 0xF0000;

// Item flags (word 74).
inline constexpr uint32_t kWiDefined = 0x1, kWiInputOn = 0x2, kWiInputOff = 0x20;
inline constexpr uint32_t kWiHitBlue = 0x100, kWiHitGreen = 0x200, kWiHitRed = 0x400, kWiHitPosition = 0x800;
inline constexpr uint32_t kWiHitEverywhere = 0x1000, kWiHitExclusive = 0x2000;
inline constexpr uint32_t kWiDecideSound = 0x10000, kWiCancelSound = 0x20000, kWiMoveSound = 0x40000;
inline constexpr uint32_t kWiVisible = 0x1000000, kWiLook2 = 0x2000000, kWiLook3 = 0x4000000;
inline constexpr uint32_t kWiLinkedState = 0x8000000, kWiVisibilityOff = 0x10000000;
inline constexpr uint32_t kWiLinkedHover = 0x40000000, kWiFollowFrame = 0x80000000u;
inline constexpr int32_t kWiEverywhereColour = 0x7F000000;
// Item state (word 84).
inline constexpr uint32_t kWiDecided = 0x1, kWiCancelled = 0x2, kWiValueStepped = 0x4, kWiPositionStepped = 0x8;
inline constexpr uint32_t kWiHidden = 0x400000, kWiHovered = 0x10000000;
inline constexpr int kWiLookShift = 24;
inline constexpr uint32_t kWiLookMask = 0x3000000;
inline constexpr uint32_t kWiStepBits = kWiDecided | kWiCancelled | kWiPositionStepped | 0x100 | 0x200 | kWiLookMask | kWiHovered;

// Trigger word bits.
inline constexpr uint32_t kTrigHovered = 0x10000, kTrigMenuBit = 0x100000, kTrigMenuAny = 0x200000;
inline constexpr uint32_t kTrigItemBit = 0x400000, kTrigItemAny = 0x800000;
inline constexpr int kTrigMaskShift = 24;  // pressed, held, repeat, slow repeat, released

// Animation cells with a meaning of their own.
inline constexpr int32_t kCellShow = -103, kCellPicture = -102, kCellSpriteCell = -101;

// Comparison codes of subs 18, 24 and 4114.
inline constexpr int32_t kCompareEqual = 240, kCompareLessEqual = 245;
inline constexpr int32_t kCompareAnyBit = 1, kCompareOtherBit = 2;

// The sub-commands with a name the engine reads.
enum : int32_t {
  kMenuDefine = 0, kMenuName = 1, kMenuCaption = 2, kMenuScript = 3,
  kMenuWordOp = 16, kMenuWordWrite = 17, kMenuWordTest = 18, kMenuActiveTest = 19, kMenuLock = 24,
  kItemDefine = 4096, kItemName = 4097, kItemCaption = 4098,
  kItemWordOp = 4112, kItemWordWrite = 4113, kItemWordTest = 4114, kItemActiveTest = 4115,
  kItemRestart = 4128, kItemAction = 4352,
  kCursorSwitches = 8192, kGlideStart = 8208, kGlideRead = 8209, kGlideWait = 8210, kMouseReread = 8211,
  kPulseDefine = 8224, kPulseRead = 8225, kPulseWait = 8226, kReleaseWait = 8255,
  kMenuClearAll = 0xFFFF,
};

// Action codes.
inline constexpr int32_t kActionDecide = 1, kActionCancel = 2, kActionNothing = 15;
inline constexpr int32_t kActionRegisterDown = 0xF1, kActionRegisterUp = 0xF2, kActionRegisterSet = 0xF3;
inline constexpr int32_t kActionFocus = 0xFF;

// Glide kinds (bits 0-15 of the kind word; finished flags above).
inline constexpr int32_t kGlideLinear = 1, kGlideSine = 2, kGlideCosine = 4, kGlideSpeed = 16;

struct WidgetMenuTableRecord {
  int32_t words[kWidgetMenuCount][kWidgetMenuWords];
};

inline constexpr int kMenuParamInts = 16;
inline constexpr size_t kMenuParamStringBytes = 1024;
// MenuCtrl's operands, kept between calls: an operand left out keeps the
// value of the call before.
struct MenuParamsRecord {
  int32_t integers[kMenuParamInts];
  char strings[2][kMenuParamStringBytes];
};

struct CursorGlideRecord {
  int32_t takeOver;  // the synthetic-input switch is ScriptedInputFlag
  int32_t x, y;      // where the cursor is held
  int32_t kind;
  int32_t startX, startY;
  int32_t targetX, targetY;
  int32_t counter;
  int32_t duration;  // pixels per step for kind 16
};

inline constexpr int kInputPulseCount = 16;
inline constexpr int kInputPulseWords = 9;
struct InputPulseRecord {
  int32_t counter, step, stepCount;
  int32_t length[6];
};
static_assert(sizeof(InputPulseRecord) == kInputPulseWords * 4);
struct InputPulseTableRecord {
  InputPulseRecord pulses[kInputPulseCount];
  int32_t output[kInputPulseCount];
  uint32_t active;  // bits 0-15 active, 16-31 finished
};

// Fields of the menus' state record (menus/menus_state.h).
extern WidgetMenuTableRecord& WidgetMenu;
extern MenuParamsRecord& MenuParams;
extern CursorGlideRecord& CursorGlide;
extern InputPulseTableRecord& InputPulses;

// Checked word of menu m (0-63), word w (0-32220): null outside (logged).
int32_t* WidgetMenuWord(int64_t menu, int64_t word);

// Runs one sub-command on menu `menu` with MenuParams' integers and strings.
// `scriptFile` is the file of the running script (sub 3).
int32_t ExecMenuCtrl(int32_t menu, int32_t sub, const int32_t* integers, const char (*strings)[kMenuParamStringBytes],
                     const char* scriptFile);
// Whether a sub-command's result 0 makes MenuCtrl wait for the next step.
bool MenuCtrlWaits(int32_t sub, int32_t result);

// Runs action `action` on the item. args are the words the action reads
// (`available` of them; words past read 0); *used grows by the number read.
// 1 when the action is known (also when a bound stopped it), else 0.
int32_t PerformWidgetAction(int32_t menu, int32_t item, int32_t action, const int32_t* args, int32_t available,
                            int32_t* used);

void StepCursorGlide();
void StepInputPulses();

// Where the widget menus' sounds go: PlayLoadedSound at volume 100 on both
// sides unless a test puts its own recorder here. Returns the one before.
using WidgetSoundPlayer = void (*)(const char* name, int32_t channel);
WidgetSoundPlayer SetWidgetSoundPlayer(WidgetSoundPlayer player);

// The per-step driver: after the scripts, once per logic step.
void UpdateWidgetMenus();
