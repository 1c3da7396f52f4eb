#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

#include "platform/input.h"
#include "platform/present.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/input.h"
#include "shell/input_tables.h"
#include "shell/main_loop.h"
#include "shell_fixture.h"

namespace {

TEST(PlatformPresent, RecordsEachPresentAndCanFailOne) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("present", 800, 600));
  ASSERT_TRUE(PlatformPresentInit(800, 600));
  const uint32_t before = 0xFF102030u, after = 0xFF405060u;
  std::vector<uint32_t> screen(800 * 600, before);
  PlatformRecordPresents(true);
  PlatformPresentFrame f{};
  f.pixels = screen.data();
  f.pitchBytes = 800 * 4;
  f.width = 800;
  f.height = 600;
  f.changed = {0, 0, 800, 600};
  f.vsync = true;
  EXPECT_TRUE(PlatformPresentScreen(f));
  // A changed area reaching past the image is cut to it, never read outside
  // it; only what lies inside it changes on the screen.
  std::fill(screen.begin(), screen.end(), after);
  f.changed = {790, 590, 900, 700};
  f.hasUnion = true;
  f.unionRect = {790, 590, 900, 700};
  f.count = 2;
  f.offsetX = 4;
  f.offsetY = -6;
  f.vsync = false;
  EXPECT_TRUE(PlatformPresentScreen(f));
  PlatformFailNextPresent();
  EXPECT_FALSE(PlatformPresentScreen(f));
  f.changed = {0, 0, 0, 0};  // nothing changed: nothing uploaded
  EXPECT_TRUE(PlatformPresentScreen(f));
  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_FALSE(shown[0].hasUnion);
  EXPECT_TRUE(shown[0].vsync);
  EXPECT_EQ(shown[0].screen, std::vector<uint32_t>(800 * 600, before));
  EXPECT_TRUE(shown[1].hasUnion);
  EXPECT_EQ(shown[1].count, 2);
  EXPECT_EQ(shown[1].offsetX, 4);
  EXPECT_EQ(shown[1].offsetY, -6);
  EXPECT_FALSE(shown[1].vsync);
  std::vector<uint32_t> want(800 * 600, before);
  for (int y = 590; y < 600; ++y)
    for (int x = 790; x < 800; ++x) want[y * 800 + x] = after;
  ASSERT_EQ(shown[1].screen.size(), want.size());
  size_t wrong = 0;
  for (size_t i = 0; i < want.size(); ++i) wrong += shown[1].screen[i] != want[i];
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(shown[1].screen[589 * 800 + 799], before);  // just above the change
  EXPECT_EQ(shown[3].screen, want);
  PlatformRecordPresents(false);
  PlatformVideoQuit();
}

// The picture fits the client area it really has, aspect kept, centred
// between bands.
TEST(PlatformPresent, PlacementFitsTheClientArea) {
  struct Case {
    int32_t clientWidth, clientHeight;
    PlatformPlacement want;
  };
  const Case cases[] = {
      {800, 600, {0, 0, 800, 600}},      // the window: as it is
      {1024, 768, {0, 0, 1024, 768}},    // the same aspect: no bands
      {1920, 1080, {240, 0, 1440, 1080}},  // wider: bands left and right
      {1280, 1024, {0, 32, 1280, 960}},  // taller: bands above and below
      {400, 300, {0, 0, 400, 300}},      // smaller than the picture
      {0, 0, {0, 0, 800, 600}},          // no size known yet
  };
  for (const Case& c : cases) {
    const PlatformPlacement p = PlatformPlacePicture(c.clientWidth, c.clientHeight, 800, 600);
    EXPECT_EQ(p.x, c.want.x) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(p.y, c.want.y) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(p.width, c.want.width) << c.clientWidth << "x" << c.clientHeight;
    EXPECT_EQ(p.height, c.want.height) << c.clientWidth << "x" << c.clientHeight;
  }
}

