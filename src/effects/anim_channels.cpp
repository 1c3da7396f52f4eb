/*
 * Keeps the animation machine's tables in one static record and starts, stops, marks, queries,
 * saves and restores its channels. A start takes the first free channel, copies in a step list and
 * zeroes the binding; queries and waits then follow that list through AutoDBListStep. Stand slots
 * keep their part codes in the first 20 step records, from which lists are built and handed to a
 * start. A stored block is checked before any table changes.
 */
#include "effects/anim_channels.h"

#include <cstring>

#include "base/checked.h"
#include "base/debug_log.h"
#include "base/little_endian.h"
#include "base/reset.h"

namespace {
// The animation machine's tables: plain data, zero at program start.
struct AnimChannelState {
  AutoDBChannelRecord AutoDBChannel[kAutoDBChannelCount] = {};
  AutoDBStepRecord AutoDBStep[kAutoDBStepCount] = {};
  AutoDBTargetRecord AutoDBTarget[kAutoDBTargetCount] = {};
  AutoDBBindingRecord AutoDBBinding[kAutoDBChannelCount] = {};
};
AnimChannelState Anim;

// A record of 32-bit fields as its little-endian words, and back.
template <class Record>
uint8_t* PutRecordWords(uint8_t* out, const Record& r) {
  // Whole words only: a tail shorter than 4 bytes would be lost in words[].
  static_assert(sizeof(Record) % 4 == 0);
  int32_t words[sizeof(Record) / 4];
  std::memcpy(words, &r, sizeof r);
  PutLeWords(out, words, sizeof(Record) / 4);
  return out + sizeof r;
}
template <class Record>
const uint8_t* GetRecordWords(const uint8_t* in, Record& r) {
  static_assert(sizeof(Record) % 4 == 0);
  int32_t words[sizeof(Record) / 4];
  GetLeWords(in, words, sizeof(Record) / 4);
  std::memcpy(&r, words, sizeof r);
  return in + sizeof r;
}

// Reduces modulo 2^32 without signed overflow: 2147483648 becomes -2147483648, which a step list
// reads as its end.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// Word w (1 to 16) of a step record: the flags, then the parameters.
int32_t* StepValueWord(AutoDBStepRecord& r, int w) {
  return w == 1 ? reinterpret_cast<int32_t*>(&r.flags) : &r.params[w - 2];
}

// The channels a wait chooses: a negative channel all of them, one above
// 19 none.
struct ChannelRange {
  // end is one past the last channel: 5 gives {5, 6}, -1 gives {0, 20}, and 20 gives {0, 0}, over
  // which a loop does nothing.
  int first, end;
};
ChannelRange ChooseChannels(int32_t channel) {
  if (channel < 0) return {0, kAutoDBChannelCount};
  if (channel >= kAutoDBChannelCount) return {0, 0};
  return {channel, channel + 1};
}

// The step ids of a stand slot's lists.
constexpr int32_t kStandPlaceholderStep = 2000;
constexpr int32_t kStandTimingStep = 1020;
constexpr int kStandLayers = 4;

// Every place starts as -1, so whatever Add does not fill ends the list.
struct ListBuilder {
  AutoDBStepList list;
  int count = 0;
  ListBuilder() {
    for (int k = 0; k < kAutoDBListLength; ++k) {
      list.ids[k] = -1;
      list.durations[k] = 0;
    }
  }
  void Add(int64_t id, int32_t duration) {
    if (count >= kAutoDBListLength) return;
    list.ids[count] = Wrap(id);
    list.durations[count++] = duration;
  }
};

// Widened to 64 bits so that the sums of step ids cannot overflow before Add wraps them.
void PartCodes(int32_t slot, int64_t (&p)[kStandPartCount]) {
  for (int k = 0; k < kStandPartCount; ++k) p[k] = GetStandPartCode(slot, k);
}
// Codes 2, 3 and 4 in parts 8, 9 and 10 give step 1234.
int64_t MotionStep(const int64_t (&p)[kStandPartCount]) { return 1000 + 100 * p[8] + 10 * p[9] + p[10]; }
int64_t ClosingStep(const int64_t (&p)[kStandPartCount]) { return 1900 + p[11]; }

}  // namespace

AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount] = Anim.AutoDBChannel;
AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount] = Anim.AutoDBStep;
AutoDBTargetRecord (&AutoDBTarget)[kAutoDBTargetCount] = Anim.AutoDBTarget;
AutoDBBindingRecord (&AutoDBBinding)[kAutoDBChannelCount] = Anim.AutoDBBinding;

int ClearAutoDB() {
  ResetRecord(Anim);
  return 1;
}

int ResetAutoDB() { return ClearAutoDB(); }

int RefreshAutoDBChannels() {
  for (AutoDBChannelRecord& c : Anim.AutoDBChannel)
    if (c.state & kAutoDBActive) c.state |= kAutoDBResolve | kAutoDBCapture;
  return 1;
}

int SetAutoDBTarget(int64_t index, int32_t kind, int32_t id) {
  AutoDBTargetRecord* t = CheckedAt(Anim.AutoDBTarget, index, "AutoDBTarget");
  if (!t) return 0;
  *t = AutoDBTargetRecord{kind, id};
  return 1;
}

int GetAutoDBTarget(AutoDBTargetRecord* out, int64_t index) {
  const AutoDBTargetRecord* t = CheckedAt(Anim.AutoDBTarget, index, "AutoDBTarget");
  if (!out || !t) return 0;
  *out = *t;
  return 1;
}

int SetAutoDBStep(int64_t index, int32_t type, const int32_t (&values)[kAutoDBStepValues]) {
  AutoDBStepRecord* s = CheckedAt(Anim.AutoDBStep, index, "AutoDBStep");
  if (!s) return 0;
  s->type = type;
  for (int w = 1; w <= kAutoDBStepValues; ++w) *StepValueWord(*s, w) = values[w - 1];
  return 1;
}

int GetAutoDBStep(int32_t* out, int64_t index) {
  AutoDBStepRecord* s = CheckedAt(Anim.AutoDBStep, index, "AutoDBStep");
  if (!out || !s) return 0;
  out[0] = s->type;
  for (int w = 1; w <= kAutoDBStepValues; ++w) out[w] = *StepValueWord(*s, w);
  return 1;
}

int FirstFreeAutoDBChannel() {
  for (int i = 0; i < kAutoDBChannelCount; ++i)
    if (!(Anim.AutoDBChannel[i].state & kAutoDBActive)) return i;
  return -1;
}

int StartAutoDBChannel(int32_t target, const int32_t (&ids)[kAutoDBListLength],
                       const int32_t (&durations)[kAutoDBListLength], int* channelOut) {
  const int i = FirstFreeAutoDBChannel();
  // With no free channel *channelOut stays unwritten, so a caller may read it only after a 1.
  if (i < 0) return 0;
  AutoDBChannelRecord& c = Anim.AutoDBChannel[i];
  c = AutoDBChannelRecord{};
  c.target = target;
  std::memcpy(c.stepIds, ids, sizeof c.stepIds);
  std::memcpy(c.durations, durations, sizeof c.durations);
  c.state = kAutoDBStartState;
  // The binding may still describe what the channel animated before, so it is dropped with the old
  // record.
  Anim.AutoDBBinding[i] = AutoDBBindingRecord{};
  if (channelOut) *channelOut = i;
  return 1;
}

int StopAutoDBChannel(int64_t channel) {
  AutoDBChannelRecord* c = CheckedAt(Anim.AutoDBChannel, channel, "AutoDBChannel");
  if (!c) return 0;
  *c = AutoDBChannelRecord{};
  Anim.AutoDBBinding[channel] = AutoDBBindingRecord{};
  return 1;
}

int32_t AutoDBListStep(const AutoDBChannelRecord& c, int64_t position) {
  if (position < 0 || position >= kAutoDBListLength) return -1;
  // Earlier places are tested too, since ids are stored untested: in 5, -1, 7 the 7 is a valid id
  // but lies past the end, so position 2 gives -1.
  for (int64_t p = 0; p <= position; ++p) {
    const int32_t id = c.stepIds[p];
    if (id < 0 || id >= kAutoDBStepCount) return -1;
  }
  return c.stepIds[position];
}

