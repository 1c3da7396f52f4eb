/*
 * Runs the voice commands of scripts and keeps the system-voice table. Each handler first fetches
 * its operands, then asks ReplayGuard whether to stop, and only after that changes the shared
 * sound state. System voices are stored by SetSysVoice and played by PlaySystemVoice, which also
 * notes the variant it played so that a later call can ask for it again. The wait options and
 * track channels set by RunSEKWaitSet decide what IsVoiceBusy answers.
 */
#include "sound/voices.h"

#include <cstring>

#include "base/checked.h"
#include "base/sjis.h"
#include "progress/page_state.h"
#include "script/operands.h"
#include "script/random.h"
#include "script/reg_commands.h"
#include "script/registers.h"
#include "sound/channels.h"
#include "sound/sound_commands.h"
#include "sound/sound_state.h"

namespace {

constexpr int32_t kSysVoiceMaxGroup = kSysVoiceGroups - 1;
constexpr int32_t kSysVoiceMaxVariant = kSysVoiceVariants - 1;

// Indexes are not checked here. Group 0 and variant 0 hold no voices: their lastPick fields keep
// the last variant of all ([0][0]) and of each group ([group][0]).
SysVoiceEntry& Entry(int32_t group, int32_t variant) { return Sound.SysVoiceTable[group][variant]; }

// A zeroed entry fails these tests, so a variant that was not set takes no part in the random
// choice.
bool Usable(const SysVoiceEntry& e) {
  return e.group > 0 && e.variant > 0 && e.weight > 0 && (e.flags & kSysVoicePickable) && e.name[0] != '\0';
}

bool ChannelPlays(int32_t channel) {
  // A track without a channel counts as silent.
  if (channel < 0 || channel >= kSoundChannelCount) return false;
  uint32_t status = 0;
  return DSLgetStatus(channel, &status) == 1 && (status & kChannelPlaying) != 0;
}

}  // namespace

int IsVoiceBusy(int32_t track) {
  const int32_t bit = CurrentPageRead() ? kVoiceWaitRead : kVoiceWaitUnread;
  // With the option for this kind of page off, the answer is 0 even while a voice plays, so
  // nothing waits for it.
  if (!(VoiceWaitOptions & bit)) return 0;
  if (track == -1) {
    for (int32_t t = 0; t < kVoiceTrackCount; ++t)
      if (ChannelPlays(VoiceTrackTable[t])) return 1;
    return 0;
  }
  if (track < 0 || track >= kVoiceTrackCount) return 0;
  return ChannelPlays(VoiceTrackTable[track]) ? 1 : 0;
}

// Also forgets the last picks, which live in the same table.
int ClearSysVoiceTable() {
  std::memset(Sound.SysVoiceTable, 0, sizeof Sound.SysVoiceTable);
  return 0;
}

void SetSysVoice(int32_t group, int32_t variant, int32_t weight, int32_t flags, const char* name) {
  // Index 0 is refused because it is reserved for the last picks.
  if (group < 1 || group > kSysVoiceMaxGroup || variant < 1 || variant > kSysVoiceMaxVariant) return;
  SysVoiceEntry& e = Entry(group, variant);
  e.group = group;
  e.variant = variant;
  e.weight = weight;
  e.flags = flags;
  // The name is cleared in full before the copy, while lastPick is left as it was.
  std::memset(e.name, 0, sizeof e.name);
  CopySjisBounded(e.name, sizeof e.name, name ? name : "");
}

int PlaySystemVoice(int32_t channel, int32_t group, int32_t pick) {
  if (group < 1 || group > kSysVoiceMaxGroup) return 0;
  int32_t variant = pick;
  if (pick == kSysVoiceRandom) {
    // Summed in 64 bits, because fifteen 32-bit weights can pass the 32-bit limit; the sum is then
    // capped to what RandomA takes.
    int64_t total = 0;
    for (int32_t v = 1; v <= kSysVoiceMaxVariant; ++v)
      if (Usable(Entry(group, v))) total += Entry(group, v).weight;
    if (total <= 0) return 0;
    if (total > int64_t(UINT32_MAX)) total = UINT32_MAX;
    int64_t r = RandomA(static_cast<uint32_t>(total));
    variant = 0;
    // Walks the usable variants, taking each weight off r until it turns negative. With weight 3
    // on variant 1 and 5 on variant 4 the total is 8; a draw of 4 leaves 1 after variant 1 and -4
    // after variant 4, so 4 is picked.
    for (int32_t v = 1; v <= kSysVoiceMaxVariant && variant == 0; ++v) {
      if (!Usable(Entry(group, v))) continue;
      r -= Entry(group, v).weight;
      if (r < 0) variant = v;
    }
  } else if (pick == kSysVoiceGroupLast) {
    // Still 0 when the group has played nothing, which the range check below turns into "none".
    variant = Entry(group, 0).lastPick;
  } else if (pick == kSysVoiceAllLast) {
    // Only the variant number is remembered, so it is applied to the group asked for now, not to
    // the group that played it.
    variant = Entry(0, 0).lastPick;
  }
  if (variant < 1 || variant > kSysVoiceMaxVariant) return 0;
  // A variant given by number, or taken from a last pick, is not tested with Usable. The last
  // picks change only once something has played.
  if (PlaySoundFile(Entry(group, variant).name, channel, -1, -1, 100, 100) == 0) return 0;
  Entry(0, 0).lastPick = variant;
  Entry(group, 0).lastPick = variant;
  Entry(group, variant).lastPick = variant;
  return variant;
}

