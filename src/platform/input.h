// Keyboard and mouse as the input layer reads them: key edges and states by
// set-1 scan codes (the main block's codes, extended keys + 0x80), the mouse
// in picture coordinates, buttons and the wheel.
// Filled by PlatformPumpEvents; tests inject into the same buffers.
#pragma once
#include <cstdint>

inline constexpr int kPlatformKeyCount = 256;

struct PlatformKeyEdge {
  uint8_t code;
  bool down;
};

// Edges since the last take, oldest first; OS key repeats are dropped. At
// most `max` are returned; the buffer keeps the newest kPlatformKeyBuffer.
inline constexpr int kPlatformKeyBuffer = 256;
int PlatformTakeKeyEdges(PlatformKeyEdge* out, int max);
bool PlatformKeyIsDown(uint8_t code);

// The real-time key query: whether the key is down now, and whether it was
// pressed since the last query of that key (the latch clears on read).
bool PlatformQueryKeyLatch(uint8_t code, bool* pressedSinceLast);

// Mouse position in picture coordinates (may lie outside 0..799 x 0..599 in a
// window), button bits (0 left, 1 right, 2 middle, 3 and 4 extra), and the
// buttons pressed since the last take (short clicks are kept).
struct PlatformMouse {
  int32_t x, y;
  uint32_t buttons;
  bool inside;
};
PlatformMouse PlatformMouseState();
uint32_t PlatformTakeMousePresses();
// Wheel notches since the last take (positive = away from the user).
int32_t PlatformTakeWheel();
void PlatformWarpMouse(int32_t x, int32_t y);

// Forgets every buffered edge, press and wheel turn (focus changes, switches).
void PlatformResetInput();

// Test seam: the same paths the event pump takes.
void PlatformInjectKey(uint8_t code, bool down);
void PlatformInjectMouseMove(int32_t x, int32_t y);
void PlatformInjectMouseButton(int button, bool down);
void PlatformInjectWheel(int32_t notches);
