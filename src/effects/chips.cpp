// Chip particles: the ChipTable, its kind routines and the chip pass, the
// chip view with its projection and camera, and the saved emitter record.
#include "effects/chips.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/arith.h"
#include "base/checked.h"
#include "base/debug_log.h"
#include "base/reset.h"
#include "effects/effects_view.h"
#include "effects/saved_chip.h"
#include "graphics/chr.h"
#include "graphics/graphics_numbers.h"
#include "graphics/surface.h"
#include "script/chr_scripts.h"
#include "script/random.h"

static_assert(std::endian::native == std::endian::little, "chip records are stored as they lie in memory");

namespace {

constexpr int32_t kNoSprite = -1;
constexpr int32_t kNoDepth = INT32_MIN;    // ProjectChip without a sprite
constexpr int32_t kStreakMode = 6 + 1;     // extended mode 6 (thick line), stored + 1
constexpr int32_t kBlendAdditive = 2;
constexpr int32_t kAngleUnits = 65536;

// The line parameters of a streak's thick line: colour, the start and end,
// then the three trail points between them.
enum : int {
  kLineColour = 1, kLineStartX = 2, kLineStartY = 3, kLineEndX = 4, kLineEndY = 5,
  kLineWidth = 6, kLineParam7 = 7, kLineParam8 = 8, kTrail1X = 9, kTrail1Y = 10,
  kTrail2X = 11, kTrail2Y = 12, kTrail3X = 13, kTrail3Y = 14,
};

struct ChipState {
  ChipRecord table[kChipCount] = {};  // id n at index n - 1
  int32_t hint = 1;
  int32_t live = 0;
  int32_t modeWord = 0;
  // A kind word outside 0-4 is logged once for the chip holding it.
  uint8_t badKindLogged[kChipCount] = {};
  // Bit n - 1: chip n may live (every chip whose owner word is above 0 has
  // its bit), so that the sweeps pass over free records without reading
  // them.
  uint64_t liveBits[kChipCount / 64] = {};
  View3DRecord view;
};
ChipState Chips;

const ChipRecord kZeroChip = {};

int32_t* Words(int32_t id) { return Chips.table[id - 1].words; }

void MarkLive(int32_t id) { Chips.liveBits[(id - 1) >> 6] |= uint64_t{1} << ((id - 1) & 63); }
void MarkFree(int32_t id) { Chips.liveBits[(id - 1) >> 6] &= ~(uint64_t{1} << ((id - 1) & 63)); }
// The first id from `from` on whose bit is set, read afresh (chips made
// during a sweep are reached by it); kChipCount + 1 when none.
int32_t NextLive(int32_t from) {
  if (from > kChipCount) return kChipCount + 1;
  int i = (from - 1) >> 6;
  uint64_t bits = Chips.liveBits[i] & (~uint64_t{0} << ((from - 1) & 63));
  while (bits == 0) {
    if (++i == kChipCount / 64) return kChipCount + 1;
    bits = Chips.liveBits[i];
  }
  return i * 64 + std::countr_zero(bits) + 1;
}
// The first id from `from` on whose bit is clear; kChipCount + 1 when none.
int32_t NextClear(int32_t from) {
  if (from > kChipCount) return kChipCount + 1;
  int i = (from - 1) >> 6;
  uint64_t bits = ~Chips.liveBits[i] & (~uint64_t{0} << ((from - 1) & 63));
  while (bits == 0) {
    if (++i == kChipCount / 64) return kChipCount + 1;
    bits = ~Chips.liveBits[i];
  }
  return i * 64 + std::countr_zero(bits) + 1;
}
bool ValidId(int64_t id) { return id >= 1 && id <= kChipCount; }
bool IsFree(int32_t id) { return Words(id)[kChipOwner] <= 0; }
bool IsEmitter(int32_t id) { return Words(id)[kChipOwner] == id; }

// The record whose words 50-52, 70-72 and 90-92 move the chip: its owner
// when that is an emitter, else a record of zeros.
const int32_t* EmitterWords(const int32_t* w) {
  const int32_t e = w[kChipOwner];
  return ValidId(e) && IsEmitter(e) ? Words(e) : kZeroChip.words;
}

// The Chr table's entries, read in place: a particle's step looks its
// sprite up several times, and the free-sprite search walks the range.
ChrRecord* const* const ChrEntries = ChrTableEntries();

// The sprite Chr of an id in 0-1499 (Chr 1500 is the main context), or null.
inline ChrRecord* SpriteChr(int64_t id) { return id >= 0 && id < kSpriteChrCount ? ChrEntries[id] : nullptr; }
void FreeSprite(int32_t id) {
  if (id >= 0 && id < kSpriteChrCount) FreeChr(id);
}

uint32_t Rand(int32_t n) { return RandomA(static_cast<uint32_t>(n)); }
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
void AddTo(int32_t& word, int64_t v) { word = Wrap(static_cast<int64_t>(word) + v); }
// word += rand(jitter) when the jitter is not 0, drawn from the caller's
// copy of the random state.
inline void Jitter(int32_t& word, int32_t jitter, uint32_t& random) {
  if (jitter != 0) word = Wrap(int64_t{word} + RandomAFrom(random, static_cast<uint32_t>(jitter)));
}
// A 16.16 product with a 64-bit intermediate.
int64_t Fixed(int64_t v, int32_t f) { return (v * f) >> 16; }

// The wobble of one component: `flags` is its byte of a wobble-flags word.
// Only a byte with any of the bits 0xFC wobbles (callers test it first).
inline int64_t Wobble(uint32_t flags, int32_t radius, const int32_t* angles) {
  int64_t v = radius;
  if (flags & 0x04) v = Fixed(v, FixedCos(angles[0]));
  if (flags & 0x08) v = Fixed(v, FixedSin(angles[0]));
  if (flags & 0x10) v = Fixed(v, FixedCos(angles[1]));
  if (flags & 0x20) v = Fixed(v, FixedSin(angles[1]));
  if (flags & 0x40) v = Fixed(v, FixedCos(angles[2]));
  if (flags & 0x80) v = Fixed(v, FixedSin(angles[2]));
  return v;
}
uint32_t FlagByte(int32_t word, int component) { return (static_cast<uint32_t>(word) >> (8 * component)) & 0xFF; }
bool Wobbles(uint32_t flags) { return (flags & 0xFC) != 0; }

// ChipMode 1: the sprite's shown flag goes onto its show stack (while it
// holds fewer than three) and the sprite is hidden.
void ApplyChipMode(ChrRecord* chr) {
  if (!chr || Chips.modeWord != 1) return;
  PushChrShown(*chr);
  chr->shown = 0;
}

// Runs the routine a kind word names; a kind outside 0-4 runs as kind 0.
int RunKind(int32_t id, int word, int base) {
  int32_t kind = Words(id)[word];
  if (kind < 0 || kind >= kChipKindCount) {
    if (!Chips.badKindLogged[id - 1]) {
      Chips.badKindLogged[id - 1] = 1;
      DebugLog(0, kLogScript, "Chip %d: kind %d in word %d is not 0 to 4, nothing run\n", id, kind, word);
    }
    kind = 0;
  }
  return ChipKindTable[base + kind](id);
}

// Zeroes a chip's record and gives its id back to the table; its sprite
// (word 10, 0 to 1499) is deleted first.
void ReleaseChip(int32_t id) {
  FreeSprite(Words(id)[kChipSprite]);
  Chips.table[id - 1] = ChipRecord{};
  Chips.badKindLogged[id - 1] = 0;
  MarkFree(id);
  if (id < Chips.hint) Chips.hint = id;
  if (Chips.live > 0) --Chips.live;
}

// The alpha a depth gives a sprite, or hidden past +1; then the mode rule.
void FadeByDepth(const int32_t* w, int32_t depth) {
  ChrRecord* chr = SpriteChr(w[kChipSprite]);
  if (!chr) return;
  if (depth <= 65536)
    chr->alpha = depth <= 49152 ? 255 : (65536 - depth) * 255 / 16384;
  else
    chr->shown = 0;
  ApplyChipMode(chr);
}

// The kill box on B (the particle dies with its sprite) and the screen box
// on the sprite's place (hidden). 0 when the particle died.
int ApplyChipBoxes(int32_t id) {
  const int32_t* w = Words(id);
  for (int i = 0; i < 3; ++i) {
    const int32_t b = w[kChipBase + i];
    if (b < w[kChipKillBox + 2 * i] || b > w[kChipKillBox + 2 * i + 1]) {
      FreeChip(id);
      return 0;
    }
  }
  ChrRecord* chr = SpriteChr(w[kChipSprite]);
  if (!chr) return 1;
  if (chr->x < w[kChipScreenXMin] || chr->x > w[kChipScreenXMax] || chr->y < w[kChipScreenYMin] ||
      chr->y > w[kChipScreenYMax])
    chr->shown = 0;
  ApplyChipMode(chr);
  return 1;
}

// The particle's sprite, or the particle freed (0) when it is gone.
ChrRecord* LiveSprite(int32_t id) {
  ChrRecord* chr = SpriteChr(Words(id)[kChipSprite]);
  if (!chr) FreeChip(id);
  return chr;
}

// The first sprite of a particle, from its emitter's range: words 10 and
// 11 name it, 13 ends its own range. -1 when none is free.
int32_t TakeSprite(int32_t id) {
  int32_t* w = Words(id);
  const int32_t emitter = w[kChipOwner];
  const int32_t s = ValidId(emitter) ? PickChipSprite(emitter) : kNoSprite;
  if (s < 0) return kNoSprite;
  w = Words(id);
  w[kChipSprite] = w[kChipSpriteFirst] = s;
  w[kChipSpriteEnd] = WrapAdd(s, w[kChipSpriteStep]);
  return s;
}

// The picture of sprite and twinkle particles: word 95's surface, its cell
// (word 96) or the whole picture with the anchor at its centre.
void SetSpritePicture(const int32_t* w, ChrRecord* chr, int32_t s) {
  chr->sourceSurface = w[kChipPicture];
  const SurfRecord* surf = w[kChipPicture] >= 0 ? GetSurf(w[kChipPicture]) : nullptr;
  if (surf) {
    if (surf->cellTable && surf->cellCount > 0) {
      SetChrCell(s, w[kChipCell], -1);
    } else {
      chr->sourceX = chr->sourceY = 0;
      chr->sourceWidth = surf->width;
      chr->sourceHeight = surf->height;
      chr->anchorX = surf->width / 2;
      chr->anchorY = surf->height / 2;
    }
  }
  chr->blendMode = kBlendAdditive;
  chr->alpha = 255;
}

void PositionFromBase(int32_t* w) {
  for (int i = 0; i < 3; ++i) w[kChipPosition + i] = w[kChipBase + i];
}

// A speed of |word 57| at most in a random direction of the x-z plane.
uint32_t SpeedMagnitude(const int32_t* w) {
  const int32_t v = w[kChipVelocity + 1];
  return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

int KindReturnZero(int32_t) { return ReturnZero(); }

int SpawnChipParticle(int32_t e) {
  // Only an emitter spawns: a particle set up as a spawner would recurse.
  if (!IsEmitter(e)) return 0;
  const int32_t id = AllocChip(e);
  if (id == 0) return 0;
  std::memcpy(Words(id), Words(e), kChipRecordBytes);
  int32_t* w = Words(id);
  w[kChipId] = id;
  // The copied word 10 is the emitter's cursor, the newest particle's
  // sprite: until its set-up takes one the particle has none, so that a
  // failed set-up does not delete that sprite with it.
  w[kChipSprite] = kNoSprite;
  int32_t r[3];
  for (int i = 0; i < 3; ++i) r[i] = Wrap(int64_t{w[kChipSpawnLow + i]} + Rand(WrapSub(w[kChipSpawnHigh + i], w[kChipSpawnLow + i])));
  const int32_t shape = w[kChipSpawnShape];
  const int32_t a = static_cast<int32_t>(Rand(kAngleUnits));
  int32_t* b = &w[kChipBase];
  for (int i = 0; i < 3; ++i) b[i] = r[i];
  if (shape == kChipShapeSphere) {
    const int32_t bAngle = static_cast<int32_t>(Rand(kAngleUnits));
    b[0] = Wrap(Fixed(Fixed(r[0], FixedCos(a)), FixedCos(bAngle)));
    b[1] = Wrap(Fixed(r[1], FixedSin(a)));
    b[2] = Wrap(Fixed(r[2], FixedSin(bAngle)));
  } else if ((shape & 0xFF) == 0x11) {
    b[0] = Wrap(Fixed(r[0], FixedCos(a)));
    b[1] = Wrap(Fixed(r[1], FixedSin(a)));
  } else if ((shape & 0xFF0) == 0x110) {
    b[1] = Wrap(Fixed(r[1], FixedCos(a)));
    b[2] = Wrap(Fixed(r[2], FixedSin(a)));
  } else if ((shape & 0xF0F) == 0x101) {
    b[2] = Wrap(Fixed(r[2], FixedCos(a)));
    b[0] = Wrap(Fixed(r[0], FixedSin(a)));
  }
  if (RunKind(id, kChipSetupKind, 0) == 0) {
    if (!IsFree(id)) FreeChip(id);
    return 0;
  }
  return 1;
}

int SetupSpriteParticle(int32_t id) {
  const int32_t s = TakeSprite(id);
  if (s < 0) return 0;
  int32_t* w = Words(id);
  ChrRecord* chr = SpriteChr(s);
  if (!chr) return 0;
  SetSpritePicture(w, chr, s);
  w[kChipAngles + 2] = static_cast<int32_t>(Rand(kAngleUnits));
  PositionFromBase(w);
  FadeByDepth(w, ProjectChip(id));
  return 1;
}

int SetupStreakParticle(int32_t id) {
  const int32_t s = TakeSprite(id);
  if (s < 0) return 0;
  int32_t* w = Words(id);
  ChrRecord* chr = SpriteChr(s);
  if (!chr) return 0;
  chr->blendMode = 0;
  chr->alpha = 255;
  chr->extDrawSlot = AllocExtDrawSlot(s);
  chr->extDrawMode = kStreakMode;
  if (int32_t* p = ExtDrawSlotParams(chr->extDrawSlot)) {
    p[kLineColour] = 0xFFFFF;
    p[kLineWidth] = 1;
    p[kLineParam7] = 0;
    p[kLineParam8] = 0;
  }
  const int32_t a = static_cast<int32_t>(Rand(kAngleUnits));
  w[kChipAngles + 2] = a;
  const uint32_t m = SpeedMagnitude(w);
  w[kChipVelocity + 0] = Wrap(Fixed(RandomA(m) >> 3, FixedCos(a)));
  w[kChipVelocity + 2] = Wrap(Fixed(RandomA(m) >> 3, FixedSin(w[kChipAngles + 2])));
  PositionFromBase(w);
  ProjectChip(id);
  if (int32_t* p = ExtDrawSlotParams(chr->extDrawSlot)) {
    for (int k : {kLineStartX, kLineEndX, kTrail1X, kTrail2X, kTrail3X}) p[k] = chr->x;
    for (int k : {kLineStartY, kLineEndY, kTrail1Y, kTrail2Y, kTrail3Y}) p[k] = chr->y;
  }
  return 1;
}

int SetupTwinkleParticle(int32_t id) {
  const int32_t s = TakeSprite(id);
  if (s < 0) return 0;
  int32_t* w = Words(id);
  ChrRecord* chr = SpriteChr(s);
  if (!chr) return 0;
  SetSpritePicture(w, chr, s);
  const int32_t a = static_cast<int32_t>(Rand(kAngleUnits));
  w[kChipAngles + 2] = a;
  const uint32_t m = SpeedMagnitude(w);
  w[kChipVelocity + 0] = Wrap(Fixed(int64_t{RandomA(m)}, FixedCos(a) * 2));
  w[kChipVelocity + 2] = Wrap(Fixed(int64_t{RandomA(m)}, FixedSin(a) * 2));
  w[kChipAngles + 2] = static_cast<int32_t>(Rand(kAngleUnits));
  w[kChipTwinklePhase] = static_cast<int32_t>(Rand(kAngleUnits));
  PositionFromBase(w);
  ProjectChip(id);
  return 1;
}

int UpdateCameraEmitter(int32_t id) { return PlaceCameraFromChip(id); }

// The sprite and twinkle particles' chance of a new third wobble speed.
void RedrawAngleSpeed(int32_t* w) {
  if (Rand(100) == 0) w[kChipAngleSpeed + 2] = static_cast<int32_t>(Rand(kAngleUnits));
}

int UpdateSpriteParticle(int32_t id) {
  if (!LiveSprite(id)) return 0;
  MoveChip(id);
  RedrawAngleSpeed(Words(id));
  const int32_t d = ProjectChip(id);
  FadeByDepth(Words(id), d);
  return ApplyChipBoxes(id);
}

int UpdateStreakParticle(int32_t id) {
  ChrRecord* chr = LiveSprite(id);
  if (!chr) return 0;
  MoveChip(id);
  ProjectChip(id);
  if (int32_t* p = ExtDrawSlotParams(chr->extDrawSlot)) {
    p[kLineStartX] = p[kTrail1X], p[kLineStartY] = p[kTrail1Y];
    p[kTrail1X] = p[kTrail2X], p[kTrail1Y] = p[kTrail2Y];
    p[kTrail2X] = p[kTrail3X], p[kTrail2Y] = p[kTrail3Y];
    p[kTrail3X] = p[kLineEndX], p[kTrail3Y] = p[kLineEndY];
    p[kLineEndX] = chr->x, p[kLineEndY] = chr->y;
  }
  return ApplyChipBoxes(id);
}

int UpdateTwinkleParticle(int32_t id) {
  ChrRecord* chr = LiveSprite(id);
  if (!chr) return 0;
  MoveChip(id);
  int32_t* w = Words(id);
  RedrawAngleSpeed(w);
  ProjectChip(id);
  AddTo(w[kChipTwinklePhase], Rand(512));
  chr->alpha = 127 + static_cast<int32_t>((int64_t{FixedSin(w[kChipTwinklePhase])} * 128) >> 16);
  return ApplyChipBoxes(id);
}

Vector4 Row(const Matrix4& m, int i) { return Vector4{m.m[i][0], m.m[i][1], m.m[i][2], m.m[i][3]}; }

}  // namespace

const ChipKindRoutine ChipKindTable[2 * kChipKindCount] = {
    KindReturnZero,      SpawnChipParticle,    SetupSpriteParticle,  SetupStreakParticle,   SetupTwinkleParticle,
    KindReturnZero,      UpdateCameraEmitter,  UpdateSpriteParticle, UpdateStreakParticle,  UpdateTwinkleParticle,
};

int ReturnZero() { return 0; }

ChipRecord* GetChipRecord(int64_t id) {
  if (!ValidId(id)) {
    LogBadIndex("ChipTable", id, kChipCount + 1);
    return nullptr;
  }
  return &Chips.table[id - 1];
}
int32_t ChipLiveCount() { return Chips.live; }
int32_t ChipNextFreeHint() { return Chips.hint; }
void SetChipModeWord(int32_t mode) { Chips.modeWord = mode; }
int32_t GetChipModeWord() { return Chips.modeWord; }

int32_t AllocChip(int32_t owner) {
  const int32_t id = Chips.hint;
  if (!ValidId(id)) return 0;
  // A free record is zero; one a script freed by its owner word is cleared.
  Chips.table[id - 1] = ChipRecord{};
  Chips.badKindLogged[id - 1] = 0;
  int32_t* w = Words(id);
  w[kChipId] = id;
  w[kChipOwner] = owner == 0 ? id : owner;
  w[kChipSprite] = kNoSprite;
  MarkLive(id);
  ++Chips.live;
  // The bits mark every chip that is not free, so the first clear bit is
  // the next free record without reading the records between.
  Chips.hint = NextClear(id + 1);
  return id;
}

int FreeChip(int32_t id) {
  if (id < 0 || id > kChipCount) return 0;
  if (id == 0) {
    int any = 0;
    for (int32_t i = NextLive(1); i <= kChipCount; i = NextLive(i + 1))
      if (!IsFree(i)) ReleaseChip(i), any = 1;
    for (ChipRecord& r : Chips.table) r = ChipRecord{};
    std::memset(Chips.badKindLogged, 0, sizeof Chips.badKindLogged);
    std::memset(Chips.liveBits, 0, sizeof Chips.liveBits);
    Chips.live = 0;
    Chips.hint = 1;
    return any;
  }
  if (IsFree(id)) return 0;
  if (!IsEmitter(id)) {
    ReleaseChip(id);
    return 1;
  }
  for (int32_t i = NextLive(1); i <= kChipCount; i = NextLive(i + 1))
    if (Words(i)[kChipOwner] == id) ReleaseChip(i);
  return 1;
}

void FreeChipRecord(int32_t id) {
  if (ValidId(id)) ReleaseChip(id);
}

int UpdateChips() {
  int result = 0;
  if (Chips.live < 1) return 0;
  for (int32_t id = NextLive(1); id <= kChipCount; id = NextLive(id + 1))
    if (IsEmitter(id)) result |= RunKind(id, kChipEmitterUpdate, kChipUpdateKinds);
  if (Chips.live < 1) return result;
  for (int32_t id = NextLive(1); id <= kChipCount; id = NextLive(id + 1)) {
    if (IsFree(id)) continue;
    if (!IsEmitter(id)) {
      result |= RunKind(id, kChipParticleUpdate, kChipUpdateKinds);
      continue;
    }
    int32_t* w = Words(id);
    if (w[kChipSpawnCounter] < w[kChipSpawnPeriod]) ++w[kChipSpawnCounter];
    if (w[kChipSpawnCounter] >= w[kChipSpawnPeriod]) {
      // More spawns than the table holds cannot take a chip: the count is
      // cut there, so a huge word cannot stall the step.
      const int32_t n = w[kChipSpawnCount] < kChipCount ? w[kChipSpawnCount] : kChipCount;
      for (int32_t k = 0; k < n && IsEmitter(id); ++k) result |= RunKind(id, kChipSpawnKind, 0);
      if (!IsFree(id)) Words(id)[kChipSpawnCounter] = 0;
    }
  }
  return result;
}

int32_t PickChipSprite(int32_t emitterId) {
  if (!ValidId(emitterId) || !IsEmitter(emitterId)) return kNoSprite;
  int32_t* w = Words(emitterId);
  const int64_t first = w[kChipSpriteFirst], step = w[kChipSpriteStep];
  // Ids from 1500 on are never taken (1500 is the main context).
  const int64_t end = w[kChipSpriteEnd] < kSpriteChrCount ? w[kChipSpriteEnd] : kSpriteChrCount;
  if (step <= 0 || end <= first) return kNoSprite;
  if (w[kChipSprite] < first) w[kChipSprite] = static_cast<int32_t>(first);
  const int64_t start = w[kChipSprite];
  auto takes = [&](int64_t c) { return c >= 0 && c >= first && c < end && !SpriteChr(c); };
  int64_t found = -1;
  if (takes(start)) {
    found = start;
  } else {
    int64_t c = start;
    bool wrapped = false;
    for (;;) {
      c += step;
      if (c >= end) {
        if (wrapped) break;
        c = first;
        wrapped = true;
      }
      if (wrapped && c >= start) break;
      // Ids below 0 are skipped a whole number of steps at once.
      if (c < 0) c += (-c + step - 1) / step * step;
      if (c >= end || (wrapped && c >= start)) continue;
      if (takes(c)) {
        found = c;
        break;
      }
    }
  }
  if (found < 0) return kNoSprite;
  if (!CreateChr(found) || !SpriteChr(found)) return kNoSprite;
  Words(emitterId)[kChipSprite] = static_cast<int32_t>(found);
  return static_cast<int32_t>(found);
}

namespace {

// One level of the motion, component by component: the value gains its
// rate, its jitter and the emitter's share; its angle gains the angle rate
// and its jitter; then the value gains the level's wobble.
struct MotionLevel {
  int value, rate, jitter, emitter, angle, angleRate, angleJitter, flags, radius, wobbleAngles;
};
constexpr MotionLevel kVelocityLevel = {kChipVelocity,       kChipAcceleration, kChipVelocityJitter,
                                        kChipEmitterAccel,   kChipAngleSpeed,   kChipAngleAccel,
                                        kChipAngleSpeedJitter, kChipVelocityWobble, kChipRadius1,
                                        kChipAngleAccel};
constexpr MotionLevel kBaseLevel = {kChipBase,       kChipVelocity,    kChipBaseJitter, kChipEmitterVelocity,
                                    kChipAngles,     kChipAngleSpeed,  kChipAngleJitter, kChipBaseWobble,
                                    kChipRadius2,    kChipAngleSpeed};

// The emitter's words that move a particle, read once a step (MoveChip
// writes none of them, even on a chip that is its own emitter).
struct EmitterShare {
  int32_t offset[3], velocity[3], accel[3];
};

// The random state is the caller's local copy (see RandomAFrom), and the
// level's word numbers are constants, so that the particle's words are
// read and written without reloads between the draws.
template <const MotionLevel& l>
inline void StepLevel(int32_t* w, const int32_t* share, uint32_t& random) {
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    int32_t v = w[l.value + i];
    v = Wrap(int64_t{v} + w[l.rate + i]);
    Jitter(v, w[l.jitter + i], random);
    v = Wrap(int64_t{v} + share[i]);
    int32_t angle = Wrap(int64_t{w[l.angle + i]} + w[l.angleRate + i]);
    Jitter(angle, w[l.angleJitter + i], random);
    w[l.angle + i] = angle;
    const uint32_t flags = FlagByte(w[l.flags], i);
    if (Wobbles(flags)) v = Wrap(int64_t{v} + Wobble(flags, w[l.radius], &w[l.wobbleAngles]));
    w[l.value + i] = v;
  }
}

}  // namespace

