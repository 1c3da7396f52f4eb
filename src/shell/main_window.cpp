#include "shell/main_window.h"

#include <cstring>

#include "base/build_settings.h"
#include "base/sjis.h"
#include "graphics/compose.h"
#include "graphics/device.h"
#include "graphics/graphics_state.h"
#include "menus/popup.h"
#include "movie/movie.h"
#include "progress/global_numbers.h"
#include "progress/global_save.h"
#include "script/registers.h"
#include "shell/ime.h"
#include "shell/main_loop.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "sound/sound.h"

int32_t& FullScreen = Shell.window.FullScreen;
int32_t& SwitchInProgress = Shell.window.SwitchInProgress;
uint32_t& WindowStyle = Shell.window.WindowStyle;
SavedCursorRecord& SavedCursorState = Shell.window.SavedCursorState;

namespace {
constexpr uint32_t kStyleWindowed = 0x02CA0000u;
constexpr uint32_t kStyleFullScreen = 0x82000000u;

MainWindowState& Window = Shell.window;

WindowGeometry CurrentGeometry() {
  WindowGeometry g;
  PlatformDesktopSize(&g.screenWidth, &g.screenHeight);
  g.work = PlatformUsableArea();
  PlatformBorders b = PlatformWindowBorders();
  g.outerWidth = ScreenSize.width + b.left + b.right;
  g.outerHeight = ScreenSize.height + b.top + b.bottom;
  g.borderLeft = b.left;
  g.captionHeight = b.top > b.left ? b.top - b.left : 0;
  g.clientWidth = ScreenSize.width;
  return g;
}

// The opening of every display change: movies held, surfaces kept, and the
// cursor put away until RestoreCursorState brings it back on the new display.
void BeginDisplayChange() {
  SwitchInProgress = 1;
  Graphics.DisplaySwitching = 1;
  SuspendMovies();
  DXGLbackupAll();
  CopySjisBounded(SavedCursorState.name, sizeof SavedCursorState.name, CursorFileName);
  SavedCursorState.position = CursorPosition;
  LoadCursorFile(nullptr);
}

void RestoreCursorState() {
  LoadCursorFile(SavedCursorState.name);
  MoveCursorTo(SavedCursorState.position.x, SavedCursorState.position.y);
}

void ShutdownSequence() {
  EngineRunning = 0;
  WindowClosing = 1;
  if (Window.movePending && !FullScreen) StoreWindowPosition(Window.moveX, Window.moveY);
  Window.movePending = false;
  if (FullScreen) {
    SwitchToWindowed();
    SetGlobalFlag(kGlobalFlagFullScreen);  // the next start is in full screen again
  }
  CursorHandle = 0;
  EngineShutdown();
  ShutdownDue = 0;
}

void CloseBoxRule() {
  if (GetRegister(kQuitRequestRegister) != 0) return;
  if (IsAnyMovieRunning()) ReleaseMovie(-1);
  uint32_t menu1 = static_cast<uint32_t>(PopupMenuControl(kPopupControlRead, 1, 0, nullptr));
  // Both go to the front of the queue: the open comes first.
  if (menu1 & kPopupMenuOpen) {
    int32_t quit = static_cast<int32_t>(PopupCommand(kPopupQuitWithVoice, 1));
    PopupMenuControl(kPopupControlInsert, -1, -1, &quit);
  }
  // Menu 1 holds the scripts' quit confirmation.
  int32_t openMenu = static_cast<int32_t>(PopupCommand(kPopupOpenMenu, 1));
  PopupMenuControl(kPopupControlInsert, -1, -1, &openMenu);
}

void FinishDisplaySwitch(int32_t toFullScreen) {
  if (!WindowClosing) PlatformShowWindow(true);
  PlaceMainWindow();
  RestoreCursorState();
  if (!WindowClosing) {
    if (toFullScreen == 1) {
      SetGlobalFlag(kGlobalFlagFullScreen);
    } else {
      ClearGlobalFlag(kGlobalFlagFullScreen);
    }
    SetRegister(kDisplayChangedRegister, 1);
  }
  Graphics.DisplaySwitching = 0;
  if (ShutdownDue) PresentRect(nullptr);
  SwitchInProgress = 0;
}

int SwitchDisplay(bool toFullScreen) {
  BeginDisplayChange();
  // The window stays shown: hiding it here would make the window manager
  // send a focus loss that reads as the player leaving full screen.
  const GraphicsDeviceRecord& device = Graphics.GraphicsDevice;
  int32_t mode = toFullScreen ? (device.options | kDeviceFullScreen) : (device.options & ~kDeviceFullScreen);
  DXGLswitchMode(device.width, device.height, device.depth, mode);
  // A full screen the system did not carry out leaves the game windowed,
  // and the completion records (and saves) windowed.
  toFullScreen = toFullScreen && DXGLfullScreenHeld();
  FullScreen = toFullScreen ? 1 : 0;
  ApplyWindowStyle(FullScreen);
  ResumeMovies();
  ResetInputDevices();
  RefreshStreamLibrary();
  MoveCursorTo(SavedCursorState.position.x, SavedCursorState.position.y);
  PlatformEvent done;
  done.kind = PlatformEventKind::DisplaySwitched;
  done.a = toFullScreen ? 1 : 0;
  PlatformPostWindowEvent(done);
  return 1;
}
}  // namespace

