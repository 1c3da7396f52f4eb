// The matrix helpers of the chip view: the yaw-pitch-roll rotation worked by
// hand for quarter turns, row vectors through a matrix, and normalising,
// where a zero or non-finite vector gives zeros instead of NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/matrix.h"

namespace {

constexpr float kQuarter = 1.57079632679489662f;

void ExpectMatrix(const Matrix4& m, const float (&want)[4][4]) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[i][j], want[i][j], 1e-7f) << "m[" << i << "][" << j << "]";
}

void ExpectVector(const Vector4& v, float x, float y, float z, float w) {
  EXPECT_NEAR(v.x, x, 1e-6f);
  EXPECT_NEAR(v.y, y, 1e-6f);
  EXPECT_NEAR(v.z, z, 1e-6f);
  EXPECT_NEAR(v.w, w, 1e-6f);
}

TEST(Matrix, QuarterTurnsWorkedByHand) {
  Matrix4 m;
  // Yaw: +x turns to -z, +z to +x, y stays.
  MatrixRotationYawPitchRoll(&m, kQuarter, 0.0f, 0.0f);
  ExpectMatrix(m, {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}});
  // Pitch: +y turns to +z, +z to -y, x stays.
  MatrixRotationYawPitchRoll(&m, 0.0f, kQuarter, 0.0f);
  ExpectMatrix(m, {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}});
  // Roll: +x turns to +y.
  MatrixRotationYawPitchRoll(&m, 0.0f, 0.0f, kQuarter);
  ExpectMatrix(m, {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  // Roll first, then pitch, then yaw: +x rolls to +y, pitches to +z, yaws to +x.
  MatrixRotationYawPitchRoll(&m, kQuarter, kQuarter, kQuarter);
  ExpectVector(Vector4Transform(Vector4{1, 0, 0, 0}, m), 1, 0, 0, 0);
}

TEST(Matrix, AnyTurnIsOrthonormalWithItsViewAxisInRowTwo) {
  const float yaw = 0.7f, pitch = -0.4f, roll = 2.1f;
  Matrix4 m;
  MatrixRotationYawPitchRoll(&m, yaw, pitch, roll);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      float dot = 0;
      for (int k = 0; k < 3; ++k) dot += m.m[i][k] * m.m[j][k];
      EXPECT_NEAR(dot, i == j ? 1.0f : 0.0f, 1e-6f) << i << "," << j;
    }
  // Where +z goes does not depend on the roll.
  ExpectVector(Vector4Transform(Vector4{0, 0, 1, 0}, m), std::cos(pitch) * std::sin(yaw), -std::sin(pitch),
               std::cos(pitch) * std::cos(yaw), 0);
}

TEST(Matrix, RowVectorTimesMatrix) {
  Matrix4 m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1;
  m.m[3][0] = 10, m.m[3][1] = 20, m.m[3][2] = 30;  // a translation in the last row
  m.m[0][3] = 2;                                   // and x into w
  ExpectVector(Vector4Transform(Vector4{1, 2, 3, 1}, m), 11, 22, 33, 3);
  ExpectVector(Vector4Transform(Vector4{1, 2, 3, 0}, m), 1, 2, 3, 2);
}

TEST(Matrix, NormalisingOverFourComponents) {
  ExpectVector(Vector4Normalize(Vector4{3, 0, 0, 4}), 0.6f, 0, 0, 0.8f);
  ExpectVector(Vector4Normalize(Vector4{-2, 2, -2, 2}), -0.5f, 0.5f, -0.5f, 0.5f);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const Vector4& bad : {Vector4{0, 0, 0, 0}, Vector4{inf, 1, 0, 0}, Vector4{nan, 0, 0, 1}}) {
    const Vector4 r = Vector4Normalize(bad);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.z, 0.0f);
    EXPECT_EQ(r.w, 0.0f);
  }
}

}  // namespace
