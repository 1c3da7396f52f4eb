/*
 * Finds and loads the system cursor, decides which shape the window shows, and runs the script
 * command that fills the software cursor's tables. LoadCursorFile turns a name into a handle and
 * records both in the shell's state, but does not touch the window. UpdateCursorShape then derives
 * the shape from that handle, the visibility words and the mouse position, and passes it to the
 * platform. RunCurCtrl can drop the system cursor in favour of pictures loaded into surfaces.
 */
#include "shell/cursor.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/sjis.h"
#include "graphics/graphics_numbers.h"
#include "graphics/picture.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "progress/global_numbers.h"
#include "progress/global_save.h"
#include "resources/data_file.h"
#include "script/operands.h"
#include "shell/cursor_file.h"
#include "shell/main_window.h"
#include "shell/shell_state.h"
#include "text/text_view.h"

// These names are references into Shell.cursor, so a write through them changes the shell's state
// record itself.
char (&CursorFileName)[kCursorNameSize] = Shell.cursor.CursorFileName;
int32_t& CursorHandle = Shell.cursor.CursorHandle;
int32_t& CursorMode = Shell.cursor.CursorMode;
int32_t& CursorForceOn = Shell.cursor.CursorForceOn;
int32_t (&CursorIconTable)[kCursorIconCount] = Shell.cursor.CursorIconTable;
CursorFrame (&CursorFrameTable)[kCursorIconCount][kCursorFramesPerIcon] = Shell.cursor.CursorFrameTable;

namespace {

constexpr char kCursorFolder[] = "Cursor\\";

// Compares two Shift-JIS names without regard to the case of single-byte letters.
bool SameNameIgnoringCase(const char* a, const char* b) {
  for (;;) {
    const uint8_t ca = static_cast<uint8_t>(*a), cb = static_cast<uint8_t>(*b);
    // A trail byte can fall in the range of the ASCII letters, so a double-byte character must
    // match exactly and is never case-folded.
    if (IsSjisLead(ca)) {
      if (ca != cb || a[1] != b[1]) return false;
      // A lead byte directly before the terminator ends both names; stepping on by two would pass
      // their ends.
      if (!a[1]) return true;
      a += 2;
      b += 2;
      continue;
    }
    const auto lower = [](uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; };
    if (lower(ca) != lower(cb)) return false;
    if (!ca) return true;
    ++a;
    ++b;
  }
}

// The offset of the last component's extension (after its dot), or -1.
int ExtensionAt(const char* name) {
  int dot = -1;
  for (int i = 0; name[i];) {
    const uint8_t c = static_cast<uint8_t>(name[i]);
    // A trail byte may equal a backslash, so the pair is skipped whole and cannot be taken for a
    // separator.
    if (IsSjisLead(c) && name[i + 1]) {
      i += 2;
      continue;
    }
    // A dot in a folder name does not count: "a.b\c" gives -1, while "x.cur" gives 2.
    if (c == '\\' || c == ':' || c == '/') dot = -1;
    if (c == '.') dot = i;
    ++i;
  }
  return dot < 0 ? -1 : dot + 1;
}

void DropLoadedCursor() {
  // The platform's arrow is not destroyed here; only handles created from a file are.
  if (CursorHandle != 0 && CursorHandle != PlatformArrowCursor())
    PlatformDestroyCursor(CursorHandle);
  CursorHandle = 0;
}

int32_t ReadCursorFromFile(const char* path) {
  uint32_t size = 0;
  void* data = LoadDataFile(path, 1, 0, &size, 0, 0);
  if (!data) return 0;
  CursorFileImage image;
  const int ok = DecodeCursorFile(static_cast<const uint8_t*>(data), size, &image);
  FreeDataFile(data);
  if (!ok) {
    DebugLog(0, kLogScript, "Cursor file not readable: [%s]\n", path);
    return 0;
  }
  return PlatformCreateCursor(image.images, image.steps);
}

}  // namespace

int LoadCursorFile(const char* name) {
  if (!name || !name[0]) {
    DropLoadedCursor();
    CursorFileName[0] = 0;
    return 0;
  }
  // Room for "Cursor\" before it and a dot with a three-letter extension.
  char base[kCursorNameSize - 8];
  CopySjisBounded(base, sizeof base - 5, name);
  // An extension already in the name is overwritten below, so "hand.cur" is still tried as
  // "hand.ANI" first.
  int ext = ExtensionAt(base);
  if (ext < 0) {
    const size_t n = std::strlen(base);
    base[n] = '.';
    base[n + 1] = 0;
    ext = static_cast<int>(n + 1);
  }
  const char* extension = GetGlobalFlag(kGlobalFlagStartedUp) ? "ANI" : "OVL";
  char candidate[kCursorNameSize] = "";
  bool found = false;
  for (;;) {
    std::strcpy(base + ext, extension);
    std::strcpy(candidate, base);
    if (ProbeDataFile(candidate, 1)) {
      found = true;
      break;
    }
    std::strcpy(candidate, kCursorFolder);
    std::strcat(candidate, base);
    if (ProbeDataFile(candidate, 1)) {
      found = true;
      break;
    }
    if (std::strcmp(extension, "ANI") == 0) {
      extension = "CUR";
    } else if (std::strcmp(extension, "CUR") == 0) {
      extension = "OVL";
    } else {
      break;
    }
  }
  // The file already in use is not read again; the result tells whether it gave a cursor.
  if (SameNameIgnoringCase(candidate, CursorFileName)) return CursorHandle != 0;
  const int32_t handle = found ? ReadCursorFromFile(candidate) : 0;
  // The old cursor goes even when the new one failed, so a failed request does not leave the
  // previous shape loaded.
  DropLoadedCursor();
  if (handle != 0) {
    CursorHandle = handle;
    CopySjisBounded(CursorFileName, sizeof CursorFileName, candidate);
    return 1;
  }
  // Reached only when no file gave a cursor, so a readable file of that name takes precedence over
  // the system arrow.
  if (SameNameIgnoringCase(name, kArrowCursorName)) {
    CursorHandle = PlatformArrowCursor();
    CopySjisBounded(CursorFileName, sizeof CursorFileName, kArrowCursorName);
    return 1;
  }
  // The name with the last extension tried, so the same request later is
  // recognised.
  CopySjisBounded(CursorFileName, sizeof CursorFileName, base);
  return 0;
}

