#pragma once

#include "app/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Displaces the pixels of a texture as a map texture directs.
class WarpNode : public StoredValueNode<WarpNode> {
  public:
    ProjectItem source;
    ProjectItem map;
    float       intensity = 1.f;

    std::string title() const override { return "Warp"; }
    PortSpan    inputs() const override;
    uint16_t    kind() const override { return 43; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<WarpNode>> fields();
};

}
