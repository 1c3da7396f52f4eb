// Chip particles and the 3-D view they are seen through (the animation
// channels' per-step update is effects/anim_channels.h's).
//
// The ChipTable holds 4096 chip records (ids 1 to 4096). An emitter (a chip
// whose owner is its own id) spawns particles every few logic steps; each
// particle owns one sprite Chr, moves by a three-level motion model
// (acceleration, velocity, position, each with a wobble and a random
// jitter), is projected through the chip view onto its sprite and dies when
// it leaves its kill box. Kind words choose the routines of the
// ChipKindTable: only 0 to 4 reach it, any other value runs as kind 0.
#pragma once
#include <cstdint>

#include "effects/chip_words.h"
#include "platform/matrix.h"

struct ChipRecord {
  int32_t words[kChipRecordWords];
};
static_assert(sizeof(ChipRecord) == kChipRecordBytes);

// Checked look-up: null for an id outside 1-4096 (logged). Free records are
// all zero and are returned too.
ChipRecord* GetChipRecord(int64_t id);
int32_t ChipLiveCount();
// The lowest id that may be free; 4097 when none is.
int32_t ChipNextFreeHint();

// ChipMode's word: while it is 1, every sprite a chip places has its shown
// flag pushed on its show stack (up to three deep) and is hidden.
void SetChipModeWord(int32_t mode);
int32_t GetChipModeWord();

// Takes the hint's id (0 when the table is full): word 0 = id, word 1 =
// owner, or the id itself for owner 0 (an emitter), word 10 = -1, the rest
// zero. The caller fills the record.
int32_t AllocChip(int32_t owner);
// Frees a particle (its sprite deleted), an emitter with every particle it
// owns, or every chip for id 0. 1 when any chip was freed; 0 for a free
// chip and an id outside 0-4096.
int FreeChip(int32_t id);
// Frees the one chip as a particle whatever its owner word says (a script
// set it to 0 or below): its sprite deleted, the record zeroed, the count
// down.
void FreeChipRecord(int32_t id);
// The chip pass of a logic step: every emitter's update, then in ascending
// ids the particles' updates and the emitters' spawns. The OR of the
// routines' results; nothing while no chip lives.
int UpdateChips();
// A free sprite id of the emitter's range (first id, step, end in words 11
// to 13; only ids 0 to 1499), created and stored as its cursor; -1 when
// none is free, the range is empty or its step is not positive, or id names
// no emitter.
int32_t PickChipSprite(int32_t emitterId);
// The common motion step of a particle.
void MoveChip(int32_t id);

// The ten routines the kind words choose: 0 to 4 spawn and set-up kinds
// (nothing, spawn, sprite, streak, twinkle), 5 + n the update kind n
// (nothing, camera emitter, sprite, streak, twinkle). Each takes a chip id.
using ChipKindRoutine = int (*)(int32_t id);
inline constexpr int kChipKindCount = 5;
inline constexpr int kChipUpdateKinds = 5;  // the update kinds' place in the table
extern const ChipKindRoutine ChipKindTable[2 * kChipKindCount];

// The chip view: a viewport on the 800 x 600 screen, a perspective
// projection and a camera. Not saved.
struct View3DRecord {
  float halfExtent = 0.5f;
  float nearDistance = 1.0f;
  float farDistance = 2000.0f;
  int32_t screenWidth = 800, screenHeight = 600;
  int32_t viewportLeft = 0, viewportTop = 0, viewportRight = 800, viewportBottom = 600;
  float fractionLeft = 0.0f, fractionTop = 0.0f, fractionRight = 1.0f, fractionBottom = 1.0f;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t originX = 0, originY = 0;
  Matrix4 projection = {};
  float cameraPosition[4] = {};
  float cameraDistance = 0.0f;
  float cameraAngles[4] = {};  // x pitch, y yaw, z roll, in radians
  // World to camera (row vectors): the eye at the camera position plus
  // (0, 0, -distance) turned by the rotation, the camera's +z away from it.
  Matrix4 viewMatrix = {};
};
const View3DRecord& ChipView();

// The viewport as fractions of the screen and the far distance; the
// projection rebuilt. 1.
int ComputeViewProjection(float left, float top, float right, float bottom, float farDistance);
// ComputeViewProjection, the work page cleared to black, the origin and the
// scales set from the viewport. 1.
int SetChipViewport(float left, float top, float right, float bottom, float farDistance);
// Stores the half extent and rebuilds the projection (field of view
// 2 atan(h / near)). 1.
int SetViewHalfHeight(float halfHeight);
void PerspectiveFovMatrix(Matrix4* out, float nearDistance, float farDistance, float fov);
// Stores the camera and calls ApplyViewCamera (the fourth components kept).
void SetViewCamera(const float* position, float distance, const float* angles);
// Stores the camera (four floats each) and rebuilds the view matrix. 1.
int ApplyViewCamera(const float* position4, float distance, const float* angles4);
void ClearMatrix(Matrix4* m);
inline Vector4 TransformVector(const Vector4& in, const Matrix4& m) { return Vector4Transform(in, m); }
inline Vector4 TransformNormalize(const Vector4& in, const Matrix4& m) {
  return Vector4Normalize(Vector4Transform(in, m));
}
// The chips' own view: the whole screen, far 5000, half extent 1.0 (the
// work page cleared to black).
void ResetChipView();
// The camera of an emitter: from its base position, its angles (words 46 to
// 48) and distance (word 49).
int PlaceCameraFromChip(int32_t id);
// Places the sprites of the chip's range (words 11 to 13, cut to 0-1499):
// position, depth, scales, shown. The first sprite's normalised depth in
// 16.16, or INT32_MIN (0x80000000) when no sprite of the range exists.
int32_t ProjectChip(int32_t id);

// Every chip free, the view and the mode word back to their start.
void ResetChips();

// An empty operation kept for the shutdown path; returns 0.
int ReturnZero();