bool AutoDBListLoops(const AutoDBChannelRecord& c) {
  for (int p = 0; p < kAutoDBListLength; ++p) {
    const int32_t id = AutoDBListStep(c, p);
    if (id < 0) return false;
    if (Anim.AutoDBStep[id].flags & kAutoDBStepLooping) return true;
  }
  return false;
}

bool AutoDBListHolds(const AutoDBChannelRecord& c, int32_t type) {
  for (int p = 0; p < kAutoDBListLength; ++p) {
    const int32_t id = AutoDBListStep(c, p);
    if (id < 0) return false;
    if (Anim.AutoDBStep[id].type == type) return true;
  }
  return false;
}

bool AutoDBCurrentStepLoops(const AutoDBChannelRecord& c) {
  const int32_t id = AutoDBListStep(c, c.position);
  // An ended list counts as not looping, so a wait still sees such an active channel as busy.
  return id >= 0 && (Anim.AutoDBStep[id].flags & kAutoDBStepLooping);
}

bool AutoDBChannelsBusy(int32_t channel, int32_t all) {
  const ChannelRange r = ChooseChannels(channel);
  for (int i = r.first; i < r.end; ++i) {
    const AutoDBChannelRecord& c = Anim.AutoDBChannel[i];
    if ((c.state & kAutoDBActive) && (all != 0 || !AutoDBCurrentStepLoops(c))) return true;
  }
  return false;
}

bool FinishAutoDBChannels(int32_t channel, int32_t all) {
  const ChannelRange r = ChooseChannels(channel);
  bool marked = false;
  for (int i = r.first; i < r.end; ++i) {
    AutoDBChannelRecord& c = Anim.AutoDBChannel[i];
    if (!(c.state & kAutoDBActive) || (all == 0 && AutoDBCurrentStepLoops(c))) continue;
    // Sets the bit and leaves position and step alone. A channel marked before counts as marked
    // again.
    c.state |= kAutoDBFinished;
    marked = true;
  }
  return marked;
}

// Tests the whole list where FinishAutoDBChannels with all 0 tests the current step: a channel
// still on its way to a later looping step is left to run here, but would be marked there.
void FinishAutoDBChannelsAtMessageEnd() {
  for (AutoDBChannelRecord& c : Anim.AutoDBChannel)
    if ((c.state & kAutoDBActive) && !AutoDBListLoops(c)) c.state |= kAutoDBFinished;
}

uint32_t AutoDBStepFlags(int64_t id) {
  const AutoDBStepRecord* step = CheckedAt(Anim.AutoDBStep, id, "AutoDBStep");
  return step ? step->flags : 0;
}

int32_t GetStandPartCode(int slot, int part) {
  if (slot < 0 || slot >= kStandSlotCount || part < 0 || part >= kStandPartCount) return 0;
  // Part 0 sits in the flags word and parts 1 to 15 in the parameters, so SetAutoDBStep on steps 0
  // to 19 rewrites part codes.
  return *StepValueWord(Anim.AutoDBStep[slot], 1 + part);
}

void SetStandPartCode(int slot, int part, int32_t value) {
  if (slot < 0 || slot >= kStandSlotCount || part < 0 || part >= kStandPartCount) return;
  *StepValueWord(Anim.AutoDBStep[slot], 1 + part) = value;
}

bool StoreStandPartCodes(int32_t slot, const int32_t* codes, int count) {
  if (slot < 0 || slot >= kStandSlotCount) {
    DebugLog(0, kLogScript, "Stand slot %d outside 0 to %d: no part codes stored\n", slot, kStandSlotCount - 1);
    return false;
  }
  for (int k = 0; k < count && codes[k] >= 0; ++k) {
    // 312 stores 12 in part 3, 399 stores -1 there, and 1605 names part 16 and is passed over. A
    // later code for the same part wins.
    const int32_t part = codes[k] / 100, value = codes[k] % 100;
    if (part < kStandPartCount) SetStandPartCode(slot, part, value == 99 ? -1 : value);
  }
  return true;
}

