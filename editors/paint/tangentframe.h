#pragma once

#include "app/foundation/vec.h"
#include "platform/gfx/matrix4x4.h"

// Two reference directions from which a frame on a surface is built: fixed model axes, or
// the axes of the camera as the model sees them.
struct FrameAxes {
    Vec3 first;
    Vec3 second;

    // (0, 0, 1) and (1, 0, 0).
    static FrameAxes fixed();
    // From the inverse of the view-projection-model matrix: the point it maps the origin to,
    // and the direction it maps the screen's x axis to, each normalised unless zero.
    static FrameAxes ofView(const Tempest::Matrix4x4& viewProjectionModel);
};

// A frame on a surface with normal n. The tangent and bitangent are not normalised; the
// angle is set only by viewAlignedFrame.
struct TangentFrame {
    Vec3  tangent;
    Vec3  bitangent;
    Vec3  normal;
    float angle = 0;
};

// The frame built from whichever reference axis is less aligned with n.
TangentFrame tangentFrame(const Vec3& n, const FrameAxes& axes);
// The fixed-axes frame of n (normalised), with the angle by which the view's frame is turned
// inside it: the brush cursor and the strokes on the mesh follow the camera this way.
TangentFrame viewAlignedFrame(const Vec3& n, const FrameAxes& viewAxes);

namespace VecMath {
float dot(const Vec3& a, const Vec3& b);
Vec3  cross(const Vec3& a, const Vec3& b);
// a unchanged when its length is 0.
Vec3 normalized(const Vec3& a);
}
