// The message layer's state: the 32 message windows, the text speeds, the
// page kind and its flags, the face selection, the name-plate styles, the
// hiding words and the backlog's controls. One record, one reset; the page state keeps three blocks
// of it (the windows, the hide block, the name-plate styles) in their stored
// layouts.
#pragma once
#include <cstddef>
#include <cstdint>

#include "text/message_window.h"
#include "text/text_view.h"

inline constexpr int kTextSpeedCount = 2;  // {pages not read before, pages read before}
inline constexpr int kPageKindCount = 16;
inline constexpr int kHideListSize = 32;
inline constexpr int kNamePlateStyleCount = 2;  // 0 during a page replay, 1 otherwise

// HideList modes: on a show, the Chr gets back its saved state, stays
// hidden, or is shown.
inline constexpr int32_t kHideModeRestore = -1;
inline constexpr int32_t kHideModeStayHidden = 0;
inline constexpr int32_t kHideModeShow = 1;
// HideRequest: hide and push each Chr's shown state, or hide without pushing.
// ShowRequest: show and pop the pushed states, or show without popping.
inline constexpr int32_t kHideRequestPush = 1;
inline constexpr int32_t kHideRequestNoPush = 2;
inline constexpr int32_t kShowRequestPop = 1;
inline constexpr int32_t kShowRequestNoPop = 2;

// CursorHideWord: byte 0 hides the mouse cursor, byte 1 the page-wait icon;
// byte 2 keeps the page waits waiting and blocks the skip hot keys.
inline constexpr int32_t kCursorHideMouse = 0xFF;
inline constexpr int32_t kCursorHideWaitIcon = 0xFF00;
inline constexpr int32_t kCursorHideHoldWaits = 0xFF0000;

struct HideEntry {
  int32_t chrId;
  int32_t mode;
};

// Where a name plate goes and how the text moves after it.
struct NamePlateStyleRecord {
  int32_t x, y;  // offset of the plate from the pen
  int32_t selector;
  int32_t colour;  // negative: the speaker's
  int32_t dx, dy;  // shift of the text after the plate
};
static_assert(sizeof(NamePlateStyleRecord) == 24);
inline constexpr NamePlateStyleRecord kNamePlateStyleStart = {0, 0, 0, 11, 28, 40};

// The backlog's controls (HistoryCtrl): 16 records of 16 words by fixed role.
inline constexpr int kHistoryControlCount = 16;
inline constexpr int kHistoryControlStateWords = 6;
enum : int {
  kHistoryThumb = 0,
  kHistoryRangeBar = 1,
  kHistoryClose = 2,
  kHistoryVoice = 3,
  kHistoryUp = 4,
  kHistoryDown = 5,
};
struct HistoryControlRecord {
  int32_t flags;
  int32_t chr;          // negative: none
  int32_t surface;      // its picture; negative: keep the Chr's
  int32_t baseCell;     // the control shows cell baseCell + state
  int32_t testSurface;  // the test picture; the track's surface for the thumb and the range bar
  int32_t testCell;     // the test cell; the track cell for the thumb and the range bar
  int32_t spare[10];
};
static_assert(sizeof(HistoryControlRecord) == 64);
// HistoryControlRecord flags.
inline constexpr int32_t kHistoryInUse = 0x1;
inline constexpr int32_t kHistoryShowHide = 0x10;     // shown and hidden by sub-operations 16 and 32
inline constexpr int32_t kHistoryLayoutPicture = 0x20;  // the layout gives the Chr its picture and base cell
inline constexpr int32_t kHistoryTested = 0x100;        // hit-tested
inline constexpr int32_t kHistoryTestPicture = 0x200;   // tested with the test picture and cell shown
inline constexpr int32_t kHistoryHitPixel = 0x400;      // hit by the pixel under the mouse
inline constexpr int32_t kHistoryHitSource = 0x800;     // hit by a rectangle at the source position
inline constexpr int32_t kHistoryMarksOver = 0x1000;    // a hit marks the mouse as over a control
// Button states.
enum : int32_t {
  kHistoryButtonOff = 0,
  kHistoryButtonNormal = 1,
  kHistoryButtonHover = 2,
  kHistoryButtonOn = 3,
  kHistoryButtonOnHover = 4,
};
// The registers the backlog shares with the script.
inline constexpr int kHistoryCountRegister = 180;     // positions N
inline constexpr int kHistoryPositionRegister = 181;  // 0 to N - 1
inline constexpr int kHistoryFirstRegister = 182;     // the range bar's first position
inline constexpr int kHistoryLastRegister = 183;      // and its last
inline constexpr int kHistoryVoiceTrackRegister = 196;  // the shown page's voice track; negative none
inline constexpr int kHistoryVoiceChrRegister = 197;    // and its character
// Status word bits.
inline constexpr uint32_t kHistoryLaidOut = 0x1;
inline constexpr uint32_t kHistoryShown = 0x2;
inline constexpr uint32_t kHistoryCloseRequested = 0x10000;
inline constexpr uint32_t kHistoryVoiceRequested = 0x20000;
inline constexpr uint32_t kHistoryPositionChanged = 0x40000000;
inline constexpr uint32_t kHistoryLayoutChanged = 0x80000000u;