AutoDBStepList BuildStandFullList(int32_t slot, bool placeholder, bool timing, int32_t length) {
  int64_t p[kStandPartCount];
  PartCodes(slot, p);
  ListBuilder b;
  // The first negative layer code ends the layers, even if later ones are set. With part 1 at 1,
  // part 2 at 2 and part 4 at 7, layer 1 gives 7 + 1000 + 100 + 100 + 100 = 1307.
  for (int i = 0; i < kStandLayers && p[3 + i] >= 0; ++i)
    b.Add(placeholder ? kStandPlaceholderStep : p[3 + i] + 1000 * p[1] + 50 * p[2] + 100 * i + 100, 0);
  // Here 0 also means none, unlike in the layer codes. Four layers, this step, motion, closing and
  // timing make 8, which just fills the list.
  if (p[7] > 0) b.Add(1000 + p[7], 0);
  b.Add(MotionStep(p), 0);
  b.Add(ClosingStep(p), 0);
  if (timing) b.Add(kStandTimingStep, length);
  return b.list;
}

AutoDBStepList BuildStandShortList(int32_t slot, int32_t length) {
  int64_t p[kStandPartCount];
  PartCodes(slot, p);
  ListBuilder b;
  b.Add(MotionStep(p), 0);
  // No timing step follows, so the closing step carries the length itself.
  b.Add(ClosingStep(p), length);
  return b.list;
}

int StartStandChannel(int32_t slot, const AutoDBStepList& list, int* channelOut) {
  // Slot 3 runs on target 53; the 64-bit sum lets a huge slot wrap rather than overflow.
  if (StartAutoDBChannel(Wrap(int64_t{kStandTargetBase} + slot), list.ids, list.durations, channelOut)) return 1;
  DebugLog(0, kLogScript, "Stand slot %d: all %d animation channels run; it does not start\n", slot,
           kAutoDBChannelCount);
  return 0;
}

void WriteAutoDBState(uint8_t* out) {
  // out must have room for kAutoDBStateSize bytes. Channels start at 0, targets at 2800 and steps
  // at 2960, and ReadAutoDBState relies on the same order. Bindings are left out.
  for (const AutoDBChannelRecord& c : Anim.AutoDBChannel) out = PutRecordWords(out, c);
  for (int i = 0; i < kAutoDBChannelCount; ++i) out = PutRecordWords(out, Anim.AutoDBTarget[i]);
  for (int i = 0; i < kAutoDBChannelCount; ++i) out = PutRecordWords(out, Anim.AutoDBStep[i]);
}

int CheckAutoDBState(const uint8_t* in, size_t size) {
  if (!in || size != kAutoDBStateSize) return 0;
  for (int i = 0; i < kAutoDBChannelCount; ++i) {
    // Read straight from the bytes, so a refusal touches no table: the position of channel 2 lies
    // at 2 x 140 + 36 = 316.
    const int32_t position =
        GetLeInt(in + i * sizeof(AutoDBChannelRecord) + offsetof(AutoDBChannelRecord, position));
    if (position < 0 || position >= kAutoDBListLength) {
      DebugLog(0, kLogScript, "AutoDB block: channel %d at list position %d (0 to %d)\n", i, position,
               kAutoDBListLength - 1);
      return 0;
    }
  }
  return 1;
}

int ReadAutoDBState(const uint8_t* in, size_t size) {
  if (!CheckAutoDBState(in, size)) return 0;
  for (AutoDBChannelRecord& c : Anim.AutoDBChannel) in = GetRecordWords(in, c);
  for (int i = 0; i < kAutoDBChannelCount; ++i) in = GetRecordWords(in, Anim.AutoDBTarget[i]);
  for (int i = 0; i < kAutoDBChannelCount; ++i) in = GetRecordWords(in, Anim.AutoDBStep[i]);
  // The old bindings describe the channels as they were before the load.
  for (AutoDBBindingRecord& b : Anim.AutoDBBinding) b = AutoDBBindingRecord{};
  return 1;
}

// The stand slots' part codes go as well, since they live in the step records.
void ResetAnimChannels() { ResetRecord(Anim); }