// The picture reaches the window's own surface: copied in a window of its
// size, scaled to the nearest pixel in full screen; a changed rectangle
// goes to the system alone, and nothing when nothing changed. No present
// waits for a vertical blank headless.
TEST(PlatformPresent, TheWindowSurfaceShowsThePicture) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("surface", 800, 600));
  PlatformShowWindow(true);
  ASSERT_TRUE(PlatformPresentInit(800, 600));
  // Four quadrants of their own colour, and one pixel at the far corner.
  std::vector<uint32_t> picture(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) picture[y * 800 + x] = 0xFF000000u | (x < 400 ? 0x00FF0000u : 0x0000FF00u) | (y < 300 ? 0 : 0xFFu);
  picture[800 * 600 - 1] = 0x12345678u;  // the fourth byte never shows
  PlatformPresentFrame f{};
  f.pixels = picture.data();
  f.pitchBytes = 800 * 4;
  f.width = 800;
  f.height = 600;
  f.changed = {0, 0, 800, 600};
  f.vsync = true;
  const uint64_t pacedBefore = PlatformPacedPresentCount();
  PlatformRecordPresents(true);
  auto surfacePixel = [](int x, int y) {
    SDL_Surface* s = SDL_GetWindowSurface(reinterpret_cast<SDL_Window*>(PlatformMainWindow()));
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * 4;
    uint8_t r, g, b;
    SDL_GetRGB(*reinterpret_cast<const uint32_t*>(p), s->format, &r, &g, &b);
    return (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
  };
  ASSERT_TRUE(PlatformPresentScreen(f));
  EXPECT_EQ(surfacePixel(0, 0), 0xFF0000u);
  EXPECT_EQ(surfacePixel(799, 0), 0x00FF00u);
  EXPECT_EQ(surfacePixel(0, 599), 0xFF00FFu);
  EXPECT_EQ(surfacePixel(799, 599), 0x345678u);

  // A changed rectangle, and then nothing changed.
  picture[10 * 800 + 10] = 0xFF0000FFu;
  f.changed = {10, 10, 42, 42};
  ASSERT_TRUE(PlatformPresentScreen(f));
  EXPECT_EQ(surfacePixel(10, 10), 0x0000FFu);
  f.changed = {0, 0, 0, 0};
  ASSERT_TRUE(PlatformPresentScreen(f));

  // A movie window shows over the picture by its own rectangle, and going
  // leaves the picture there again.
  const std::vector<uint32_t> movie(4 * 2, 0xFF445566u);
  PlatformSetMovieWindow(0, movie.data(), 4, 2, 300, 400);
  ASSERT_TRUE(PlatformPresentScreen(f));
  EXPECT_EQ(surfacePixel(303, 401), 0x445566u);
  PlatformRemoveMovieWindow(0);
  ASSERT_TRUE(PlatformPresentScreen(f));
  EXPECT_EQ(surfacePixel(303, 401), 0x0000FFu | 0xFF0000u);

  // Full screen on the dummy display, which is larger: scaled, same aspect.
  ASSERT_TRUE(PlatformSetFullScreen(true));
  ASSERT_TRUE(PlatformIsFullScreen());
  int32_t cw = 0, ch = 0;
  PlatformGetClientSize(&cw, &ch);
  ASSERT_GT(cw, 800);
  const PlatformPlacement p = PlatformPlacePicture(cw, ch, 800, 600);
  f.changed = {10, 10, 42, 42};
  ASSERT_TRUE(PlatformPresentScreen(f));  // a new size shows everything again
  EXPECT_EQ(surfacePixel(p.x, p.y + p.height - 1), 0xFF00FFu);
  EXPECT_EQ(surfacePixel(p.x + p.width - 1, p.y + p.height - 1), 0x345678u);
  EXPECT_EQ(surfacePixel(p.x + p.width / 2 - 1, p.y), 0xFF0000u);
  EXPECT_EQ(surfacePixel(p.x + p.width / 2, p.y), 0x00FF00u);
  int wx = 0, wy = 0;
  ASSERT_TRUE(PlatformPictureToWindow(10, 10, &wx, &wy));
  EXPECT_EQ(surfacePixel(wx, wy), 0x0000FFu);
  float px = 0, py = 0;
  ASSERT_TRUE(PlatformWindowToPicture(wx, wy, &px, &py));
  EXPECT_EQ(static_cast<int>(px), 10);
  EXPECT_EQ(static_cast<int>(py), 10);
  f.changed = {10, 10, 42, 42};
  ASSERT_TRUE(PlatformPresentScreen(f));

  std::vector<RecordedPresent> shown = PlatformTakePresents();
  ASSERT_EQ(shown.size(), 7u);
  const PlatformRect none{0, 0, 0, 0};
  auto same = [](const PlatformRect& a, const PlatformRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  EXPECT_TRUE(same(shown[0].sent, PlatformRect{0, 0, 800, 600}));
  EXPECT_TRUE(same(shown[1].sent, PlatformRect{10, 10, 42, 42}));
  EXPECT_TRUE(same(shown[2].sent, none));
  EXPECT_TRUE(same(shown[3].sent, PlatformRect{300, 400, 304, 402}));
  EXPECT_TRUE(same(shown[4].sent, PlatformRect{300, 400, 304, 402}));
  shown.erase(shown.begin() + 3, shown.begin() + 5);
  EXPECT_TRUE(same(shown[3].sent, PlatformRect{0, 0, cw, ch}));
  // The rectangle scaled: the window pixels whose nearest picture pixel lies in it.
  int32_t l, t, r, b;
  PlatformPictureToWindow(10, 10, &l, &t);
  PlatformPictureToWindow(41, 41, &r, &b);
  EXPECT_LE(shown[4].sent.left, l);
  EXPECT_GT(shown[4].sent.right, r);
  EXPECT_LE(shown[4].sent.right - shown[4].sent.left, (32 * p.width + 799) / 800 + 1);
  EXPECT_EQ(shown[4].clientWidth, cw);
  EXPECT_EQ(shown[4].placement.width, p.width);
  for (const RecordedPresent& rec : shown) EXPECT_FALSE(rec.paced);
  EXPECT_EQ(PlatformPacedPresentCount(), pacedBefore);
  PlatformRecordPresents(false);
  PlatformVideoQuit();
}

TEST(PlatformInput, EdgesLatchAndOverflow) {
  PlatformResetInput();
  // A tap inside one poll keeps both edges; a repeated press is no edge.
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  ASSERT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 2);
  EXPECT_TRUE(edges[0].down);
  EXPECT_FALSE(edges[1].down);
  EXPECT_FALSE(PlatformKeyIsDown(0x1C));

  // The real-time latch reports the tap once.
  bool pressed = false;
  EXPECT_FALSE(PlatformQueryKeyLatch(0x1C, &pressed));
  EXPECT_TRUE(pressed);
  PlatformQueryKeyLatch(0x1C, &pressed);
  EXPECT_FALSE(pressed);

  // A flood keeps the newest edges.
  for (int i = 0; i < kPlatformKeyBuffer + 10; ++i) PlatformInjectKey(0x39, i % 2 == 0);
  int n = PlatformTakeKeyEdges(edges, kPlatformKeyBuffer);
  ASSERT_EQ(n, kPlatformKeyBuffer);
  EXPECT_FALSE(edges[n - 1].down);
  EXPECT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 0);
  PlatformResetInput();
}