int32_t UpdateCursorShape(int force) {
  bool overFrame = false;
  if (!FullScreen) {
    const PlatformBorders b = PlatformWindowBorders();
    const int32_t x = CursorPosition.x, y = CursorPosition.y;
    // With a left border of 8 and y inside the picture, x = -3 is over the frame and x = -9 is
    // outside the window.
    const bool inOuter = x >= -b.left && x < kScreenWidth + b.right && y >= -b.top && y < kScreenHeight + b.bottom;
    const bool inClient = x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
    overFrame = inOuter && !inClient;
  }
  // CursorForceOn overrides the three hiding conditions, but not a missing handle.
  const bool visible = CursorHandle != 0 &&
                       (CursorForceOn ||
                        (CursorMode != 0 && (CursorHideWord & 0xFF) == 0 && MessageHideState == 0));
  const int32_t handle = overFrame ? PlatformArrowCursor() : visible ? CursorHandle : 0;
  // Only the two flags are compared, not the handle: a newly loaded cursor with unchanged flags
  // reaches the window only when force is set.
  if (!force && Shell.cursor.shapeSet && Shell.cursor.shapeVisible == (visible ? 1 : 0) &&
      Shell.cursor.shapeOverFrame == (overFrame ? 1 : 0))
    return handle;
  Shell.cursor.shapeSet = 1;
  Shell.cursor.shapeVisible = visible ? 1 : 0;
  Shell.cursor.shapeOverFrame = overFrame ? 1 : 0;
  PlatformSetCursor(handle);
  return handle;
}

void DropSystemCursor() {
  LoadCursorFile(nullptr);
  CursorMode = 0;
  CursorForceOn = 0;
  // Recording a hidden shape keeps the saved flags in step with the direct PlatformSetCursor(0)
  // below, so the next unforced update compares against what is really set.
  Shell.cursor.shapeSet = 1;
  Shell.cursor.shapeVisible = 0;
  Shell.cursor.shapeOverFrame = 0;
  PlatformSetCursor(0);
}

void RunCurCtrl(OperandCursor* cursor) {
  int32_t ignored = 0, sub = 0;
  // The first operand is read only to get to the second, which selects the subcommand. Each branch
  // reads its operands before asking ReplayGuard, so they are consumed even when the command then
  // does nothing.
  GetNumberParam(cursor, &ignored);
  GetNumberParam(cursor, &sub);
  constexpr int32_t kLoadPictures = 257, kSetFrame = 259, kSetIcon = 515;
  if (sub == kLoadPictures) {
    char file[kCursorNameSize] = "";
    GetStringParam(cursor, file, sizeof file);
    if (ReplayGuard()) return;
    // The system cursor goes: the software cursor takes over.
    DropSystemCursor();
    DXGLloadSurf(kCursorPictureSurface, file, 0, -1);
    DXGLloadSurf(kCursorSaveSurface, file, 0, -1);
    // DropSystemCursor has just set no cursor at all; the forced update brings back the arrow if
    // the mouse is over the window frame.
    UpdateCursorShape(1);
  } else if (sub == kSetFrame) {
    // Operand order: icon, frame, source x and y, width, height, hot spot x and y, duration, skip.
    // CursorFrame starts with duration and skip, hence v[8] and v[9] come first in the assignment.
    int32_t v[10] = {};
    for (int32_t& x : v) GetNumberParam(cursor, &x);
    if (ReplayGuard()) return;
    // An icon or frame index for which CheckedAt gives null leaves the table unchanged.
    CursorFrame (*icon)[kCursorFramesPerIcon] = CheckedAt(CursorFrameTable, v[0], "CursorFrameTable");
    if (!icon) return;
    CursorFrame* frame = CheckedAt(*icon, v[1], "CursorFrameTable frame");
    if (!frame) return;
    *frame = CursorFrame{v[8], v[9], v[2], v[3], v[4], v[5], v[6], v[7]};
    UpdateCursorShape(1);
  } else if (sub == kSetIcon) {
    int32_t index = 0, value = 0;
    GetNumberParam(cursor, &index);
    GetNumberParam(cursor, &value);
    if (ReplayGuard()) return;
    if (int32_t* entry = CheckedAt(CursorIconTable, index, "CursorIconTable")) *entry = value;
  } else {
    ReplayGuard();
  }
}
