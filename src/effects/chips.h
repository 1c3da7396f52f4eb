// Chip particles and their 3-D view (the animation channels' per-step update
// is effects/anim_channels.h's).
#pragma once
#include <cstdint>

void UpdateChips();

// The chip view: half height of the view (projection), camera position,
// distance and yaw/pitch/roll angles, all single precision.
extern float ViewHalfHeight;
extern float ViewCameraPosition[3];
extern float ViewCameraDistance;
extern float ViewCameraAngles[3];
int SetViewHalfHeight(float halfHeight);
void SetViewCamera(const float* position, float distance, const float* angles);

// An empty operation kept for the shutdown path; returns 0.
int ReturnZero();
