#pragma once

#include "editors/paint/meshpicker.h"
#include "editors/paint/tangentframe.h"
#include "platform/gfx/matrix4x4.h"

// The push block of the brush ring: the quad's matrix and its turn in its own plane.
struct BrushCursorBlock {
    Tempest::Matrix4x4 matrix;
    float              angle = 0;
};
static_assert(sizeof(BrushCursorBlock) == 68);

// The ring laid on the surface at the hit, as large as the brush on a mesh whose largest
// extent is `maxExtent`, turned so that it follows the camera like the dabs do.
BrushCursorBlock brushCursorOnMesh(const Tempest::Matrix4x4& viewProjection, const Tempest::Matrix4x4& model,
                                   const MeshPicker::Hit& hit, float maxExtent, float brushSize);
// The ring at a UV position (v in image-row direction) of the flat layout.
BrushCursorBlock brushCursorInUv(const Tempest::Matrix4x4& model, const Vec3& uvPosition, float brushSize);