// What the system's own events become: window events for the window
// procedure, key edges for the input layer.
TEST(PlatformEvents, SystemEventsBecomeWindowEvents) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("events", 800, 600));
  PlatformPumpEvents();
  PlatformClearWindowEvents();
  PlatformResetInput();
  auto key = [](SDL_Scancode sc, uint16_t mod, uint8_t repeat) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = sc;
    e.key.keysym.mod = mod;
    return e;
  };
  auto windowEvent = [](uint8_t which) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    return e;
  };
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  struct Case {
    const char* name;
    SDL_Event event;
    bool windowEvent;
    PlatformEventKind kind;
  };
  const Case cases[] = {
      {"close box", windowEvent(SDL_WINDOWEVENT_CLOSE), true, PlatformEventKind::CloseBox},
      {"signal", quit, true, PlatformEventKind::CloseRequest},
      // (Lost before gained: without the focus no key would be recorded.)
      {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true, PlatformEventKind::FocusLost},
      {"focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, PlatformEventKind::FocusGained},
      {"expose", windowEvent(SDL_WINDOWEVENT_EXPOSED), true, PlatformEventKind::Expose},
      {"Alt+Enter", key(SDL_SCANCODE_RETURN, KMOD_LALT, 0), true, PlatformEventKind::AltEnter},
      {"Alt+keypad Enter", key(SDL_SCANCODE_KP_ENTER, KMOD_RALT, 0), true, PlatformEventKind::AltEnter},
      {"Alt+F4", key(SDL_SCANCODE_F4, KMOD_RALT, 0), true, PlatformEventKind::AltF4},
      {"Enter alone", key(SDL_SCANCODE_RETURN, 0, 0), false, PlatformEventKind::AltEnter},
      {"Alt+Enter repeated by the system", key(SDL_SCANCODE_RETURN, KMOD_LALT, 1), false, PlatformEventKind::AltEnter},
  };
  for (const Case& c : cases) {
    SDL_Event e = c.event;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << c.name;
    PlatformPumpEvents();
    PlatformEvent got;
    bool taken = PlatformTakeWindowEvent(&got);
    ASSERT_EQ(taken, c.windowEvent) << c.name;
    if (taken) {
      EXPECT_EQ(got.kind, c.kind) << c.name;
    }
    EXPECT_FALSE(PlatformHasWindowEvent()) << c.name;
    // Key releases between the cases keep every press an edge.
    SDL_Event up = e;
    up.type = SDL_KEYUP;
    if (e.type == SDL_KEYDOWN) SDL_PushEvent(&up);
    PlatformPumpEvents();
  }
  // The keys reached the input layer too: a press and a release for each
  // of the four first presses, nothing for the system's repeat.
  PlatformKeyEdge edges[kPlatformKeyBuffer];
  EXPECT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 8);
  PlatformResetInput();
  PlatformVideoQuit();
}