int CreateMainWindow() {
  Window.destroyed = false;
  if (!PlatformCreateMainWindow(build_settings::kAppTitle, ScreenSize.width, ScreenSize.height)) return 0;
  WindowStyle = kStyleWindowed;
  PlaceMainWindow();
  ApplyWindowStyle(FullScreen);
  return 1;
}

int ApplyWindowStyle(int fullScreen) {
  WindowStyle = fullScreen ? ((WindowStyle & 0xFF35FFFFu) | kStyleFullScreen)
                           : ((WindowStyle & 0x7D35FFFFu) | kStyleWindowed);
  return fullScreen;
}

void PlaceMainWindow() {
  if (!PlatformHasMainWindow()) return;
  if (FullScreen && Graphics.GraphicsDevice.created && !DXGLfullScreenHeld()) {
    // Started in full screen, which the system did not carry out once the
    // window showed: the game goes on windowed, and starts so next time.
    FullScreen = 0;
    ApplyWindowStyle(0);
    ClearGlobalFlag(kGlobalFlagFullScreen);
  }
  if (FullScreen) return;  // full screen covers the display at (0, 0)
  int32_t x, y;
  RestoreWindowPosition(&x, &y);
  PlatformSetWindowPosition(x, y);
}

void StoreWindowPosition(int32_t x, int32_t y) {
  SetGlobalValue(kGlobalValueWindowLeft, x + kGlobalWindowPositionBias);
  SetGlobalValue(kGlobalValueWindowTop, y + kGlobalWindowPositionBias);
}

WindowPlacement ComputeWindowPlacement(int32_t value11, int32_t value12, const WindowGeometry& g) {
  WindowPlacement out{0, 0, false};
  if (value11 == 0 || value12 == 0) {
    value11 = (g.screenWidth - g.outerWidth) / 2 + kGlobalWindowPositionBias;
    value12 = (g.screenHeight - g.outerHeight) / 2 + kGlobalWindowPositionBias;
    out.store = true;
  }
  // In 64 bits: the stored values come from the save file and may be any
  // int32; the rules below bring any of them back onto the work area.
  int64_t x = int64_t(value11) - kGlobalWindowPositionBias, y = int64_t(value12) - kGlobalWindowPositionBias;
  const int64_t w = g.clientWidth, cap = g.captionHeight, bw = g.borderLeft;
  int64_t x0 = x, y0 = y;
  // The middle of the client width and of the caption stay on the work area.
  if (x + bw + (w - w / 2) <= g.work.left) x = g.work.left;
  if (x + bw + w / 2 >= g.work.right) x = g.work.right - g.outerWidth;
  if (y + bw + (cap - cap / 2) <= g.work.top) y = g.work.top;
  if (y + bw + cap / 2 >= g.work.bottom) y = g.work.bottom - g.outerHeight;
  if (x != x0 || y != y0) out.store = true;
  out.x = static_cast<int32_t>(x);
  out.y = static_cast<int32_t>(y);
  return out;
}

