// Message blocks, the message-command prologue, TSet and the typewriter.
#include <cstring>

#include "base/arith.h"
#include "base/debug_log.h"
#include "base/frame_clock.h"
#include "base/input_state.h"
#include "base/sjis.h"
#include "effects/anim_channels.h"
#include "graphics/chr.h"
#include "progress/page_state.h"
#include "progress/replay_words.h"
#include "progress/skip.h"
#include "script/operands.h"
#include "script/registers.h"
#include "script/vm.h"
#include "text/fonts.h"
#include "text/message_keys.h"
#include "text/message_state.h"
#include "text/message_windows.h"
#include "text/text_draw.h"

namespace {

int32_t SpeedIndex() { return CurrentPageRead() ? 1 : 0; }

void SelectEntry(int32_t index) {
  MessageWindow& w = MessageLayer.MessageWindowTable[index];
  CurrentMessageWindow = CurrentMessageWindowRecord{&w, w.windowId};
}

float FloatBits(int32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

// A text run: its bytes and how many of them may be read (to the NUL, and
// never past the register file, the locals or the string pool).
struct TextRun {
  const char* text;
  size_t length;
};

size_t BoundedLength(const char* s, size_t room) {
  const void* nul = std::memchr(s, 0, room);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - s) : room;
}

bool PackedInRegisters(int64_t first, TextRun* run) {
  if (first < 0 || first >= kRegisterCount) {
    DebugLog(0, kLogScript, "MsgOut: a text packed from register %lld is outside 0 to %d\n",
             static_cast<long long>(first), kRegisterCount - 1);
    return false;
  }
  const char* s = reinterpret_cast<const char*>(RegisterFile) + first * 4;
  *run = TextRun{s, BoundedLength(s, static_cast<size_t>(kRegisterCount - first) * 4)};
  return true;
}

bool PackedInLocals(int64_t first, TextRun* run) {
  int32_t* cell = LocalAt(VmState.contextId, first);  // checked and logged
  if (!cell) return false;
  const char* s = reinterpret_cast<const char*>(cell);
  *run = TextRun{s, BoundedLength(s, static_cast<size_t>(kLocalCount - first) * 4)};
  return true;
}

// Where the run of a MsgOut operand lies; false for a kind that names none.
bool LocateRun(const CodeWord& w, TextRun* run) {
  switch (w.type) {
    case ParamString: {
      const uint32_t off = static_cast<uint32_t>(w.value);
      if (!VmState.stringPool || off >= VmState.stringPoolSize) {
        DebugLog(0, kLogScript, "MsgOut: string operand outside the pool (%d)\n", w.value);
        return false;
      }
      const char* s = VmState.stringPool + off;
      *run = TextRun{s, BoundedLength(s, VmState.stringPoolSize - off)};
      return true;
    }
    case ParamInt: return PackedInRegisters(w.value, run);
    case ParamFloat: return PackedInRegisters(FloatToInt32(FloatBits(w.value)), run);
    case ParamRegister: return PackedInRegisters(GetRegister(w.value), run);
    case ParamRegisterFloat: return PackedInRegisters(FloatToInt32(FloatBits(GetRegister(w.value))), run);
    case ParamRegisterString: return PackedInRegisters(w.value, run);
    case ParamLocal: return PackedInRegisters(GetLocal(VmState.contextId, w.value), run);
    case ParamLocalFloat: return PackedInRegisters(FloatToInt32(FloatBits(GetLocal(VmState.contextId, w.value))), run);
    case ParamLocalString: return PackedInLocals(w.value, run);
    default: return false;
  }
}

// The bytes of the character at i: "#" or "\" with the byte after it, a
// double-byte character, or one byte; never past the run's end.
size_t CharacterLength(const TextRun& run, size_t i) {
  const uint8_t b = static_cast<uint8_t>(run.text[i]);
  if ((b == '#' || b == '\\' || IsSjisLead(b)) && i + 1 < run.length) return 2;
  return 1;
}

// The accumulator after a character (or a whole instant run).
void SpendTime(ChrRecord& chr, int32_t speed) {
  if (speed <= 0) {
    chr.waitCounter = 0;
  } else if (chr.waitCounter >= speed) {
    chr.waitCounter = WrapSub(chr.waitCounter, speed);
  }
}

}  // namespace

bool MessageTextInstant(const MessageWindow& w) {
  return w.textSpeed <= 0 ||
         ((MessageKeyEnable & kKeyEnableInstant) &&
          (LogicalButtons[kButtonsSlowRepeat] & static_cast<uint32_t>(MessageKeyConfig[kKeyInstant]))) ||
         w.instantText != 0 || SkipWord != 0 || (SkipFlags & kSkipFlagActive) || MessageReplayHere();
}

bool MessageReplayHere() {
  return (SkipFlags & kSkipFlagReplay) && ReplayContext && ReplayContext == VmState.contextChr;
}

MessageWindow* SelectContextWindow() {
  int32_t index = VmState.contextChr ? VmState.contextChr->windowIndex : 0;
  if (index < 0 || index >= kMessageWindowCount) {
    DebugLog(0, kLogScript, "Message window index %d outside 0 to %d: entry 0 is used\n", index,
             kMessageWindowCount - 1);
    index = 0;
  }
  SelectEntry(index);
  return CurrentMessageWindow.window;
}

void BeginMessageCommandRest() {
  if (MessageReplayHere()) return;
  CancelPendingStops();
  TextDraw.ReplayTextOffset = TextOffset{0, 0};
  TextDraw.NamePlateOffset = TextOffset{0, 0};
}

