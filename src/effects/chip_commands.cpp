/*
 * Carries out the script commands that create, edit, free and step chips, working on the shared
 * chip table and its view. Each handler first reads all its operands, so the cursor moves past
 * them in a replay too, and only then asks ReplayGuard whether to stop. An emitter made here
 * spawns nothing until an update pass runs its spawn kind.
 */
#include "effects/chip_commands.h"

#include "base/debug_log.h"
#include "effects/chips.h"
#include "script/operands.h"
#include "script/reg_commands.h"

// Each row writes one record word, from the column of the chosen preset. Words without a row keep
// what AllocChip left, mostly 0. With period 1 and count 32, preset 1 tries 32 spawns a pass.
const ChipPresetWord ChipPresetTable[] = {
    {kChipSpawnKind, {1, 1, 1}},
    {kChipSpawnPeriod, {1, 1, 1}},
    {kChipSpawnCount, {2, 32, 2}},
    {kChipWarmUp, {250, 100, 400}},
    {kChipSetupKind, {2, 3, 4}},
    {kChipEmitterUpdate, {1, 1, 1}},
    {kChipParticleUpdate, {2, 3, 4}},
    {kChipDepthZero, {70, 70, 70}},
    {kChipDepthPlus, {45, 45, 45}},
    {kChipDepthMinus, {95, 90, 90}},
    {kChipScreenXMin, {-160, -160, -160}},
    {kChipScreenXMax, {960, 960, 960}},
    {kChipScreenYMin, {-120, -120, -120}},
    {kChipScreenYMax, {720, 720, 720}},
    {kChipKillBox + 0, {-4608, -1536, -4608}},
    {kChipKillBox + 1, {4608, 1536, 4608}},
    {kChipKillBox + 2, {-4608, -4608, -4608}},
    {kChipKillBox + 3, {1536, 1536, 1536}},
    {kChipKillBox + 4, {-4608, -1536, -4608}},
    {kChipKillBox + 5, {4608, 1536, 4608}},
    {kChipSpawnShape, {0x101, 0x101, 0x101}},
    {kChipSpawnLow + 0, {0, 0, 0}},
    {kChipSpawnLow + 1, {-1536, -1536, 1536}},
    {kChipSpawnLow + 2, {0, 0, 0}},
    {kChipSpawnHigh + 0, {3072, 1536, 1536}},
    {kChipSpawnHigh + 1, {-1536, -1536, 1536}},
    {kChipSpawnHigh + 2, {3072, 1536, 1536}},
    {kChipRadius3, {768, 0, 768}},
    {kChipBaseWobble, {0x880048, 0, 0x880048}},
    {kChipVelocity + 1, {6, 64, -8}},
    {kChipRadius2, {4, 0, 4}},
    {kChipBaseJitter + 1, {6, 0, 4}},
    {kChipAngleAccel + 0, {256, 0, 256}},
    {kChipAngleSpeedJitter + 0, {256, 0, 256}},
};

namespace {

// Its set-up kind 3 draws a line and takes no picture, so the picture and size operands are read
// but not stored.
constexpr int32_t kPresetStreak = 1;

}  // namespace

void RunChipMode(OperandCursor* cursor) {
  int32_t mode = 0;
  GetNumberParam(cursor, &mode);
  if (ReplayGuard()) return;
  // Only 1 has an effect, and a sprite is hidden when it is next projected, not here.
  SetChipModeWord(mode);
}

void RunChipAlloc(OperandCursor* cursor) {
  int32_t var = -1, preset = -1, first = 0, step = 0, end = 0, picture = 0, size = 0;
  for (int32_t* v : {&var, &preset, &first, &step, &end, &picture, &size}) GetNumberParam(cursor, v);
  if (ReplayGuard()) return;
  // Owner 0 makes the chip its own owner, hence an emitter; a full table gives id 0.
  const int32_t id = AllocChip(0);
  if (id != 0 && preset >= 0 && preset < kChipPresetCount) {
    int32_t* w = GetChipRecord(id)->words;
    for (const ChipPresetWord& row : ChipPresetTable) w[row.word] = row.value[preset];
    // The end is exclusive: first 100, step 2, end 106 lets particles use sprites 100, 102 and
    // 104.
    w[kChipSpriteFirst] = first;
    w[kChipSpriteStep] = step;
    w[kChipSpriteEnd] = end;
    if (preset != kPresetStreak) {
      w[kChipPicture] = picture;
      w[kChipSize] = size;
    }
    ResetChipView();
  }
  SetRegister(var, id);
}

void RunChipPrm(OperandCursor* cursor) {
  int32_t chip = 0, word = -1, value = 0, op = 0;
  for (int32_t* v : {&chip, &word, &value, &op}) GetNumberParam(cursor, v);
  if (ReplayGuard()) return;
  if (chip < 1 || chip > kChipCount || word < 0 || word >= kChipRecordWords) {
    DebugLog(0, kLogScript, "ChipPrm: chip %d word %d is not a chip word\n", chip, word);
    return;
  }
  int32_t* w = GetChipRecord(chip)->words;
  if (w[kChipOwner] < 1) {
    DebugLog(0, kLogScript, "ChipPrm: chip %d is free\n", chip);
    return;
  }
  // Any other op turns the command into a read, with value as the register number.
  if (!IsValueOpCode(op)) {
    SetRegister(value, w[word]);
    return;
  }
  if (value == 0 && (op == ValueOpDiv || op == ValueOpRem || op == ValueOpUDiv)) {
    DebugLog(0, kLogScript, "ChipPrm: chip %d word %d divided by 0, left as it was\n", chip, word);
    return;
  }
  // Clearing an emitter's owner word frees that record alone; its particles stay, unlike with
  // FreeChip.
  w[word] = ApplyValueOp(op, w[word], value);
  // An owner word of 0 or below frees the chip: its sprite goes with it and
  // the record is cleared, as every free record is.
  if (word == kChipOwner && w[kChipOwner] < 1) FreeChipRecord(chip);
}

void RunChipDel(OperandCursor* cursor) {
  int32_t chip = -1;
  GetNumberParam(cursor, &chip);
  if (ReplayGuard()) return;
  // Id 0 frees every chip, and an emitter takes its particles with it.
  FreeChip(chip);
}

void RunChipUpdate(OperandCursor* cursor) {
  int32_t n = 0;
  GetNumberParam(cursor, &n);
  if (ReplayGuard()) return;
  // Passes over an empty table change nothing.
  for (int32_t k = 0; k < n && ChipLiveCount() > 0; ++k) UpdateChips();
}
