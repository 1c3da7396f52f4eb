// The extended draw slots: 1501 parameter records that Chrs drawn with an
// extended mode name by number.
#include <bit>
#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "effects/effects_state.h"
#include "graphics/chr.h"
#include "script/reg_commands.h"

// Hands out numbered parameter slots to Chrs and reads, changes, saves and restores their
// contents. A slot's owner field holds the Chr's number and 0 means none, so Chr 0's slot is
// marked apart in Effects.Chr0Slot, and allocating, freeing and purging look at both. Freeing and
// purging drop only the ownership; the parameters stay as they were.
static_assert(std::endian::native == std::endian::little, "slot records are stored as they lie in memory");

namespace {

constexpr int32_t kNoSlot = 0;

// The record of slot 1 to 1501, or null (logged for anything but 0).
ExtDrawSlot* SlotAt(int32_t slot) {
  if (slot == kNoSlot) return nullptr;
  if (slot < 1 || slot > kExtDrawSlotCount) {
    // Numbers start at 1, so the exclusive limit is 1502.
    LogBadIndex("ExtDrawSlotTable", slot, kExtDrawSlotCount + 1);
    return nullptr;
  }
  return &Effects.ExtDrawSlotTable[slot - 1];
}

int32_t SlotNumber(const ExtDrawSlot& s) { return static_cast<int32_t>(&s - Effects.ExtDrawSlotTable) + 1; }

// The slot must already be 1 to 1501. Owner 0 alone does not prove it free, since Chr 0's slot
// shows that too.
bool SlotFree(int32_t slot) { return Effects.ExtDrawSlotTable[slot - 1].owner == 0 && Effects.Chr0Slot != slot; }

}  // namespace

int32_t* ExtDrawSlotParams(int32_t slot) {
  ExtDrawSlot* s = SlotAt(slot);
  return s ? s->params : nullptr;
}

// A Chr that already has a slot gets the same one back, otherwise the lowest free one. 0 means a
// bad Chr number or a full table.
int32_t AllocExtDrawSlot(int32_t chrId) {
  if (chrId < 0 || chrId >= kChrCount) {
    LogBadIndex("ExtDrawSlot owner", chrId, kChrCount);
    return kNoSlot;
  }
  if (chrId == 0) {
    if (Effects.Chr0Slot != kNoSlot) return Effects.Chr0Slot;
  } else {
    for (const ExtDrawSlot& s : Effects.ExtDrawSlotTable)
      if (s.owner == chrId) return SlotNumber(s);
  }
  for (int32_t slot = 1; slot <= kExtDrawSlotCount; ++slot) {
    if (!SlotFree(slot)) continue;
    if (chrId == 0)
      Effects.Chr0Slot = slot;
    else
      Effects.ExtDrawSlotTable[slot - 1].owner = chrId;
    return slot;
  }
  return kNoSlot;
}

int32_t FreeExtDrawSlot(int32_t slot) {
  ExtDrawSlot* s = SlotAt(slot);
  if (!s) return 0;
  s->owner = 0;
  if (Effects.Chr0Slot == slot) Effects.Chr0Slot = kNoSlot;
  return 0;
}

void PurgeExtDrawSlots() {
  for (ExtDrawSlot& s : Effects.ExtDrawSlotTable)
    if (s.owner != 0 && !ChrAt(s.owner)) s.owner = 0;
  // The loop passes over owner 0, so Chr 0 needs its own test.
  if (Effects.Chr0Slot != kNoSlot && !ChrAt(0)) Effects.Chr0Slot = kNoSlot;
}

int32_t AccessExtDrawParam(int32_t slot, int32_t n, int32_t value, int32_t op) {
  if (slot == kNoSlot) return 0;
  ExtDrawSlot* s = SlotAt(slot);
  if (!s) return 0;
  if (n < 0 || n >= kExtDrawParamCount) {
    LogBadIndex("ExtDrawSlot parameter", n, kExtDrawParamCount);
    return 0;
  }
  int32_t& p = s->params[n];
  switch (op) {
    // These divide signed here (the shared operation divides 35 unsigned);
    // a zero divisor leaves the parameter as it was.
    case ValueOpDiv:
    case ValueOpUDiv:
    case ValueOpRem:
      if (value == 0) {
        DebugLog(0, kLogScript, "ExtDrawSlot %d: P%d divided by 0, left as it was\n", slot, n);
        break;
      }
      p = op == ValueOpRem ? DefinedRem(p, value) : DefinedDiv(p, value);
      break;
    default: p = ApplyValueOp(op, p, value); break;
  }
  return p;
}

int ReadExtDrawSlotRecord(int32_t slot, uint8_t* out) {
  const ExtDrawSlot* s = SlotAt(slot);
  if (!s) {
    // The buffer is filled on failure too, so no old bytes are left in it.
    std::memset(out, 0, kExtDrawSlotRecordBytes);
    return 0;
  }
  std::memcpy(out, s, kExtDrawSlotRecordBytes);
  return 1;
}

// The Chr may land in another slot than the one saved, so go by the returned number. Parameters in
// a slot it already holds are overwritten.
int32_t RestoreExtDrawSlot(int32_t chrId, const uint8_t* saved) {
  const int32_t slot = AllocExtDrawSlot(chrId);
  if (slot == kNoSlot) return kNoSlot;
  ExtDrawSlot& s = Effects.ExtDrawSlotTable[slot - 1];
  std::memcpy(s.params, saved + sizeof s.owner, sizeof s.params);
  s.owner = chrId;  // 0 for Chr 0, whose slot the side word marks
  return slot;
}