void BeginMessageCommand() {
  SelectContextWindow();
  BeginMessageCommandRest();
}

ChrRecord* WindowChrOf(const MessageWindow& w) { return ChrAt(w.windowId); }

int32_t WindowTextScale(const MessageWindow& w) { return TextScaleOf(WindowChrOf(w)); }

int32_t ResolveWindowFont(int32_t n) {
  const int32_t f = ResolveFontNumber(n, Fonts.DefaultFontBase);
  if (f >= kFontNumberCount)
    DebugLog(0, kLogScript, "Font number %d outside 0 to %d: drawn as a missing font\n", f, kFontNumberCount - 1);
  return f;
}

FontSpec ResolveFontSpec(const FontSpec& given) {
  FontSpec f = given;
  f.fontNumber = ResolveWindowFont(given.fontNumber);
  const FontDefaultsRow& d = FontDefaultsFor(f.fontNumber);
  if (f.width <= 0) f.width = d.pitch;
  if (f.advance <= 0) f.advance = d.pitch;
  if (f.height <= 0) f.height = d.size;
  if (f.lineHeight <= 0) f.lineHeight = d.size;
  return f;
}

void RunBlockOpen(OperandCursor* cursor) {
  int32_t id = 0;
  GetNumberParam(cursor, &id);
  BeginMessageCommandRest();
  if (MessageReplayHere()) id = ReplayWindowId;
  int32_t index = 0;
  for (int32_t i = 0; i < kMessageWindowCount; ++i) {
    if (MessageLayer.MessageWindowTable[i].windowId == id) {
      index = i;
      break;
    }
  }
  if (VmState.contextChr) VmState.contextChr->windowIndex = index;
  SelectEntry(index);
  MessageWindow& w = *CurrentMessageWindow.window;
  w.textSpeed = MessageLayer.TextSpeedTable[SpeedIndex()];
  w.advanceSeen = 0;
  w.instantText = 0;
}

void RunBlockClose(OperandCursor*) {
  BeginMessageCommandRest();
  CurrentMessageWindow = CurrentMessageWindowRecord{};
}

void RunTSet(OperandCursor* cursor) {
  int32_t v[8] = {};
  for (int32_t& x : v) GetNumberParam(cursor, &x);
  if (ReplayGuard()) return;
  const int32_t id = v[0], font = v[1], colour = v[5], flags = v[7];
  MessageWindow* entry = nullptr;
  for (MessageWindow& w : MessageLayer.MessageWindowTable)
    if (w.windowId == id) {
      entry = &w;
      break;
    }
  if (!entry)
    for (MessageWindow& w : MessageLayer.MessageWindowTable)
      if (w.windowId == 0) {
        entry = &w;
        break;
      }
  if (!entry) return;
  MessageWindow& w = *entry;
  w.windowId = id;
  w.defaultFont.fontNumber = font;
  w.tsetA = v[2];
  w.tsetB = v[3];
  w.choiceHeight = v[4];
  w.windowFlags = flags;
  w.defaultStyle = TextStyle{colour, kNoBackground, 0, -1, -1, 0, 0};
  w.font = ResolveFontSpec(w.defaultFont);
  w.style = TextStyle{colour, kNoBackground, 0, -1, -1, 0, 0};
}

void RunMsgOut(OperandCursor* cursor) {
  CodeWord word{};
  word.type = 0;
  GetRawParam(cursor, &word);
  ChrRecord* context = VmState.contextChr;
  MessageWindow& w = *SelectContextWindow();
  TextRun run{};
  // On a repeat the operand names the same run: typing goes on from the
  // context's text cursor (byte offset + 1; 0 = a new run).
  if (!LocateRun(word, &run)) {
    if (context) context->textCursor = 0;
    return;
  }
  size_t pos = 0;
  if (context && context->textCursor != 0) {
    pos = context->textCursor - 1;
    if (pos > run.length) pos = run.length;
  }
  BeginMessageCommandRest();
  if (pos >= run.length) {
    if (context) context->textCursor = 0;
    return;
  }
  ChrRecord* chr = WindowChrOf(w);
  if (!chr) {
    // No picture to type into: the pen moves as if the run had been drawn,
    // and the run ends at once.
    DebugLog(0, kLogScript, "MsgOut: window %d has no Chr; the text is not drawn\n", w.windowId);
    DrawTextRunN(run.text + pos, run.length - pos);
    if (context) context->textCursor = 0;
    return;
  }
  if (context && !MessageTextInstant(w)) {
    for (;;) {
      if (w.textSpeed > chr->waitCounter) {
        chr->waitCounter = WrapAdd(chr->waitCounter, FramePeriod);
        VmStatus |= kVmRepeat | kVmYield;
        context->textCursor = static_cast<uint32_t>(pos + 1);
        return;
      }
      const size_t n = CharacterLength(run, pos);
      DrawTextRunN(run.text + pos, n);
      SpendTime(*chr, w.textSpeed);
      chr->changed = 1;
      pos += n;
      if (pos >= run.length) {
        context->textCursor = 0;
        return;
      }
      // The next character is considered in this logic step: what the VM
      // would do on a repeat without yield, here without leaving.
      if (MessageTextInstant(w)) break;
    }
  }
  DrawTextRunN(run.text + pos, run.length - pos);
  SpendTime(*chr, w.textSpeed);
  chr->changed = 1;
  if (context) context->textCursor = 0;
  // A stand picture does not go on after text that has ended, unless it rests.
  FinishAutoDBChannelsAtMessageEnd();
}
