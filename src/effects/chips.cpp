#include "effects/chips.h"

#include "effects/effects_view.h"

float ViewHalfHeight = 0.0f;
float ViewCameraPosition[3] = {0.0f, 0.0f, 0.0f};
float ViewCameraDistance = 0.0f;
float ViewCameraAngles[3] = {0.0f, 0.0f, 0.0f};

void UpdateChips() {}

int SetViewHalfHeight(float halfHeight) {
  ViewHalfHeight = halfHeight;
  return 1;
}

void SetViewCamera(const float* position, float distance, const float* angles) {
  for (int i = 0; i < 3; ++i) {
    ViewCameraPosition[i] = position[i];
    ViewCameraAngles[i] = angles[i];
  }
  ViewCameraDistance = distance;
}

int ReturnZero() { return 0; }

void ReapplyChipView() { SetViewHalfHeight(ViewHalfHeight); }