void RestoreWindowPosition(int32_t* x, int32_t* y) {
  WindowPlacement p = ComputeWindowPlacement(GetGlobalValue(kGlobalValueWindowLeft), GetGlobalValue(kGlobalValueWindowTop), CurrentGeometry());
  if (p.store) StoreWindowPosition(p.x, p.y);
  *x = p.x;
  *y = p.y;
}

void MainWindowProc(const PlatformEvent& event) {
  switch (event.kind) {
    case PlatformEventKind::CloseBox: CloseBoxRule(); break;
    case PlatformEventKind::CloseRequest:
      // A direct close: the engine shuts down and the loop ends; the window
      // itself goes with the display at the end of the run.
      if (ShutdownDue) {
        ShutdownSequence();
        PostQuitEvent(1);
      }
      break;
    case PlatformEventKind::Moved:
      if (EngineRunning && !FullScreen) {
        int32_t w, h;
        PlatformGetClientSize(&w, &h);
        if (w == ScreenSize.width && h == ScreenSize.height) {
          // A drag sends many moves; the position is stored once it rests.
          Window.movePending = true;
          Window.moveX = event.a;
          Window.moveY = event.b;
          Window.moveTime = FrameClockReading();
        }
      }
      break;
    case PlatformEventKind::FocusGained:
    case PlatformEventKind::FocusLost: {
      int32_t active = event.kind == PlatformEventKind::FocusGained ? 1 : 0;
      AppActive = active;
      if (FullScreen && !Graphics.DeviceRebuilding && !WindowClosing && !active && !Movies.releasing) SwitchToWindowed();
      AcquireInputDevices(active);
      break;
    }
    case PlatformEventKind::Expose:
      if (EngineRunning) PresentRect(nullptr);
      break;
    case PlatformEventKind::AltEnter:
      // Once the window has started closing a switch would bring the engine
      // back to life over a released device: ignore it then.
      if (WindowClosing || !ShutdownDue) break;
      EngineRunning = 0;
      if (FullScreen) {
        SwitchToWindowed();
      } else {
        SwitchToFullScreen();
      }
      ClearInputMasks(1, 1, 0, 0);
      SettleRequest = 1;
      EngineRunning = 1;
      break;
    case PlatformEventKind::AltF4: SetRegister(kQuitRequestRegister, 1); break;
    case PlatformEventKind::DisplaySwitched: FinishDisplaySwitch(event.a); break;
    case PlatformEventKind::TextEditing:
    case PlatformEventKind::TextInput: FilterImeMessage(event); break;
    case PlatformEventKind::Quit: break;  // the main loop takes it
  }
}

int SwitchToWindowed() {
  if (!FullScreen || SwitchInProgress) return 1;
  return SwitchDisplay(false);
}

int SwitchToFullScreen() {
  if (FullScreen || SwitchInProgress) return 1;
  int32_t x, y;
  PlatformGetWindowPosition(&x, &y);
  StoreWindowPosition(x, y);
  Window.movePending = false;
  return SwitchDisplay(true);
}

int RebuildDisplay() {
  BeginDisplayChange();
  const GraphicsDeviceRecord& device = Graphics.GraphicsDevice;
  DXGLswitchMode(device.width, device.height, device.depth, device.options);
  PlaceMainWindow();
  ResumeMovies();
  RestoreCursorState();
  Graphics.DisplaySwitching = 0;
  PresentRect(nullptr);
  SwitchInProgress = 0;
  return 1;
}

void DestroyMainWindow() {
  if (Window.destroyed) return;
  Window.destroyed = true;
  WindowClosing = 1;
  if (ShutdownDue) ShutdownSequence();
  PostQuitEvent(1);
  PlatformDestroyMainWindow();
}

void PostQuitEvent(int32_t value) {
  PlatformEvent quit;
  quit.kind = PlatformEventKind::Quit;
  quit.a = value;
  PlatformPostWindowEvent(quit);
}

void SettleWindowMove(uint32_t now) {
  if (!Window.movePending || now - Window.moveTime < kMoveSettleMs) return;
  Window.movePending = false;
  if (EngineRunning && !FullScreen) StoreWindowPosition(Window.moveX, Window.moveY);
}