struct MessageLayerState {
  MessageWindow MessageWindowTable[kMessageWindowCount] = {};
  // Milliseconds per character; filled by the settings exchange.
  int32_t TextSpeedTable[kTextSpeedCount] = {0, 0};
  int32_t PageKind = 0;
  int32_t PageKindFlags[kPageKindCount] = {};
  // {face, cell}; with face 0 the second value is the speaker.
  int32_t FaceSelection[2] = {};
  NamePlateStyleRecord NamePlateStyle[kNamePlateStyleCount] = {kNamePlateStyleStart, kNamePlateStyleStart};

  HideEntry HideList[kHideListSize] = {};
  int32_t HideCount = 0;
  int32_t HideRequest = 0;
  int32_t ShowRequest = 0;
  int32_t MessageHideState = 0;  // 0 shown; else the request that hid the Chrs
  int32_t CursorHideWord = 0;
  int32_t SmoothTextOffSaved = 0;  // SmoothTextOff kept while hidden, and by MsgSmooth 128

  // The backlog: its controls, their run-time state (buttons: state, drawn
  // state; the thumb: position, drawn position, count, drawn count; the
  // range bar: first, drawn first, last, drawn last, count, drawn count),
  // and the third value of the text offset, kept but not used.
  HistoryControlRecord HistoryControlTable[kHistoryControlCount] = {};
  int32_t HistoryControlState[kHistoryControlCount][kHistoryControlStateWords] = {};
  int32_t HistoryTextOffsetZ = 0;
};
extern MessageLayerState MessageLayer;

inline MessageWindow (&MessageWindowTable)[kMessageWindowCount] = MessageLayer.MessageWindowTable;
inline int32_t (&TextSpeedTable)[kTextSpeedCount] = MessageLayer.TextSpeedTable;
inline int32_t& PageKind = MessageLayer.PageKind;
inline int32_t (&PageKindFlags)[kPageKindCount] = MessageLayer.PageKindFlags;
inline int32_t (&FaceSelection)[2] = MessageLayer.FaceSelection;
inline NamePlateStyleRecord (&NamePlateStyle)[kNamePlateStyleCount] = MessageLayer.NamePlateStyle;
inline HideEntry (&HideList)[kHideListSize] = MessageLayer.HideList;
inline int32_t& HideCount = MessageLayer.HideCount;
inline int32_t& HideRequest = MessageLayer.HideRequest;
inline int32_t& ShowRequest = MessageLayer.ShowRequest;
inline int32_t& SmoothTextOffSaved = MessageLayer.SmoothTextOffSaved;

// The three blocks of the page state, little-endian, field by field in
// their stored layouts. Check tells whether a block can be taken (sizes, a
// terminated auto-ruby mark and a cursor kind 0 to 15 in every window, a
// hide count 0 to 32) without changing anything, so that the page layer can
// refuse a whole state before it applies any part; Read checks and then
// takes the block (1), or leaves everything as it was (0).
inline constexpr size_t kMessageWindowStateSize = kMessageWindowCount * kMessageWindowSize;  // 19072
inline constexpr size_t kHideStateSize = kHideListSize * 8 + 5 * 4;                           // 276
inline constexpr size_t kNamePlateStateSize = kNamePlateStyleCount * sizeof(NamePlateStyleRecord);  // 48
static_assert(kMessageWindowStateSize == 19072 && kHideStateSize == 276 && kNamePlateStateSize == 48);
void WriteMessageWindowState(uint8_t* out);
int CheckMessageWindowState(const uint8_t* in, size_t size);
int ReadMessageWindowState(const uint8_t* in, size_t size);
void WriteHideState(uint8_t* out);
int CheckHideState(const uint8_t* in, size_t size);
int ReadHideState(const uint8_t* in, size_t size);
void WriteNamePlateState(uint8_t* out);
int CheckNamePlateState(const uint8_t* in, size_t size);
int ReadNamePlateState(const uint8_t* in, size_t size);