void MoveChip(int32_t id) {
  int32_t* w = Words(id);
  const int32_t* e = EmitterWords(w);
  EmitterShare share;
  for (int i = 0; i < 3; ++i) {
    share.offset[i] = e[kChipEmitterOffset + i];
    share.velocity[i] = e[kChipEmitterVelocity + i];
    share.accel[i] = e[kChipEmitterAccel + i];
  }
  uint32_t random = RandomAState;
  AddTo(w[kChipRadius2], w[kChipRadius1]);
  Jitter(w[kChipRadius2], w[kChipRadius2Jitter], random);
  StepLevel<kVelocityLevel>(w, share.accel, random);
  AddTo(w[kChipRadius3], w[kChipRadius2]);
  Jitter(w[kChipRadius3], w[kChipRadius3Jitter], random);
  StepLevel<kBaseLevel>(w, share.velocity, random);
  RandomAState = random;
#pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const uint32_t flags = FlagByte(w[kChipPositionWobble], i);
    const int64_t wobble = Wobbles(flags) ? Wobble(flags, w[kChipRadius3], &w[kChipAngles]) : 0;
    w[kChipPosition + i] = Wrap(int64_t{w[kChipBase + i]} + share.offset[i] + wobble);
  }
}

// The view.

const View3DRecord& ChipView() { return Chips.view; }

