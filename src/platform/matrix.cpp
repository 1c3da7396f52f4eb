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
  out->m[2][1] = -sp;
  out->m[2][2] = cp * cy;
  out->m[3][3] = 1.0f;
}

Vector4 Vector4Transform(const Vector4& v, const Matrix4& m) {
  const float in[4] = {v.x, v.y, v.z, v.w};
  float r[4];
  for (int j = 0; j < 4; ++j) r[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
  return Vector4{r[0], r[1], r[2], r[3]};
}

Vector4 Vector4Normalize(const Vector4& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  if (!(len > 0.0f) || !std::isfinite(len)) return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / len;
  return Vector4{v.x * inv, v.y * inv, v.z * inv, v.w * inv};
}
