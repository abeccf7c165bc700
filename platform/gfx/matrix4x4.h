#pragma once

#include <array>

namespace Tempest {

// A 4x4 float matrix in column-major order: element 4 * column + row, so the translation sits
// in elements 12, 13 and 14 and the 16 floats upload as they are to a GLSL mat4. Every
// transforming operation post-multiplies (m = m * op), so the operation applied last in code is
// the first one a point goes through. Angles are in degrees.
class Matrix4x4 {
  public:
    // The identity.
    Matrix4x4();
    explicit Matrix4x4(const float elements[16]);

    static Matrix4x4 zero();
    static Matrix4x4 identityMatrix();
    // Vulkan's clip space: depth 0 at the near plane and 1 at the far plane, y pointing down,
    // the camera looking along +Z. fovY in degrees.
    static Matrix4x4 perspectiveMatrix(float fovY, float aspect, float zNear, float zFar);

    void identity();
    void perspective(float fovY, float aspect, float zNear, float zFar);

    // m = m * other.
    void mul(const Matrix4x4& other);
    // Replaces the matrix by its inverse; a singular matrix becomes all zeros.
    void      inverse();
    Matrix4x4 inverted() const;
    void      transpose();

    void translate(float x, float y, float z);
    void translate(const std::array<float, 3>& v) { translate(v[0], v[1], v[2]); }
    void scale(float s) { scale(s, s, s); }
    void scale(float x, float y, float z);
    // About the axis (x, y, z), which need not have unit length.
    void rotate(float angle, float x, float y, float z);
    void rotateOX(float angle);
    void rotateOY(float angle);
    void rotateOZ(float angle);

    // The point (x, y, z, 1) transformed and divided by its w.
    std::array<float, 3> project(float x, float y, float z) const;
    std::array<float, 3> project(const std::array<float, 3>& p) const { return project(p[0], p[1], p[2]); }
    // The vector transformed, without a division.
    std::array<float, 4> project(float x, float y, float z, float w) const;

    float        at(int column, int row) const { return m[column * 4 + row]; }
    float&       at(int column, int row) { return m[column * 4 + row]; }
    const float* data() const { return m.data(); }
    float        operator[](int i) const { return m[i]; }
    float&       operator[](int i) { return m[i]; }

    friend Matrix4x4 operator*(Matrix4x4 a, const Matrix4x4& b) {
      a.mul(b);
      return a;
    }
    friend bool operator==(const Matrix4x4&, const Matrix4x4&) = default;

  private:
    std::array<float, 16> m;
};

static_assert(sizeof(Matrix4x4) == 64);

}
