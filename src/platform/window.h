// The main window and its event queue.
//
// SDL delivers everything through one queue; the engine takes window-level
// events one per main-loop turn (as a window procedure takes messages), while
// input events are drained into the input buffers (platform/input.h) at every
// pump, so a flood of mouse motion never piles up behind the window events.
#pragma once
#include <cstdint>
#include <string>

// Video start-up. With dummy drivers the SDL "dummy" video and audio drivers
// are named explicitly (tests, headless runs); otherwise SDL picks the real
// ones. Returns true when video is up. Safe to call more than once.
void PlatformUseDummyDrivers(bool dummy);
bool PlatformVideoInit();
void PlatformVideoQuit();

struct PlatformRect {
  int32_t left, top, right, bottom;
};

// Desktop of the first display, and its usable area (without panels).
// Without video these give 800 x 600 and that whole area.
void PlatformDesktopSize(int32_t* width, int32_t* height);
PlatformRect PlatformUsableArea();

// Creates the hidden main window with a client area of width x height.
bool PlatformCreateMainWindow(const char* sjisTitle, int width, int height);
void PlatformDestroyMainWindow();
bool PlatformHasMainWindow();
// The main window as the platform layer's own modules hand it to the system
// (null when there is none); opaque to the rest of the engine.
struct PlatformWindow;
PlatformWindow* PlatformMainWindow();

void PlatformSetWindowTitle(const char* sjisTitle);
std::string PlatformWindowTitle();  // Shift-JIS, as last set
void PlatformShowWindow(bool show);

// Window decoration sizes (0 where the window manager reports none).
struct PlatformBorders {
  int32_t left, top, right, bottom;
};
PlatformBorders PlatformWindowBorders();
// Outer (frame) position, and the client size: the size the window really
// has, as the system reports it, never merely the size asked for.
void PlatformGetWindowPosition(int32_t* left, int32_t* top);
void PlatformSetWindowPosition(int32_t left, int32_t top);
void PlatformGetClientSize(int32_t* width, int32_t* height);

// Full screen fills the display with the picture scaled, aspect kept; the
// picture's coordinates stay those of the 800 x 600 page. A request made
// while the window is hidden is carried out when it shows. The system may
// not carry it out (a window manager that ignores it, a bare X server): the
// window then stays a window of its own size, and PlatformIsFullScreen says
// so. False when the request could not be made at all.
bool PlatformSetFullScreen(bool fullScreen);
// Full screen asked for and, once the window shows, carried out.
bool PlatformIsFullScreen();
// Test seam: while set, the system keeps the window's size whatever is
// asked, as a window manager that ignores full-screen requests does.
void PlatformRefuseWindowResize(bool refuse);

// Window-level events, in the order they happened.
enum class PlatformEventKind : int32_t {
  CloseBox,        // the close box (a window-manager close request)
  CloseRequest,    // a close asked from outside the window: a signal, the session ending
  FocusGained,     // the application became active
  FocusLost,
  Expose,          // part of the window needs repainting
  Moved,           // a = outer left, b = outer top
  AltEnter,
  AltF4,
  DisplaySwitched, // our own completion message; a = 1 after full screen
  TextEditing,     // text = UTF-8 composition, a = selection start, b = its length (characters)
  TextInput,       // text = UTF-8 commit (platform/ime.h)
  Quit,            // the quit message that ends the main loop; a = exit value
};
struct PlatformEvent {
  PlatformEventKind kind;
  int32_t a = 0, b = 0;
  std::string text;
};

// Drains the system queue: input events into the input buffers, window
// events into the window-event queue.
void PlatformPumpEvents();
// How many times the system queue has been read (each read costs several
// system calls): for the tests of the main loop's idle cost.
uint64_t PlatformSystemQueueReads();
// How many events the reads have taken from the system so far (input,
// pointer motion, window changes).
uint64_t PlatformSystemEventsTaken();
// Whether a wait can be woken by the system's events (a real window on a
// windowing system whose events arrive on a descriptor).
bool PlatformCanWaitForEvents();
// Sleeps until the clock reads the tick, or less when an event of the
// windowing system arrives (input, a window change) or a signal: a long
// wait of an idle game that still answers at once. Where no event can wake
// it, as PlatformSleepUntilTick; on the manual clock the clock moves to the
// tick.
void PlatformWaitForEventsUntilTick(uint32_t tick);
// Takes the oldest window event; false when there is none.
bool PlatformTakeWindowEvent(PlatformEvent* out);
bool PlatformHasWindowEvent();
// Posts an event of our own behind the queued ones (completion and quit messages).
void PlatformPostWindowEvent(const PlatformEvent& event);
void PlatformClearWindowEvents();

// Whether a quit request waits among the window events: the close box, a
// close from outside (a signal, the session ending), Alt+F4 or the quit
// event. Reads the system queue first (on the real clock at most every few
// milliseconds, so that a long-running caller may ask often). For the VM,
// which asks while a script runs long without yielding.
bool PlatformQuitRequested();

// True once after the renderer lost its textures or its device (the page
// must be presented whole again).
bool PlatformTakeDeviceReset();

// Test seam: a close from outside the window, as a signal would send it.
void PlatformInjectQuitRequest();

