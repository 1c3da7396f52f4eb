// The message escapes of character voices and stand pictures.
#include <cstdio>

#include "base/debug_log.h"
#include "effects/anim_channels.h"
#include "progress/global_save.h"
#include "progress/page_state.h"
#include "progress/skip.h"
#include "script/chr_scripts.h"
#include "script/operands.h"
#include "script/vm.h"
#include "sound/voice_chr.h"
#include "text/message_state.h"
#include "text/message_windows.h"

namespace {

constexpr int32_t kStandTargetBase = 50;  // the animation target of stand slot s is 50 + s
// The step ids a stand slot's list is built from.
constexpr int64_t kStandLayerBase = 100, kStandExtraBase = 1000, kStandMotionBase = 1000, kStandCloseBase = 1900;
constexpr int32_t kStandTimingStep = 1020;
constexpr int kStandLayers = 4;

MessageWindow& Window() { return *CurrentMessageWindow.window; }

void Wait() { VmStatus |= kVmRepeat | kVmYield; }

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The operands of \StandS( and \StandM(: length, slot and up to 16 codes
// (left out: -1; further ones are passed over).
struct StandOperands {
  int32_t length = -1, slot = -1;
  int32_t codes[kStandPartCount];
};
StandOperands TakeStandOperands(OperandCursor* cursor) {
  StandOperands o;
  for (int32_t& c : o.codes) c = -1;
  cursor = GetNumberParam(cursor, &o.length);
  cursor = GetNumberParam(cursor, &o.slot);
  for (int32_t& c : o.codes) cursor = GetNumberParam(cursor, &c);
  return o;
}

// The codes into the slot's part codes, up to the first negative one: part
// trunc(code / 100) takes code mod 100, 99 standing for none. False for a
// slot outside 0 to 19 (logged).
bool StoreStandCodes(const StandOperands& o, const char* escape) {
  if (o.slot < 0 || o.slot >= kStandSlotCount) {
    DebugLog(0, kLogScript, "%s: stand slot %d outside 0 to %d does nothing\n", escape, o.slot, kStandSlotCount - 1);
    return false;
  }
  for (int32_t code : o.codes) {
    if (code < 0) break;
    const int32_t part = code / 100, value = code % 100;
    if (part < kStandPartCount) SetStandPartCode(o.slot, part, value == 99 ? -1 : value);
  }
  return true;
}

struct StepList {
  int32_t ids[kAutoDBListLength];
  int32_t durations[kAutoDBListLength];
  int count;
  StepList() : ids{}, durations{}, count(0) {
    for (int32_t& id : ids) id = -1;
  }
  void Add(int64_t id, int32_t duration) {
    if (count >= kAutoDBListLength) return;
    ids[count] = Wrap(id);
    durations[count++] = duration;
  }
};

// The motion and closing steps that both lists end with.
void AddMotionAndClose(StepList& list, const int32_t (&p)[kStandPartCount], int32_t closeDuration) {
  list.Add(kStandMotionBase + 100 * int64_t{p[8]} + 10 * int64_t{p[9]} + p[10], 0);
  list.Add(kStandCloseBase + int64_t{p[11]}, closeDuration);
}

void PartCodes(int32_t slot, int32_t (&p)[kStandPartCount]) {
  for (int i = 0; i < kStandPartCount; ++i) p[i] = GetStandPartCode(slot, i);
}

// Whether a running channel rests: its current step is a looping one.
bool ChannelRests(const AutoDBChannelRecord& c) {
  if (c.position < 0 || c.position >= kAutoDBListLength) return false;
  const int32_t id = c.stepIds[c.position];
  return id >= 0 && id < kAutoDBStepCount && (AutoDBStep[id].flags & kAutoDBStepLooping);
}

// The stand escapes change the game's stand pictures: a replay of an old
// page for the backlog leaves them to the game.
bool StandPrologue() {
  BeginMessageCommand();
  return !MessageReplayHere();
}

}  // namespace

void RunEscVoice(OperandCursor* cursor) {
  int32_t track = 0, character = 0, number = 0, volume = 100;
  cursor = GetNumberParam(cursor, &track);
  cursor = GetNumberParam(cursor, &character);
  cursor = GetNumberParam(cursor, &number);
  GetNumberParam(cursor, &volume);
  BeginMessageCommand();
  if (track < 0 || track >= kVoiceTrackCount || character < 0 || character >= kVoiceChrCount) {
    DebugLog(0, kLogScript, "\\Voice(: track %d (0 to %d) or character %d (0 to %d) out of range; no voice\n", track,
             kVoiceTrackCount - 1, character, kVoiceChrCount - 1);
    return;
  }
  auto record = [&] {
    if (PageVoiceSet) return;
    PageVoice[0] = track;
    PageVoice[1] = character;
    PageVoice[2] = number;
    PageVoice[3] = volume;
    PageVoiceSet = 1;
  };
  // A replayed page keeps its voice for the backlog and plays nothing.
  if (MessageReplayHere()) {
    record();
    return;
  }
  const int32_t channel = VoiceTrackChannel(track);
  const int32_t owner = VoiceTrackObjects[track];
  if (owner != 0 && FindAnimContext(owner) >= 0) {
    DetachChrScript(owner);
    StopVoiceChannel(channel);
  }
  if (SkipFlags & kSkipFlagActive) return;
  if (SkipFlags & kSkipFlagAutoActive) {
    const int read = CurrentPageRead() ? 1 : 0;
    const bool waits = (VoiceWaitOptions & (read ? kVoiceWaitRead : kVoiceWaitUnread)) != 0;
    if (!(TextSpeedTable[read] > 0 || AutoWaitTime[read] > 0 || waits)) return;
  }
  if (!GetGlobalFlag(VoiceChrRecord[character].voiceFlag)) {
    StopVoiceChannel(channel);
    return;
  }
  char name[24];
  std::snprintf(name, sizeof name, "%02d_%05d", character, number);
  PlayVoiceOnChannel(channel, name, volume);
  record();
}

void RunEscStandS(OperandCursor* cursor) {
  const StandOperands o = TakeStandOperands(cursor);
  if (!StandPrologue() || !StoreStandCodes(o, "\\StandS(")) return;
  if (o.length < 0) return;  // the codes alone
  int32_t p[kStandPartCount];
  PartCodes(o.slot, p);
  StepList list;
  for (int k = 0; k < kStandLayers && p[3 + k] >= 0; ++k)
    list.Add(int64_t{p[3 + k]} + 100 * k + 1000 * int64_t{p[1]} + 50 * int64_t{p[2]} + kStandLayerBase, 0);
  if (p[7] > 0) list.Add(int64_t{p[7]} + kStandExtraBase, 0);
  AddMotionAndClose(list, p, 0);
  // The timing step keeps the picture in step with text that is typed.
  if (o.length > 0 && !MessageTextInstant(Window())) list.Add(kStandTimingStep, o.length);
  if (!StartAutoDBChannel(kStandTargetBase + o.slot, list.ids, list.durations))
    DebugLog(0, kLogScript, "\\StandS(: all %d animation channels run; slot %d does not start\n",
             kAutoDBChannelCount, o.slot);
}

void RunEscStandM(OperandCursor* cursor) {
  const StandOperands o = TakeStandOperands(cursor);
  if (!StandPrologue() || !StoreStandCodes(o, "\\StandM(")) return;
  int32_t p[kStandPartCount];
  PartCodes(o.slot, p);
  StepList list;
  AddMotionAndClose(list, p, o.length);
  int channel = -1;
  if (!StartAutoDBChannel(kStandTargetBase + o.slot, list.ids, list.durations, &channel)) {
    DebugLog(0, kLogScript, "\\StandM(: all %d animation channels run; slot %d does not start\n",
             kAutoDBChannelCount, o.slot);
    return;
  }
  // Text drawn at once: the stand picture takes its end values at once too.
  if (o.length > 0 && MessageTextInstant(Window())) AutoDBChannel[channel].state |= kAutoDBJumpAlways;
}

void RunEscStandW(OperandCursor*) {
  if (!StandPrologue()) return;
  for (const AutoDBChannelRecord& c : AutoDBChannel) {
    if ((c.state & kAutoDBActive) && !ChannelRests(c)) {
      Wait();
      return;
    }
  }
}

void RunEscStandE(OperandCursor*) {
  if (!StandPrologue()) return;
  bool finishing = false;
  for (AutoDBChannelRecord& c : AutoDBChannel) {
    if (!(c.state & kAutoDBActive) || ChannelRests(c)) continue;
    c.state |= kAutoDBFinished;
    finishing = true;
  }
  if (finishing) Wait();
}
