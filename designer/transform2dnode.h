#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Offsets, scales and rotates a texture, repeating it or clamping with a matte colour
// outside the image.
class Transform2dNode : public StoredValueNode<Transform2dNode> {
  public:
    ProjectItem source;
    float       tiling     = 0; // enumeration item: 0 repeat, 1 clamp
    Vec2        offset     = {0, 0};
    Vec2        scale      = {1, 1};
    float       rotation   = 0;
    Vec4        matteColor = {0, 0, 0, 0};

    std::string title() const override { return "Transform 2d"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Transform2d; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<Transform2dNode>> fields();
};

}
