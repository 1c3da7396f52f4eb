// The simulation's action table: up to 1024 actions that scripts define, and
// the register references that say where the game state they test and change
// lies. All game state lives in registers; a reference of 0 or less is unset
// (reads give 0, writes do nothing), and every reference plus its offset is
// read and written through the register file's checked access. Register
// arithmetic wraps in 32 bits. Nothing here is saved.
#pragma once
#include <cstdint>

#include "script/registers.h"

inline constexpr int32_t kActionCount = 1024;
inline constexpr int32_t kActionRowCount = 8;
inline constexpr int32_t kActionPrincipalRow = 2;  // its blocks are the ones conditions read and effects change

struct SLGAction {
  int32_t category;  // first half of the id; ids are looked up only with a category above 0
  int32_t number;    // second half (0 or more)
  char name[64];
  char caption[256];
  char text[1024];
  char secondText[1024];
  uint32_t offerMask;      // offered only while it shares a bit with the offer word
  uint32_t flags;          // kActionFlag...
  uint32_t requiredState;  // bits that must be set in the state word
  uint32_t excludedState;  // bits that must be clear in it
  uint32_t selectorMask;   // bit s - 1 admits selector s
  int32_t kindBits;        // 1, 2, 4, ... 64 fix the kind to 1 to 7; any other value lets the caller choose
  int32_t place;
  int32_t freeWords[8];      // bits 0 and 1 of the third switch the lenient failure rule
  int32_t prerequisites[8];  // categories of actions done first; the list ends at the first 0
  int32_t requiredFlags[8];  // world flags (from 1) that must be set; the list ends at the first 0
  int32_t weights[8];        // of the eight parameters, in ten-thousandths
  int32_t anchors[4];        // x0, y0, x1, y1
  int32_t startDay;          // day counts: (year x 12 + month) x 30 + day
  int32_t lowerBounds[16];   // 0: no bound
  int32_t endDay;
  int32_t upperBounds[16];
  int32_t paramEffects[8];
  int32_t otherEffects[8];  // value, four counters, gauge 1, gauge 2, money
};

// Action flags.
enum : uint32_t {
  kActionGauge1Share = 0x1,      // condition 13 is the spent share; the gauge-1 change a share of the capacity
  kActionGauge2Share = 0x2,      // the same for condition 14 and gauge 2
  kActionCountsPlans = 0x4,      // condition 15 counts unaffordable planned actions; no money change
  kActionFifthValue = 0x8,       // condition 8 reads value block + 4
  kActionKeepsCategory = 0x100,  // the result block holds the category as it is (otherwise negated)
  kActionRepeatable = 0x400,     // no done test
  kActionSamePlace = 0x10000,
  kActionPrincipalPlace = 0x20000,
  kActionOtherPlace = 0x40000,
  kActionAfterGreat = 0x100000,  // earlier-outcome rules
  kActionAfterPoor = 0x200000,
  kActionAfterGreatOther = 0x400000,
  kActionAfterPoorOther = 0x800000,
  kActionAnyRequired = 0x10000000,  // one required state bit is enough
  kActionInverted = 0x80000000,
};

// AvailabilityWord bits: the reasons why an action is not available.
enum : uint32_t {
  kAvailNotOffered = 0x1,
  kAvailRequiredState = 0x2,
  kAvailExcludedState = 0x4,
  kAvailDone = 0x8,
  kAvailSelector = 0x10,
  kAvailPlace = 0x20,
  kAvailPrerequisite = 0x40,
  kAvailRequiredFlag = 0x80,
  kAvailDays = 0x100,
  kAvailWeightedSum = 0x200,
  kAvailEarlierOutcome = 0x1000,
  kAvailCondition0 = 0x8000,      // condition i: kAvailCondition0 << i
  kAvailNoSuchAction = 0x10000000,  // alone: the index names no action
  kAvailNotAvailable = 0x80000000,
};

// Effect mask bits of an outcome (sub-command 80).
enum : uint32_t {
  kEffectParameter0 = 0x1,  // parameter k: kEffectParameter0 << k
  kEffectValue = 0x100,
  kEffectCounter0 = 0x200,  // counter j: kEffectCounter0 << j
  kEffectGauge1 = 0x2000,
  kEffectGauge2 = 0x4000,
  kEffectMoney = 0x8000,
  kEffectDone = 0x10000,
  kEffectMarked = 0x20000,
  kEffectOffer = 0x40000,
  kEffectStateBits = 0x80000,
  kEffectStateBitMask = 0x7F000000,
  kEffectRolled = 0x80000000,  // the rolled outcome rather than a full success
};

