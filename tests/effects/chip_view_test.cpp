// The chip view: the viewport and projection numbers, the view from an
// emitter's camera (an on-axis point at the screen's centre, down the screen
// for +y, the eye's place for a pitched camera), a chip without sprites,
// and a display switch that keeps the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "chips_fixture.h"
#include "graphics/device.h"
#include "platform/window.h"

namespace {

using ChipView3D = ChipsTest;

TEST_F(ChipView3D, ViewportAndProjection) {
  MakeSurf(kWorkPage0, 800, 600, 0xFFFFFFFF);
  EXPECT_EQ(SetChipViewport(0.25f, 0.0f, 0.75f, 1.0f, 2000.0f), 1);
  const View3DRecord& v = ChipView();
  EXPECT_EQ(v.viewportLeft, 200);
  EXPECT_EQ(v.viewportTop, 0);
  EXPECT_EQ(v.viewportRight, 600);
  EXPECT_EQ(v.viewportBottom, 600);
  EXPECT_EQ(v.originX, 200);
  EXPECT_EQ(v.originY, 0);
  EXPECT_EQ(v.scaleX, 0.5f);
  EXPECT_EQ(v.scaleY, 1.0f);
  EXPECT_EQ(v.farDistance, 2000.0f);
  const float c = 1.0f;  // the chips' half extent 1: a quarter turn of view, cot 45 degrees
  EXPECT_NEAR(v.projection.m[0][0], c, 1e-6f);
  EXPECT_NEAR(v.projection.m[1][1], c * 400.0f / 600.0f, 1e-6f);
  EXPECT_NEAR(v.projection.m[2][2], 2000.0f / 1999.0f, 1e-6f);
  EXPECT_EQ(v.projection.m[2][3], 1.0f);
  EXPECT_NEAR(v.projection.m[3][2], -2000.0f / 1999.0f, 1e-6f);
  EXPECT_EQ(v.projection.m[0][1], 0.0f);
  EXPECT_EQ(v.projection.m[3][3], 0.0f);
  EXPECT_EQ(Px(kWorkPage0, 0, 0), 0u);  // cleared to black
  EXPECT_EQ(Px(kWorkPage0, 799, 599), 0u);
  // A half extent of 0.5 narrows the view: cot(atan 0.5) = 2.
  SetViewHalfHeight(0.5f);
  EXPECT_NEAR(ChipView().projection.m[0][0], 2.0f, 1e-5f);
}

// An emitter whose camera looks from B along its yaw, and a particle of it
// at P with sprite 10.
struct Scene {
  int32_t emitter, particle;
};
Scene CameraScene(int32_t yaw, int32_t pitch) {
  const int32_t e = AllocChip(0);
  int32_t* w = GetChipRecord(e)->words;
  w[kChipBase] = 512, w[kChipBase + 1] = -256, w[kChipBase + 2] = 1024;
  w[kChipAngles] = pitch, w[kChipAngles + 1] = yaw;
  w[kChipRadius3] = 768;
  PlaceCameraFromChip(e);
  const int32_t p = AllocChip(e);
  int32_t* q = GetChipRecord(p)->words;
  q[kChipSpriteFirst] = 10, q[kChipSpriteEnd] = 11;
  q[kChipDepthZero] = 70, q[kChipDepthPlus] = 45, q[kChipDepthMinus] = 95;
  q[kChipSize] = 65536;
  CreateChr(10);
  return {e, p};
}
// Sets P to B + k (sin yaw, 0, cos yaw) + (dx, dy, 0) in chip units.
void PlaceOnAxis(const Scene& s, double k, int32_t dx, int32_t dy) {
  const int32_t* b = &GetChipRecord(s.emitter)->words[kChipBase];
  const double yaw = GetChipRecord(s.emitter)->words[kChipAngles + 1] * 2 * 3.14159265358979 / 65536;
  int32_t* p = &GetChipRecord(s.particle)->words[kChipPosition];
  p[0] = b[0] + static_cast<int32_t>(std::lround(k * std::sin(yaw))) + dx;
  p[1] = b[1] + dy;
  p[2] = b[2] + static_cast<int32_t>(std::lround(k * std::cos(yaw)));
}

TEST_F(ChipView3D, EmitterCameraLooksFromItsBase) {
  for (int32_t yaw : {0, 8192, -20000}) {
    SCOPED_TRACE(yaw);
    ResetChrTable();
    FreeChip(0);
    const Scene s = CameraScene(yaw, 0);
    const View3DRecord& v = ChipView();
    EXPECT_NEAR(v.cameraDistance, 3.0f, 1e-6f);
    EXPECT_NEAR(v.cameraAngles[1], yaw * 2 * 3.14159265f / 65536, 1e-6f);
    PlaceOnAxis(s, 2560, 0, 0);
    const int32_t d = ProjectChip(s.particle);
    const ChrRecord* chr = ChrAt(10);
    EXPECT_NEAR(chr->x, 400, 1);
    EXPECT_NEAR(chr->y, 300, 1);
    EXPECT_EQ(chr->shown, 1);
    EXPECT_EQ(chr->changed, 1);
    // The depth word runs from word 15 at 0 toward word 18 at +1.
    EXPECT_GT(d, 0);
    EXPECT_LT(d, 65536);
    EXPECT_NEAR(chr->z, 70.0 - 25.0 * d / 65536.0, 1.0);
    EXPECT_GT(chr->scaleX, 0.0f);
    EXPECT_EQ(chr->scaleX, chr->scaleY);
    // +y is down the screen; nearer is larger.
    const float farScale = chr->scaleX;
    PlaceOnAxis(s, 2560, 0, 256);
    ProjectChip(s.particle);
    EXPECT_GT(chr->y, 320);
    EXPECT_NEAR(chr->x, 400, 1);
    PlaceOnAxis(s, 1280, 0, 0);
    ProjectChip(s.particle);
    EXPECT_GT(chr->scaleX, farScale);
  }
}

TEST_F(ChipView3D, PitchedCameraEyeSitsOffItsBase) {
  // The placement adds +sin(pitch) d to y while the rotation's view axis
  // has -sin(pitch): the eye ends 2 d sin(pitch) below B.
  const Scene s = CameraScene(0, 4096);
  const int32_t* b = &GetChipRecord(s.emitter)->words[kChipBase];
  const float dy = 2.0f * 3.0f * static_cast<float>(std::sin(4096 * 2 * 3.14159265358979 / 65536));
  const Vector4 eye{b[0] / 256.0f, b[1] / 256.0f + dy, b[2] / 256.0f, 1.0f};
  const Vector4 atEye = TransformVector(eye, ChipView().viewMatrix);
  // Within a chip unit (1/256): the placement's fixed-point products floor.
  EXPECT_NEAR(atEye.x, 0.0f, 0.008f);
  EXPECT_NEAR(atEye.y, 0.0f, 0.008f);
  EXPECT_NEAR(atEye.z, 0.0f, 0.008f);
  const Vector4 atBase = TransformVector(Vector4{b[0] / 256.0f, b[1] / 256.0f, b[2] / 256.0f, 1.0f},
                                         ChipView().viewMatrix);
  EXPECT_GT(std::fabs(atBase.y) + std::fabs(atBase.z), 1.0f);
}

TEST_F(ChipView3D, ChipWithoutSpritesChangesNothing) {
  const Scene s = CameraScene(0, 0);
  FreeChr(10);
  CreateChr(11);  // just past the range
  const ChrRecord before = *ChrAt(11);
  EXPECT_EQ(ProjectChip(s.particle), INT32_MIN);
  EXPECT_EQ(std::memcmp(ChrAt(11), &before, sizeof before), 0);
  // A range past the sprite table is cut at 1499: the main context stays.
  CreateChr(1500);
  const ChrRecord context = *ChrAt(1500);
  int32_t* q = GetChipRecord(s.particle)->words;
  q[kChipSpriteFirst] = 1499, q[kChipSpriteEnd] = INT32_MAX;
  EXPECT_EQ(ProjectChip(s.particle), INT32_MIN);
  EXPECT_EQ(std::memcmp(ChrAt(1500), &context, sizeof context), 0);
}

TEST_F(ChipView3D, StartUpCameraAndDisplaySwitchKeepTheView) {
  PlatformUseDummyDrivers(true);
  ASSERT_TRUE(PlatformCreateMainWindow("chips", 800, 600));
  ASSERT_EQ(DXGLinit(800, 600, 32, kDeviceOptionsWindowed), 1);
  SetChipViewport(0.0f, 0.25f, 1.0f, 0.75f, 3000.0f);
  SetViewHalfHeight(0.25f);
  const float position[3] = {1.5f, -2.0f, 4.0f}, angles[3] = {0.5235988f, 0.7853982f, 0.1f};
  SetViewCamera(position, 20.0f, angles);
  View3DRecord before;
  std::memcpy(&before, &ChipView(), sizeof before);
  ASSERT_EQ(DXGLswitchMode(800, 600, 32, kDeviceOptionsWindowed), 1);
  EXPECT_EQ(std::memcmp(&before, &ChipView(), sizeof before), 0);
  DXGLrelease();
  PlatformVideoQuit();
}

}  // namespace
