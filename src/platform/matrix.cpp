/*
 * Builds a rotation from yaw, pitch and roll by writing out the nine terms of the multiplied axis
 * rotations.
 */
#include "platform/matrix.h"

#include <cmath>

namespace {
float Sin(float a) { return static_cast<float>(std::sin(static_cast<double>(a))); }
float Cos(float a) { return static_cast<float>(std::cos(static_cast<double>(a))); }
}  // namespace

void MatrixRotationYawPitchRoll(Matrix4* out, float yaw, float pitch, float roll) {
  const float sy = Sin(yaw), cy = Cos(yaw);
  const float sp = Sin(pitch), cp = Cos(pitch);
  const float sr = Sin(roll), cr = Cos(roll);
  *out = Matrix4{};
  out->m[0][0] = cr * cy + sr * sp * sy;
  out->m[0][1] = sr * cp;
  out->m[0][2] = sr * sp * cy - cr * sy;
  out->m[1][0] = cr * sp * sy - sr * cy;
  out->m[1][1] = cr * cp;
  out->m[1][2] = sr * sy + cr * sp * cy;
  out->m[2][0] = cp * sy;
  // With yaw and roll zero, row 2 is (0, -sin pitch, cos pitch), so a small positive pitch tips +z
  // towards -y.
  out->m[2][1] = -sp;
  out->m[2][2] = cp * cy;
  out->m[3][3] = 1.0f;
}
