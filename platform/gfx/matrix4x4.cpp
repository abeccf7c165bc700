/*
 * Builds and combines 4x4 transforms held as sixteen floats. translate() and rotate() fill a
 * temporary matrix and hand it to mul(), while scale() reaches the same product by scaling columns
 * in place. inverse() eliminates on a double-precision copy and rounds back to float at the end.
 */
#include "platform/gfx/matrix4x4.h"

#include <cmath>
#include <numbers>

namespace Tempest {

namespace {

float radians(float degrees) { return degrees * float(std::numbers::pi / 180.0); }

}

Matrix4x4::Matrix4x4() { identity(); }

Matrix4x4::Matrix4x4(const float elements[16]) {
  for(int i = 0; i < 16; ++i)
    m[i] = elements[i];
}

Matrix4x4 Matrix4x4::zero() {
  Matrix4x4 r;
  r.m.fill(0.f);
  return r;
}

Matrix4x4 Matrix4x4::identityMatrix() { return Matrix4x4(); }

Matrix4x4 Matrix4x4::perspectiveMatrix(float fovY, float aspect, float zNear, float zFar) {
  Matrix4x4 r;
  r.perspective(fovY, aspect, zNear, zFar);
  return r;
}

void Matrix4x4::identity() {
  m.fill(0.f);
  m[0] = m[5] = m[10] = m[15] = 1.f;
}

void Matrix4x4::perspective(float fovY, float aspect, float zNear, float zFar) {
  // The cotangent of half the angle: a fovY of 90 degrees gives tan(45) = 1, so f = 1.
  const float f = 1.f / std::tan(radians(fovY) * 0.5f);
  m.fill(0.f);
  at(0, 0) = f / aspect;
  at(1, 1) = f;
  // With zNear 1 and zFar 2 these two terms are 2 and -2: z = 1 yields 0 / 1 = 0 and z = 2 yields
  // 2 / 2 = 1.
  at(2, 2) = zFar / (zFar - zNear);
  at(3, 2) = -zFar * zNear / (zFar - zNear);
  // Copies the view-space z into w, which makes the later division by w shrink distant points.
  at(2, 3) = 1.f;
}

void Matrix4x4::mul(const Matrix4x4& other) {
  // The product is gathered apart because m is still being read, and other may be this very
  // matrix.
  std::array<float, 16> r;
  for(int c = 0; c < 4; ++c)
    for(int row = 0; row < 4; ++row) {
      float s = 0;
      for(int k = 0; k < 4; ++k)
        s += at(k, row) * other.at(c, k);
      r[c * 4 + row] = s;
    }
  m = r;
}

void Matrix4x4::transpose() {
  for(int c = 0; c < 4; ++c)
    for(int r = c + 1; r < 4; ++r)
      std::swap(at(c, r), at(r, c));
}

// Gauss-Jordan elimination with partial pivoting, in double precision.
void Matrix4x4::inverse() {
  // The left half holds the matrix by rows, the right half the identity; the row steps that turn
  // the left into the identity turn the right into the inverse.
  double a[4][8];
  for(int r = 0; r < 4; ++r)
    for(int c = 0; c < 4; ++c) {
      a[r][c]     = at(c, r);
      a[r][c + 4] = r == c ? 1.0 : 0.0;
    }
  for(int col = 0; col < 4; ++col) {
    int pivot = col;
    for(int r = col + 1; r < 4; ++r)
      if(std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
        pivot = r;
    // No usable pivot in this column means there is no inverse, and dividing by it would spread
    // infinities or NaNs.
    if(a[pivot][col] == 0.0 || !std::isfinite(a[pivot][col])) {
      m.fill(0.f);
      return;
    }
    if(pivot != col)
      for(int c = 0; c < 8; ++c)
        std::swap(a[pivot][c], a[col][c]);
    const double inv = 1.0 / a[col][col];
    for(int c = 0; c < 8; ++c)
      a[col][c] *= inv;
    for(int r = 0; r < 4; ++r) {
      if(r == col || a[r][col] == 0.0)
        continue;
      const double f = a[r][col];
      for(int c = 0; c < 8; ++c)
        a[r][c] -= f * a[col][c];
    }
  }
  for(int r = 0; r < 4; ++r)
    for(int c = 0; c < 4; ++c)
      at(c, r) = float(a[r][c + 4]);
}

Matrix4x4 Matrix4x4::inverted() const {
  Matrix4x4 r = *this;
  r.inverse();
  return r;
}

void Matrix4x4::translate(float x, float y, float z) {
  Matrix4x4 t;
  t[12] = x;
  t[13] = y;
  t[14] = z;
  mul(t);
}

void Matrix4x4::scale(float x, float y, float z) {
  // Same as multiplying by a diagonal matrix; column 3, the translation, stays as it is.
  for(int r = 0; r < 4; ++r) {
    at(0, r) *= x;
    at(1, r) *= y;
    at(2, r) *= z;
  }
}

void Matrix4x4::rotate(float angle, float x, float y, float z) {
  const float len = std::sqrt(x * x + y * y + z * z);
  // A zero axis has no direction, so the matrix is left unchanged instead of being divided by
  // zero.
  if(len == 0.f)
    return;
  x /= len;
  y /= len;
  z /= len;
  const float a = radians(angle);
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float t = 1.f - c;
  Matrix4x4   r;
  // The axis-angle rotation formula: 90 degrees about (0, 0, 1) makes at(0, 1) = 1 and at(1, 0) =
  // -1, which turns +x into +y.
  r.at(0, 0) = t * x * x + c;
  r.at(0, 1) = t * x * y + s * z;
  r.at(0, 2) = t * x * z - s * y;
  r.at(1, 0) = t * x * y - s * z;
  r.at(1, 1) = t * y * y + c;
  r.at(1, 2) = t * y * z + s * x;
  r.at(2, 0) = t * x * z + s * y;
  r.at(2, 1) = t * y * z - s * x;
  r.at(2, 2) = t * z * z + c;
  mul(r);
}

void Matrix4x4::rotateOX(float angle) { rotate(angle, 1, 0, 0); }

void Matrix4x4::rotateOY(float angle) { rotate(angle, 0, 1, 0); }

void Matrix4x4::rotateOZ(float angle) { rotate(angle, 0, 0, 1); }

std::array<float, 4> Matrix4x4::project(float x, float y, float z, float w) const {
  std::array<float, 4> r;
  for(int row = 0; row < 4; ++row)
    r[row] = at(0, row) * x + at(1, row) * y + at(2, row) * z + at(3, row) * w;
  return r;
}

std::array<float, 3> Matrix4x4::project(float x, float y, float z) const {
  const auto p = project(x, y, z, 1.f);
  return {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
}

}
