// Single-precision 4 x 4 matrices and 4-vectors in the row-vector convention
// (a vector is a row; v' = v x M): the rotation from yaw, pitch and roll, a
// vector times a matrix, and normalising a 4-vector. Sines and cosines are
// taken in double precision and rounded to float, so that results do not
// depend on the C library's single-precision functions.
#pragma once
#include <cmath>

struct Matrix4 {
  float m[4][4];
};

struct Vector4 {
  float x, y, z, w;
};

// The rotation that turns a row vector by roll about z, then by pitch about
// x, then by yaw about y (angles in radians): Rz(roll) x Rx(pitch) x Ry(yaw).
// Row 2 is where the +z axis goes.
void MatrixRotationYawPitchRoll(Matrix4* out, float yaw, float pitch, float roll);

// v x m over all four components. Inline: the chip pass runs three a
// particle.
// The four columns at once, each summed in the order x, y, z, w as four
// separate sums would be, so the results are the same bits.
inline Vector4 Vector4Transform(const Vector4& v, const Matrix4& m) {
  typedef float Lanes __attribute__((vector_size(16)));
  Lanes rows[4];
  __builtin_memcpy(rows, m.m, sizeof rows);
  const Lanes r = ((rows[0] * v.x + rows[1] * v.y) + rows[2] * v.z) + rows[3] * v.w;
  return Vector4{r[0], r[1], r[2], r[3]};
}

// v divided by its length over all four components; a zero vector (or one
// whose length is not finite and positive) gives zeros instead of NaN.
inline Vector4 Vector4Normalize(const Vector4& v) {
  const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
  if (!(len > 0.0f && len <= 3.40282347e38f)) return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
  const float inv = 1.0f / len;
  return Vector4{v.x * inv, v.y * inv, v.z * inv, v.w * inv};
}
