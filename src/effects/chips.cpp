#include "effects/chips.h"

#include "effects/effects_view.h"

float ViewHalfHeight = 0.0f;
float ViewCameraPosition[3] = {0.0f, 0.0f, 0.0f};
float ViewCameraDistance = 0.0f;
float ViewCameraAngles[3] = {0.0f, 0.0f, 0.0f};

void UpdateChips() {}
void UpdateAutoDBChannels(int32_t, int32_t) {}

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

// No extended draw slot exists until the effects layer builds them.
int32_t* ExtDrawSlotParams(int32_t) { return nullptr; }

// The slots come with the extended draw modes; until then no slot exists.
int32_t AllocExtDrawSlot(int32_t) { return 0; }
int32_t FreeExtDrawSlot(int32_t) { return 0; }
void PurgeExtDrawSlots() {}
int32_t AccessExtDrawParam(int32_t, int32_t, int32_t, int32_t) { return 0; }

void ReapplyChipView() { SetViewHalfHeight(ViewHalfHeight); }