void ClearMatrix(Matrix4* m) { *m = Matrix4{}; }

void PerspectiveFovMatrix(Matrix4* out, float nearDistance, float farDistance, float fov) {
  const View3DRecord& v = Chips.view;
  ClearMatrix(out);
  const double half = static_cast<double>(fov / 2.0f);
  const float c = static_cast<float>(std::cos(half)) / static_cast<float>(std::sin(half));
  const float q = farDistance / (farDistance - nearDistance);
  out->m[0][0] = c;
  out->m[1][1] = c * static_cast<float>(v.viewportRight - v.viewportLeft) /
                 static_cast<float>(v.viewportBottom - v.viewportTop);
  out->m[2][2] = q;
  out->m[2][3] = 1.0f;
  out->m[3][2] = -q * nearDistance;
}

namespace {
void RebuildProjection() {
  View3DRecord& v = Chips.view;
  const float fov = 2.0f * static_cast<float>(std::atan(static_cast<double>(v.halfExtent / v.nearDistance)));
  PerspectiveFovMatrix(&v.projection, v.nearDistance, v.farDistance, fov);
}
}  // namespace

int ComputeViewProjection(float left, float top, float right, float bottom, float farDistance) {
  View3DRecord& v = Chips.view;
  v.fractionLeft = left, v.fractionTop = top, v.fractionRight = right, v.fractionBottom = bottom;
  v.farDistance = farDistance;
  v.viewportLeft = FloatToInt32(static_cast<float>(v.screenWidth) * left);
  v.viewportTop = FloatToInt32(static_cast<float>(v.screenHeight) * top);
  v.viewportRight = FloatToInt32(static_cast<float>(v.screenWidth) * right);
  v.viewportBottom = FloatToInt32(static_cast<float>(v.screenHeight) * bottom);
  RebuildProjection();
  return 1;
}