// The system's key codes become the set-1 scan codes the input slots use.
TEST(PlatformEvents, KeysBecomeTheirScanCodes) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("keys", 800, 600));
  PlatformPumpEvents();
  PlatformResetInput();
  struct Key {
    SDL_Scancode sc;
    uint8_t code;
  };
  const Key keys[] = {
      // Letters, in the order of the keyboard's rows.
      {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
      {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
      {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F},
      {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
      {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30},
      {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
      // Digits of the main block.
      {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
      {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
      {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
      // The keypad.
      {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49}, {SDL_SCANCODE_KP_MINUS, 0x4A},
      {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E},
      {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
      // The keys of the Japanese keyboard: kana, ro, convert, no convert, yen,
      // and half/full width, which is the key left of 1.
      {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_INTERNATIONAL4, 0x79},
      {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_GRAVE, 0x29},
      // The keys of the button bindings outside the letters and the keypad.
      {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_DOWN, 0xD0},
      {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_END, 0xCF},
      {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_BACKSPACE, 0x0E},
      {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_LCTRL, 0x1D}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36},
  };
  // Every key the bindings name comes from some key of the keyboard.
  for (const auto& row : ButtonBindingTable) {
    for (uint16_t slot : row) {
      if (slot == 0 || slot > kSlotKeyLast) continue;
      bool made = false;
      for (const Key& k : keys) made = made || k.code == slot;
      EXPECT_TRUE(made) << "no key gives slot " << slot;
    }
  }
  for (const Key& k : keys) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = k.sc;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PlatformPumpEvents();
    PlatformKeyEdge edges[kPlatformKeyBuffer];
    ASSERT_EQ(PlatformTakeKeyEdges(edges, kPlatformKeyBuffer), 2) << SDL_GetScancodeName(k.sc);
    EXPECT_EQ(edges[0].code, k.code) << SDL_GetScancodeName(k.sc);
    EXPECT_TRUE(edges[0].down);
    EXPECT_EQ(edges[1].code, k.code);
    // The input timeline names keys as the system does.
    const char* name = SDL_GetScancodeName(k.sc);
    if (name[0]) {
      EXPECT_EQ(PlatformKeyCodeFromName(name), k.code) << name;
    }
  }
  EXPECT_EQ(PlatformKeyCodeFromName("left shift"), 0x2A);
  EXPECT_EQ(PlatformKeyCodeFromName("no such key"), 0);
  EXPECT_EQ(PlatformKeyCodeFromName(""), 0);
  PlatformVideoQuit();
}

// A notch away from the user is the wheel's up slot, whichever way the
// system reports its direction.
TEST(PlatformEvents, WheelDirection) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("wheel", 800, 600));
  PlatformPumpEvents();
  PlatformResetInput();
  struct Case {
    int32_t x, y;
    uint32_t direction;
    PlatformWheelTurns turns;  // up, down, left, right
  };
  const Case cases[] = {
      {0, 1, SDL_MOUSEWHEEL_NORMAL, {1, 0, 0, 0}},  {0, -2, SDL_MOUSEWHEEL_NORMAL, {0, 2, 0, 0}},
      {0, 1, SDL_MOUSEWHEEL_FLIPPED, {0, 1, 0, 0}}, {0, -1, SDL_MOUSEWHEEL_FLIPPED, {1, 0, 0, 0}},
      {2, 0, SDL_MOUSEWHEEL_NORMAL, {0, 0, 0, 2}},  {-1, 0, SDL_MOUSEWHEEL_NORMAL, {0, 0, 1, 0}},
      {1, 0, SDL_MOUSEWHEEL_FLIPPED, {0, 0, 1, 0}}, {-1, 1, SDL_MOUSEWHEEL_NORMAL, {1, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = c.x;
    e.wheel.y = c.y;
    e.wheel.direction = c.direction;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    PlatformPumpEvents();
    const PlatformWheelTurns t = PlatformTakeWheelTurns();
    EXPECT_EQ(t.up, c.turns.up) << c.x << " " << c.y << " " << c.direction;
    EXPECT_EQ(t.down, c.turns.down) << c.x << " " << c.y << " " << c.direction;
    EXPECT_EQ(t.left, c.turns.left) << c.x << " " << c.y << " " << c.direction;
    EXPECT_EQ(t.right, c.turns.right) << c.x << " " << c.y << " " << c.direction;
  }
  // Turns either way within one take count each way: both slots turn on.
  PlatformInjectWheel(1);
  PlatformInjectWheel(-1);
  const PlatformWheelTurns both = PlatformTakeWheelTurns();
  EXPECT_EQ(both.up, 1);
  EXPECT_EQ(both.down, 1);
  PlatformVideoQuit();
}

// Warps stay on the picture in full screen and on the display in a window;
// the pointer follows at once.
TEST(PlatformInput, WarpsAreClamped) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("warps", 800, 600));
  PlatformResetInput();
  PlatformSetWindowPosition(100, 50);
  int32_t ox = 0, oy = 0, dw = 0, dh = 0;
  PlatformClientOrigin(&ox, &oy);
  PlatformDesktopSize(&dw, &dh);
  struct Case {
    bool fullScreen;
    int32_t x, y, wantX, wantY;
  };
  const Case cases[] = {
      {false, 10, 20, 10, 20},
      {false, -100000, 100000, -ox, dh - 1 - oy},  // the display's edge, in picture units
      {false, 100000, -100000, dw - 1 - ox, -oy},
      {true, 10, 20, 10, 20},
      {true, -10, 700, 0, 599},
      {true, 900, -1, 799, 0},
  };
  for (const Case& c : cases) {
    if (c.fullScreen && !PlatformIsFullScreen()) {
      if (!PlatformSetFullScreen(true) || !PlatformIsFullScreen()) GTEST_SKIP() << "no full screen on this driver";
    }
    const uint64_t before = PlatformLastWarp().count;
    PlatformWarpMouse(c.x, c.y);
    const PlatformWarpRecord w = PlatformLastWarp();
    EXPECT_EQ(w.count, before + 1);
    EXPECT_EQ(w.x, c.wantX) << c.fullScreen << " " << c.x;
    EXPECT_EQ(w.y, c.wantY) << c.fullScreen << " " << c.y;
    EXPECT_EQ(PlatformMouseState().x, c.wantX);
  }
  PlatformVideoQuit();
}

class InputStepTest : public EngineUpTest {};

TEST_F(InputStepTest, ATapWithinOneStepIsPressedAndReleased) {
  ASSERT_EQ(FrameStep(1), 0);  // the start-up settle
  PlatformInjectMouseMove(10, 10);
  PlatformInjectKey(0x1C, true);
  PlatformInjectKey(0x1C, false);
  PlatformInjectWheel(1);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], kSlotOn);
  EXPECT_EQ(InputState.released[0x1C], kSlotOn);
  EXPECT_EQ(InputState.current[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], kSlotOn);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[0x1C], 0);
  EXPECT_EQ(InputState.current[kSlotWheelUp], 0);
  EXPECT_EQ(InputState.released[kSlotWheelUp], 0);  // a wheel notch is never released
  PlatformInjectWheel(-1);
  UpdateInput();
  EXPECT_EQ(InputState.current[kSlotWheelUp], 0);
  EXPECT_EQ(InputState.current[kSlotWheelDown], kSlotOn);
  EXPECT_EQ(InputState.pressed[kSlotWheelDown], kSlotOn);

  // Off the picture every mask is cleared.
  PlatformInjectMouseMove(-5, 10);
  PlatformInjectMouseButton(0, true);
  UpdateInput();
  EXPECT_EQ(InputState.pressed[kSlotMouseFirst], kSlotOn);
  EXPECT_EQ(MouseButtonMasks[0], 0u);
  PlatformInjectMouseButton(0, false);
}

