// The chip record: 102 signed 32-bit words (stored little-endian, word k at
// byte 4k), all of which scripts reach by number. Positions are in 1/256 of
// the chip view's world unit, angles in 65536 units a turn. Words 50 to 52,
// 70 to 72 and 90 to 92 are an emitter's and move its particles; a particle
// starts as a copy of its emitter.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr int kChipRecordWords = 102;
inline constexpr size_t kChipRecordBytes = kChipRecordWords * 4;  // 408
inline constexpr int32_t kChipCount = 4096;  // ids 1 to 4096

enum ChipWord : int {
  kChipId = 0,
  kChipOwner = 1,          // the emitter's id (its own for an emitter); 0 or below: free
  kChipSpawnKind = 2,      // an emitter's spawn routine, kind 0 to 4
  kChipSpawnPeriod = 3,    // logic steps
  kChipSpawnCounter = 4,
  kChipSpawnCount = 5,     // spawns a period
  kChipWarmUp = 6,         // passes run at once after a restore
  kChipSetupKind = 7,      // the particles' set-up routine, kind 0 to 4
  kChipEmitterUpdate = 8,  // an emitter's update, kind 0 to 4
  kChipParticleUpdate = 9, // the particles' update, kind 0 to 4
  kChipSprite = 10,        // a particle's sprite; an emitter's cursor (last id taken); -1 none
  kChipSpriteFirst = 11,   // an emitter's sprite range: first id, step, end (exclusive);
  kChipSpriteStep = 12,    // a particle's: its first id, range length, end
  kChipSpriteEnd = 13,
  kChipDepthZero = 15,     // sprite depth at projected depth 0, +1 and -1
  kChipDepthPlus = 18,
  kChipDepthMinus = 21,
  kChipScreenXMin = 22,    // screen box on the sprite's place: outside, hidden
  kChipScreenXMax = 23,
  kChipScreenYMin = 24,
  kChipScreenYMax = 25,
  kChipKillBox = 26,       // 26 to 31: x min, x max, y min, y max, z min, z max of B
  kChipSpawnShape = 32,
  kChipSpawnLow = 33,      // 33 to 35
  kChipSpawnHigh = 36,     // 36 to 38
  kChipPosition = 39,      // P, 39 to 41: the projected point
  kChipPositionWobble = 42,
  kChipBase = 43,          // B, 43 to 45; an emitter's camera looks from it
  kChipAngles = 46,        // A, 46 to 48: P's wobble angles; an emitter's camera angles
  kChipRadius3 = 49,       // R3: P's wobble radius; an emitter's camera distance
  kChipEmitterOffset = 50, // 50 to 52: added to each particle's P
  kChipBaseWobble = 55,
  kChipVelocity = 56,      // V, 56 to 58
  kChipAngleSpeed = 59,    // W, 59 to 61; also B's wobble angles
  kChipRadius2 = 62,       // R2, added to R3; also B's wobble radius
  kChipBaseJitter = 63,    // 63 to 65
  kChipAngleJitter = 66,   // 66 to 68
  kChipRadius3Jitter = 69,
  kChipEmitterVelocity = 70,  // 70 to 72: added to each particle's B every step
  kChipVelocityWobble = 75,
  kChipAcceleration = 76,  // V1, 76 to 78
  kChipAngleAccel = 79,    // W1, 79 to 81; also V's wobble angles
  kChipRadius1 = 82,       // R1, added to R2; also V's wobble radius
  kChipVelocityJitter = 83,   // 83 to 85
  kChipAngleSpeedJitter = 86, // 86 to 88
  kChipRadius2Jitter = 89,
  kChipEmitterAccel = 90,  // 90 to 92: added to each particle's V every step
  kChipPicture = 95,       // surface of sprite and twinkle particles
  kChipCell = 96,          // its cell, when it has a cell table
  kChipTwinklePhase = 100,
  kChipSize = 101,         // 65536 = the projected size
};

// Spawn shapes (word 32).
inline constexpr int32_t kChipShapeSphere = 0x111;  // x = r cos a cos b, y = r sin a, z = r sin b