int SetChipViewport(float left, float top, float right, float bottom, float farDistance) {
  ComputeViewProjection(left, top, right, bottom, farDistance);
  DXGLfillRect(kWorkPage0, nullptr, 0);
  View3DRecord& v = Chips.view;
  v.originX = v.viewportLeft;
  v.originY = v.viewportTop;
  v.scaleX = static_cast<float>(WrapSub(v.viewportRight, v.viewportLeft)) * 0.00125f;
  v.scaleY = static_cast<float>(WrapSub(v.viewportBottom, v.viewportTop)) * 0.0016666667f;
  return 1;
}

int SetViewHalfHeight(float halfHeight) {
  Chips.view.halfExtent = halfHeight;
  RebuildProjection();
  return 1;
}

void SetViewCamera(const float* position, float distance, const float* angles) {
  View3DRecord& v = Chips.view;
  float p[4], a[4];
  for (int i = 0; i < 3; ++i) p[i] = position[i], a[i] = angles[i];
  p[3] = v.cameraPosition[3];
  a[3] = v.cameraAngles[3];
  ApplyViewCamera(p, distance, a);
}

int ApplyViewCamera(const float* position4, float distance, const float* angles4) {
  View3DRecord& v = Chips.view;
  // The arguments may be the kept camera itself.
  for (int i = 0; i < 4; ++i) v.cameraPosition[i] = position4[i], v.cameraAngles[i] = angles4[i];
  v.cameraDistance = distance;
  Matrix4 r;
  MatrixRotationYawPitchRoll(&r, v.cameraAngles[1], v.cameraAngles[0], v.cameraAngles[2]);
  const Vector4 offset = TransformVector(Vector4{0.0f, 0.0f, -distance, 0.0f}, r);
  const float eye[3] = {v.cameraPosition[0] + offset.x, v.cameraPosition[1] + offset.y,
                        v.cameraPosition[2] + offset.z};
  // V = T(-eye) x R transposed: a point's camera coordinates are its offset
  // from the eye along the rotated axes (R's rows).
  ClearMatrix(&v.viewMatrix);
  for (int j = 0; j < 3; ++j) {
    const Vector4 axis = Row(r, j);
    v.viewMatrix.m[0][j] = axis.x;
    v.viewMatrix.m[1][j] = axis.y;
    v.viewMatrix.m[2][j] = axis.z;
    v.viewMatrix.m[3][j] = -(eye[0] * axis.x + eye[1] * axis.y + eye[2] * axis.z);
  }
  v.viewMatrix.m[3][3] = 1.0f;
  return 1;
}

