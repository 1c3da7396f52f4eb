#include "effects/anim_channels.h"

#include <cstring>

#include "base/checked.h"
#include "base/little_endian.h"
#include "base/reset.h"

namespace {
// The animation machine's tables: plain data, zero at program start.
struct AnimChannelState {
  AutoDBChannelRecord AutoDBChannel[kAutoDBChannelCount] = {};
  AutoDBStepRecord AutoDBStep[kAutoDBStepCount] = {};
  AutoDBTargetRecord AutoDBTarget[kAutoDBTargetCount] = {};
};

// A record of 32-bit fields as its little-endian words.
template <class Record>
uint8_t* PutRecordWords(uint8_t* out, const Record& r) {
  static_assert(sizeof(Record) % 4 == 0);
  int32_t words[sizeof(Record) / 4];
  std::memcpy(words, &r, sizeof r);
  PutLeWords(out, words, sizeof(Record) / 4);
  return out + sizeof r;
}
// The record back from its little-endian words.
template <class Record>
const uint8_t* GetRecordWords(const uint8_t* in, Record& r) {
  static_assert(sizeof(Record) % 4 == 0);
  int32_t words[sizeof(Record) / 4];
  GetLeWords(in, words, sizeof(Record) / 4);
  std::memcpy(&r, words, sizeof r);
  return in + sizeof r;
}
AnimChannelState Anim;
}  // namespace

AutoDBChannelRecord (&AutoDBChannel)[kAutoDBChannelCount] = Anim.AutoDBChannel;
AutoDBStepRecord (&AutoDBStep)[kAutoDBStepCount] = Anim.AutoDBStep;
AutoDBTargetRecord (&AutoDBTarget)[kAutoDBTargetCount] = Anim.AutoDBTarget;

uint32_t AutoDBStepFlags(int64_t id) {
  const AutoDBStepRecord* step = CheckedAt(Anim.AutoDBStep, id, "AutoDBStep");
  return step ? step->flags : 0;
}

void WriteAutoDBState(uint8_t* out) {
  for (const AutoDBChannelRecord& c : Anim.AutoDBChannel) out = PutRecordWords(out, c);
  for (int i = 0; i < kAutoDBChannelCount; ++i) out = PutRecordWords(out, Anim.AutoDBTarget[i]);
  for (int i = 0; i < kAutoDBChannelCount; ++i) out = PutRecordWords(out, Anim.AutoDBStep[i]);
}

int CheckAutoDBState(const uint8_t* in, size_t size) {
  if (!in || size != kAutoDBStateSize) return 0;
  for (int i = 0; i < kAutoDBChannelCount; ++i) {
    const int32_t position =
        GetLeInt(in + i * sizeof(AutoDBChannelRecord) + offsetof(AutoDBChannelRecord, position));
    if (position < 0 || position >= kAutoDBListLength) return 0;
  }
  return 1;
}

int ReadAutoDBState(const uint8_t* in, size_t size) {
  if (!CheckAutoDBState(in, size)) return 0;
  for (AutoDBChannelRecord& c : Anim.AutoDBChannel) in = GetRecordWords(in, c);
  for (int i = 0; i < kAutoDBChannelCount; ++i) in = GetRecordWords(in, Anim.AutoDBTarget[i]);
  for (int i = 0; i < kAutoDBChannelCount; ++i) in = GetRecordWords(in, Anim.AutoDBStep[i]);
  return 1;
}

void UpdateAutoDBChannels(int32_t, int32_t) {}

void ResetAnimChannels() { ResetRecord(Anim); }
