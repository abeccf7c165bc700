#pragma once

// Small float vectors shared by values, documents and GPU parameter blocks. Equality is
// component-wise IEEE equality: a NaN component never compares equal, +0 equals -0.

struct Vec2 {
    float       x = 0, y = 0;
    friend bool operator==(const Vec2& a, const Vec2& b) { return a.x == b.x && a.y == b.y; }
};

struct Vec3 {
    float       x = 0, y = 0, z = 0;
    friend bool operator==(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
};

struct Vec4 {
    float       x = 0, y = 0, z = 0, w = 0;
    friend bool operator==(const Vec4& a, const Vec4& b) {
      return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
    }
};
