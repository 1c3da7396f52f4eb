// The message-window record. It is stored byte for byte in page states and
// save files (32 records, 19072 bytes), so its layout is fixed: 596 bytes of
// little-endian int32 fields but for the auto-ruby mark.
#pragma once
#include <cstddef>
#include <cstdint>

struct FontSpec {
  int32_t fontNumber;  // 0 to 63; negative counts from the default base
  int32_t width;
  int32_t height;
  int32_t advance;     // of a full-width character; half-width: (advance + 1) / 2
  int32_t lineHeight;
};
static_assert(sizeof(FontSpec) == 20);

struct TextStyle {
  int32_t colour;            // colour numbers of the text palette, never colours
  int32_t backgroundColour;  // -1 = none
  int32_t shadowColour;
  int32_t colour4;           // stored and copied, never drawn with
  int32_t colour5;
  int32_t firstShadow;       // range of the shadow offsets drawn
  int32_t lastShadow;
};
static_assert(sizeof(TextStyle) == 28);
inline constexpr int32_t kNoBackground = -1;

// How a window looks without (variant 0) and with (variant 1) a face picture:
// each field a pair by variant.
struct FaceLayout {
  int32_t textOriginX[2];
  int32_t textOriginY[2];
  int32_t cellWidth[2];
  int32_t cellHeight[2];
  int32_t cellsPerRow[2];
  int32_t chrAnchorX[2];
  int32_t chrAnchorY[2];
  int32_t textColour[2];
  int32_t fontNumber[2];
  int32_t width[2];
  int32_t height[2];
  int32_t advance[2];
  int32_t lineHeight[2];
  int32_t rubyColour[2];
  int32_t rubyFontNumber[2];
  int32_t rubyWidth[2];
  int32_t rubyHeight[2];
  int32_t rubyAdvance[2];
  int32_t rubyLineHeight[2];
  int32_t plateFlags[2];
  int32_t faceX[2];  // also the name plate's position
  int32_t faceY[2];
  int32_t faceWidth[2];
  int32_t faceHeight[2];
  int32_t plateColour[2];
  int32_t plateFont[2];
  int32_t plateWidth[2];
  int32_t plateHeight[2];
  int32_t plateAdvance[2];
  int32_t plateLineHeight[2];
  int32_t plateShadow[2];  // packed: shadow colour, first index, last index (signed bytes)
  int32_t faceSurface[2];
  int32_t faceChr[2];
  int32_t cachedFaceFile[2];
  int32_t lastFaceCell[2];
};
static_assert(sizeof(FaceLayout) == 35 * 8);

inline constexpr int kRubyMarkSize = 8;
inline constexpr int32_t kWindowFlagShadow = 0x1;           // draw the shadow or outline pass
inline constexpr int32_t kWindowFlagShownWhenHidden = static_cast<int32_t>(0x80000000u);

struct MessageWindow {
  int32_t windowId;  // 0 = free entry
  FontSpec defaultFont;
  FontSpec defaultRubyFont;
  int32_t tsetA;
  int32_t tsetB;
  int32_t choiceHeight;
  TextStyle defaultStyle;
  TextStyle defaultRubyStyle;
  int32_t reserved070;
  int32_t textSpeed;
  int32_t windowFlags;
  FontSpec font;
  TextStyle style;
  int32_t reserved0AC[2];
  FontSpec rubyFont;
  TextStyle rubyStyle;
  int32_t reserved0E4[2];
  int32_t originX;
  int32_t originY;
  int32_t indentColumn;
  int32_t indentX;
  int32_t column;
  int32_t line;
  int32_t penX;  // scaled units, from the window Chr's source position
  int32_t penY;
  int32_t plateKind;
  char rubyMark[kRubyMarkSize];
  FaceLayout faceLayout;
  int32_t instantText;
  int32_t advanceSeen;
  int32_t waiting;
  int32_t cursorX;
  int32_t cursorY;
  int32_t cursorKind;
  int32_t waitPosFlags;
  int32_t waitPosX;
  int32_t waitPosY;
};

inline constexpr size_t kMessageWindowSize = 596;
static_assert(sizeof(MessageWindow) == kMessageWindowSize, "a message window is 596 bytes");
#define WINDOW_AT(field, offset) static_assert(offsetof(MessageWindow, field) == (offset), #field)
WINDOW_AT(windowId, 0x000);
WINDOW_AT(defaultFont, 0x004);
WINDOW_AT(defaultRubyFont, 0x018);
WINDOW_AT(tsetA, 0x02C);
WINDOW_AT(tsetB, 0x030);
WINDOW_AT(choiceHeight, 0x034);
WINDOW_AT(defaultStyle, 0x038);
WINDOW_AT(defaultRubyStyle, 0x054);
WINDOW_AT(reserved070, 0x070);
WINDOW_AT(textSpeed, 0x074);
WINDOW_AT(windowFlags, 0x078);
WINDOW_AT(font, 0x07C);
WINDOW_AT(style, 0x090);
WINDOW_AT(reserved0AC, 0x0AC);
WINDOW_AT(rubyFont, 0x0B4);
WINDOW_AT(rubyStyle, 0x0C8);
WINDOW_AT(reserved0E4, 0x0E4);
WINDOW_AT(originX, 0x0EC);
WINDOW_AT(originY, 0x0F0);
WINDOW_AT(indentColumn, 0x0F4);
WINDOW_AT(indentX, 0x0F8);
WINDOW_AT(column, 0x0FC);
WINDOW_AT(line, 0x100);
WINDOW_AT(penX, 0x104);
WINDOW_AT(penY, 0x108);
WINDOW_AT(plateKind, 0x10C);
WINDOW_AT(rubyMark, 0x110);
WINDOW_AT(faceLayout, 0x118);
WINDOW_AT(faceLayout.textColour, 0x150);
WINDOW_AT(faceLayout.plateFlags, 0x1B0);
WINDOW_AT(faceLayout.faceWidth, 0x1C8);
WINDOW_AT(faceLayout.plateShadow, 0x208);
WINDOW_AT(faceLayout.lastFaceCell, 0x228);
WINDOW_AT(instantText, 0x230);
WINDOW_AT(advanceSeen, 0x234);
WINDOW_AT(waiting, 0x238);
WINDOW_AT(cursorX, 0x23C);
WINDOW_AT(cursorY, 0x240);
WINDOW_AT(cursorKind, 0x244);
WINDOW_AT(waitPosFlags, 0x248);
WINDOW_AT(waitPosX, 0x24C);
WINDOW_AT(waitPosY, 0x250);
#undef WINDOW_AT

// The window that message commands and text drawing work on, and its id
// (null and 0 outside a message block).
struct CurrentMessageWindowRecord {
  MessageWindow* window;
  int32_t windowId;
};
extern CurrentMessageWindowRecord CurrentMessageWindow;
