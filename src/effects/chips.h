// Chip particles, their 3-D view, and the animation channels' per-step update.
#pragma once
#include <cstdint>

void UpdateChips();
void UpdateAutoDBChannels(int32_t all, int32_t channel);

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