void ResetChipView() {
  SetChipViewport(0.0f, 0.0f, 1.0f, 1.0f, 5000.0f);
  SetViewHalfHeight(1.0f);
}

void ReapplyChipView() {
  const View3DRecord kept = Chips.view;
  SetViewHalfHeight(kept.halfExtent);
  ApplyViewCamera(kept.cameraPosition, kept.cameraDistance, kept.cameraAngles);
}

int PlaceCameraFromChip(int32_t id) {
  if (!ValidId(id)) return 0;
  const int32_t* w = Words(id);
  const int32_t pitch = w[kChipAngles], yaw = w[kChipAngles + 1];
  const int64_t d = w[kChipRadius3];
  const int64_t cosPitch = FixedCos(pitch);
  // 32.32 products of two 16.16 values, times the distance: 128 bits wide.
  const __int128 alongX = static_cast<__int128>(FixedSin(yaw) * cosPitch) * d >> 32;
  const __int128 alongZ = static_cast<__int128>(FixedCos(yaw) * cosPitch) * d >> 32;
  const int64_t alongY = FixedSin(pitch) * d >> 16;
  const float position[3] = {
      static_cast<float>(static_cast<int64_t>(w[kChipBase] + alongX)) / 256.0f,
      static_cast<float>(w[kChipBase + 1] + alongY) / 256.0f,
      static_cast<float>(static_cast<int64_t>(w[kChipBase + 2] + alongZ)) / 256.0f,
  };
  constexpr double kRadiansPerUnit = 6.283185307179586 / kAngleUnits;
  const float angles[3] = {static_cast<float>(w[kChipAngles] * kRadiansPerUnit),
                           static_cast<float>(w[kChipAngles + 1] * kRadiansPerUnit),
                           static_cast<float>(w[kChipAngles + 2] * kRadiansPerUnit)};
  SetViewCamera(position, static_cast<float>(d) / 256.0f, angles);
  return 1;
}

