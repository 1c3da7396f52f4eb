// Single-precision 4 x 4 matrices and 4-vectors in the row-vector convention
// (a vector is a row; v' = v x M): the rotation from yaw, pitch and roll, a
// vector times a matrix, and normalising a 4-vector. Sines and cosines are
// taken in double precision and rounded to float, so that results do not
// depend on the C library's single-precision functions.
#pragma once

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

// v x m over all four components.
Vector4 Vector4Transform(const Vector4& v, const Matrix4& m);

// v divided by its length over all four components; a zero vector (or one
// whose length is not finite and positive) gives zeros instead of NaN.
Vector4 Vector4Normalize(const Vector4& v);
