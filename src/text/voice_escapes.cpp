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

MessageWindow& Window() { return *CurrentMessageWindow.window; }

void Wait() { VmStatus |= kVmRepeat | kVmYield; }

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

// The codes into the slot's part codes (the animation layer's rule); false
// for a slot outside 0 to 19 (logged there).
bool StoreStandCodes(const StandOperands& o) { return StoreStandPartCodes(o.slot, o.codes, kStandPartCount); }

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
  if (!StandPrologue() || !StoreStandCodes(o)) return;
  if (o.length < 0) return;  // the codes alone
  // The timing step keeps the picture in step with text that is typed.
  const bool timing = o.length > 0 && !MessageTextInstant(Window());
  StartStandChannel(o.slot, BuildStandFullList(o.slot, false, timing, o.length));
}

void RunEscStandM(OperandCursor* cursor) {
  const StandOperands o = TakeStandOperands(cursor);
  if (!StandPrologue() || !StoreStandCodes(o)) return;
  int channel = -1;
  if (!StartStandChannel(o.slot, BuildStandShortList(o.slot, o.length), &channel)) return;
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