int32_t ProjectChip(int32_t id) {
  if (!ValidId(id)) return kNoDepth;
  const int32_t* w = Words(id);
  const int64_t first = w[kChipSpriteFirst] > 0 ? w[kChipSpriteFirst] : 0;
  const int64_t end = w[kChipSpriteEnd] < kSpriteChrCount ? w[kChipSpriteEnd] : kSpriteChrCount;
  const View3DRecord& view = Chips.view;
  int32_t result = kNoDepth;
  bool placed = false;
  Vector4 v{}, s{};
  for (int64_t c = first; c < end; ++c) {
    ChrRecord* chr = SpriteChr(c);
    if (!chr) continue;
    if (!placed) {
      const Vector4 p{static_cast<float>(w[kChipPosition]) / 256.0f, static_cast<float>(w[kChipPosition + 1]) / 256.0f,
                      static_cast<float>(w[kChipPosition + 2]) / 256.0f, 1.0f};
      v = TransformVector(p, view.viewMatrix);
      s = Vector4{1.0f, 0.0f, v.z, 1.0f};
      s = TransformNormalize(s, view.projection);
      v = TransformNormalize(v, view.projection);
      result = FloatToInt32(v.z * 65536.0f);
      placed = true;
    }
    if (v.z > 1.0f || v.z < -1.0f) {
      chr->shown = 0;
    } else {
      const float x = static_cast<float>(view.originX) + 800.0f * view.scaleX * v.x;
      const float y = static_cast<float>(view.originY) + 600.0f * view.scaleY * v.y;
      const float scale = 800.0f * view.scaleX * s.x * static_cast<float>(w[kChipSize]) / (800.0f * 65536.0f);
      chr->x = FloatToInt32(x + 400.0f);
      chr->y = FloatToInt32(y + 300.0f);
      const float zero = static_cast<float>(w[kChipDepthZero]);
      if (v.z >= 0.0f)
        chr->z = FloatToInt32(zero + static_cast<float>(int64_t{w[kChipDepthPlus]} - w[kChipDepthZero]) * v.z);
      else
        chr->z = FloatToInt32(zero - static_cast<float>(int64_t{w[kChipDepthMinus]} - w[kChipDepthZero]) * v.z);
      chr->scaleX = chr->scaleY = scale;
      chr->shown = 1;
    }
    chr->changed = 1;
    ApplyChipMode(chr);
  }
  return result;
}

void ResetChips() { ResetRecord(Chips); }

// The saved record.

void WriteSavedChipRecord(uint8_t* out) {
  for (int32_t id = NextLive(1); id <= kChipCount; id = NextLive(id + 1)) {
    if (IsEmitter(id)) {
      std::memcpy(out, Words(id), kChipRecordBytes);
      return;
    }
  }
  std::memset(out, 0, kChipRecordBytes);
}

int32_t SavedChipWarmUp(const uint8_t* saved) {
  int32_t v;
  std::memcpy(&v, saved + 4 * kChipWarmUp, sizeof v);
  return v;
}

void FreeEveryChip() { FreeChip(0); }

int32_t RestoreSavedChipRecord(const uint8_t* saved, int32_t passes) {
  FreeChip(0);
  int32_t owner;
  std::memcpy(&owner, saved + 4 * kChipOwner, sizeof owner);
  if (owner <= 0) return 0;
  const int32_t id = AllocChip(0);
  if (id == 0) return 0;
  std::memcpy(Words(id), saved, kChipRecordBytes);
  Words(id)[kChipId] = Words(id)[kChipOwner] = id;
  ResetChipView();
  for (int32_t k = 0; k < passes && Chips.live > 0; ++k) UpdateChips();
  return id;
}