// SLGStateRefs: sub-command 1.
struct SLGStateRefs {
  int32_t result;       // receives the result of every sub-command
  int32_t stateWord;
  int32_t doneSet;      // bit set by table index
  int32_t markedSet;
  int32_t offerWord;
  int32_t choicePosition;
  int32_t planTable;    // 32 registers of table indexes
  int32_t slotTable;    // 6 registers of table indexes
};
// SLGWorldRefs: sub-command 2; only the first three are used.
struct SLGWorldRefs {
  int32_t date;      // {year, month, day}
  int32_t money;
  int32_t worldFlags;  // bit set of flags numbered from 1
  int32_t unused[5];
};
// SLGRow: sub-command 3.
struct SLGRow {
  int32_t result;   // SLGResultBlock, ten registers
  int32_t params;   // SLGParamBlock, ten registers
  int32_t values;   // row 2: +0 the value, +4 read under kActionFifthValue
  int32_t counters; // row 2: four counters
  int32_t unused[4];
};

// Register offsets of a result block and a parameter block.
enum : int32_t {
  kResultIndex = 0,
  kResultAvailability = 1,
  kResultCategory = 2,
  kResultNumber = 3,
  kResultFlags = 4,
  kResultKind = 5,
  kResultPlace = 6,
  kResultSum = 7,
  kResultChance = 8,
  kResultTrials = 9,  // TrialOutcome: successes, score << 4, grades << 12
  kParamGauge1Capacity = 1,
  kParamGauge2Capacity = 3,
  kParamGauge1Level = 8,
  kParamGauge2Level = 9,
};

// Floor bits of the world flags' first register: a negative change of
// parameter k is dropped while its bit is set.
inline constexpr uint32_t kParameterFloorBits[8] = {0x100, 0x100, 0x200, 0x200, 0x400, 0x800, 0x200, 0x800};

// World flag bits of the chance bonuses.
enum : uint32_t {
  kWorldEarlyBonus = 0x10000,
  kWorldLateBonus = 0x20000,
  kWorldApartBonus = 0x40000,
  kWorldTogetherBonus = 0x80000,
};

struct SLGTable {
  SLGAction actions[kActionCount] = {};
  int32_t count = 0;
  SLGStateRefs stateRefs = {};
  SLGWorldRefs worldRefs = {};
  SLGRow rows[kActionRowCount] = {};
  // The first action of each category, which the prerequisites ask for many
  // times per list: built when first needed, dropped by every append and by
  // emptying the table. Open addressing; first -1 marks a free place.
  struct CategoryFirst {
    int32_t category;
    int32_t first;
  };
  CategoryFirst categoryFirst[2 * kActionCount] = {};
  bool categoryFirstBuilt = false;
};
extern SLGTable SLG;

// Empty table, every reference unset.
void ResetActions();

// The day count of a date and its parts: year = count / 360, month =
// (count / 30) mod 12, day = count mod 30, truncating.
int32_t ActionDayCount(int32_t year, int32_t month, int32_t day);

// Register access through a reference: unset (0 or less) reads 0 and writes
// nothing; otherwise the register reference + offset, checked. Inline: the
// availability test reads dozens of registers per action.
inline int32_t ReadRef(int32_t reference, int64_t offset) {
  return reference > 0 ? GetRegister(int64_t{reference} + offset) : 0;
}
inline void WriteRef(int32_t reference, int64_t offset, int32_t value) {
  if (reference > 0) SetRegister(int64_t{reference} + offset, value);
}
// Bit i (0 or more) of the bit set at reference: bit i mod 32 of register
// reference + i / 32. Clear when unset or i < 0.
inline bool TestRefBit(int32_t reference, int64_t bit) {
  if (reference <= 0 || bit < 0) return false;
  return (static_cast<uint32_t>(GetRegister(int64_t{reference} + bit / 32)) >> (bit % 32)) & 1u;
}
void SetRefBit(int32_t reference, int64_t bit);

// Appends an action with this id (the record keeps what an action defined
// there before held); its index, or -1 when the table is full.
int32_t AppendAction(int32_t category, int32_t number);
// Empties the table (the records keep their fields).
void ClearActions();

// The table index of the first action with this category and number
// (category above 0), or -1.
int32_t FindActionById(int32_t category, int32_t number);
// The first action of a category, or -1.
int32_t FirstActionOfCategory(int32_t category);

// The AvailabilityWord of action index with a selector; kind comes in as
// the caller's choice and goes out as the kind used (0 to 7). An index
// naming no action gives kAvailNoSuchAction alone and leaves kind.
uint32_t CheckActionAvailability(int32_t index, int32_t selector, int32_t* kind);
// Writes the result block of row: the action, its weighted sum and chance,
// and with roll not 0 ten trials (twenty draws of RandomA). 1, or 0 for a
// row outside 0 to 7 or an index naming no action (nothing written).
int32_t EvaluateAction(int32_t row, int32_t index, int32_t kind, uint32_t availability, int32_t roll);
// Sub-command 80: applies the outcome in the result block of row to the game
// state, the changes chosen by the effect mask. Nothing for a row outside 0
// to 7, a block whose action index names no action or whose kind lies
// outside 0 to 7.
void ApplyActionOutcome(int32_t row, uint32_t effectMask);

// The weighted sum of a parameter block: the sum of (P + k) x weight k /
// 10000, each term truncated.
int32_t ActionWeightedSum(const SLGAction& action, int32_t params);