TEST(PlatformProcess, ExecutableFolderAndLock) {
  std::string exeFolder = PlatformExecutableFolder();
  EXPECT_TRUE(std::filesystem::is_directory(exeFolder));
  EXPECT_TRUE(std::filesystem::exists(exeFolder + "/test_shell"));
  std::string folder = MakeTempFolder();
  ASSERT_TRUE(PlatformAcquireInstanceLock("lock-test", folder).taken());
  EXPECT_EQ(PlatformAcquireInstanceLock("lock-test", folder).state, PlatformLockState::Held);
  PlatformReleaseInstanceLock();
  EXPECT_TRUE(PlatformAcquireInstanceLock("lock-test", folder).taken());
  PlatformReleaseInstanceLock();
  std::filesystem::remove_all(folder);
}

TEST(PlatformProcess, ACrashedHolderFreesTheLock) {
  std::string folder = MakeTempFolder();
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The holder: takes the lock, says so, waits for the word, then is
    // killed without any chance of clean-up (no core file either).
    char byte = PlatformAcquireInstanceLock("crash-test", folder).taken() ? 1 : 0;
    if (write(ready[1], &byte, 1) != 1) _exit(2);
    if (read(go[0], &byte, 1) != 1) _exit(2);
    raise(SIGKILL);
    _exit(3);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 1);
  EXPECT_EQ(PlatformAcquireInstanceLock("crash-test", folder).state, PlatformLockState::Held);  // the child's
  ASSERT_EQ(write(go[1], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(PlatformAcquireInstanceLock("crash-test", folder).taken());
  PlatformReleaseInstanceLock();
  for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
  std::filesystem::remove_all(folder);
}

}  // namespace
