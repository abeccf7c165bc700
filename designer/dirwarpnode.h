#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Moves pixels along one direction (an angle, or a rotation per pixel when a texture is
// connected) by amounts read from an intensity texture.
class DirWarpNode : public StoredValueNode<DirWarpNode> {
  public:
    ProjectItem source;
    ProjectItem intensityMap;
    float       globalIntensity    = 0.1f;
    float       rotation           = 0.f;
    float       rotationMultiplier = 1.f;

    std::string title() const override { return "Directional warp"; }
    PortSpan    inputs() const override;
    // The rotation input takes any value; its editor is an angle control.
    PortSpan properties() const override;
    NodeKind kind() const override { return NodeKind::DirWarp; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<DirWarpNode>> fields();
};

}