int IsSystemVoiceBusy(int32_t) { return ChannelPlays(kSystemVoiceChannel) ? 1 : 0; }

void RunVoiceInit(OperandCursor* cursor) {
  char unused[kSoundNameSize];
  int32_t objects[kVoiceTrackCount] = {0, 0, 0, 0};
  // The two strings are fetched only to bring the cursor to the four numbers.
  cursor = GetStringParam(cursor, unused, sizeof unused);
  cursor = GetStringParam(cursor, unused, sizeof unused);
  for (int32_t& o : objects) cursor = GetNumberParam(cursor, &o);
  if (ReplayGuard()) return;
  for (int t = 0; t < kVoiceTrackCount; ++t) VoiceTrackObjects[t] = objects[t];
}

void RunVoiceChrSet(OperandCursor* cursor) {
  int32_t chr = -1;
  // Filled apart from the table, so that a record is replaced whole or, in a replay or for a bad
  // number, not at all.
  VoiceChrRecordData r{};
  cursor = GetNumberParam(cursor, &chr);
  cursor = GetNumberParam(cursor, &r.voiceFlag);
  cursor = GetNumberParam(cursor, &r.face);
  for (int32_t& s : r.style) cursor = GetNumberParam(cursor, &s);
  for (auto& name : r.names) cursor = GetStringParam(cursor, name, sizeof name);
  if (ReplayGuard()) return;
  if (VoiceChrRecordData* target = CheckedAt(Sound.VoiceChrRecord, chr, "VoiceChrRecord")) *target = r;
}

void RunVoiceChrGet(OperandCursor* cursor) {
  int32_t reg = -1, chr = -1, item = -1;
  cursor = GetNumberParam(cursor, &reg);
  cursor = GetNumberParam(cursor, &chr);
  cursor = GetNumberParam(cursor, &item);
  if (ReplayGuard()) return;
  const VoiceChrRecordData* r = FindVoiceChr(chr);
  if (!r) return;
  if (item >= 0 && item <= 5) {
    if (reg < 0 || reg >= kRegisterCount) return;
    // Items 2 to 5 are the four style values, so item 3 reads style[1].
    RegisterFile[reg] = item == 0 ? r->voiceFlag : item == 1 ? r->face : r->style[item - 2];
  } else if (item >= 16 && item < 16 + kVoiceNameCount) {
    // 32 bytes into eight registers, only when all eight exist.
    if (reg < 0 || int64_t(reg) + kVoiceNameSize / 4 > kRegisterCount) return;
    std::memcpy(&RegisterFile[reg], r->names[item - 16], kVoiceNameSize);
  }
}

void RunSysVoice(OperandCursor* cursor) {
  int32_t op = -1;
  cursor = GetNumberParam(cursor, &op);
  // The operand list depends on the operation, so each branch fetches its own before it asks
  // ReplayGuard.
  if (op == 1) {
    int32_t group = 0, variant = 0, weight = 0, flags = 0;
    char file[kSoundNameSize] = "";
    cursor = GetNumberParam(cursor, &group);
    cursor = GetNumberParam(cursor, &variant);
    cursor = GetNumberParam(cursor, &weight);
    cursor = GetNumberParam(cursor, &flags);
    cursor = GetStringParam(cursor, file, sizeof file);
    if (ReplayGuard()) return;
    SetSysVoice(group, variant, weight, flags, file);
  } else if (op == 16) {
    int32_t channel = kSystemVoiceChannel, group = 0, pick = 0, reg = -1;
    cursor = GetNumberParam(cursor, &channel);
    cursor = GetNumberParam(cursor, &group);
    cursor = GetNumberParam(cursor, &pick);
    cursor = GetNumberParam(cursor, &reg);
    if (ReplayGuard()) return;
    int result = PlaySystemVoice(channel, group, pick);
    if (reg >= 0) SetRegister(reg, result);
  } else if (op == 17) {
    int32_t reg = -1, value = 0;
    cursor = GetNumberParam(cursor, &reg);
    cursor = GetNumberParam(cursor, &value);
    if (ReplayGuard()) return;
    if (reg >= 0) SetRegister(reg, IsSystemVoiceBusy(value));
  } else {
    if (ReplayGuard()) return;
    if (op == 0) ClearSysVoiceTable();
  }
}

void RunSEKWaitSet(OperandCursor* cursor) {
  int32_t op = 0, value = 0;
  int32_t channels[kVoiceTrackCount] = {kNoVoiceChannel, kNoVoiceChannel, kNoVoiceChannel, kNoVoiceChannel};
  cursor = GetNumberParam(cursor, &op);
  cursor = GetNumberParam(cursor, &value);
  for (int32_t& c : channels) cursor = GetNumberParam(cursor, &c);
  if (ReplayGuard()) return;
  // A value operation applies; any other code reads the options.
  if (IsValueOpCode(op))
    VoiceWaitOptions = ApplyValueOp(op, VoiceWaitOptions, value);
  else if (value >= 0)
    SetRegister(value, VoiceWaitOptions);
  // The four channels are stored whether the operation changed the options or only read them.
  for (int t = 0; t < kVoiceTrackCount; ++t) VoiceTrackTable[t] = channels[t];
}
