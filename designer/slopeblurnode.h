#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Blurs a texture, or takes its minimum or maximum, along the slopes of a guide texture.
class SlopeBlurNode : public StoredValueNode<SlopeBlurNode> {
  public:
    float       mode = 0; // enumeration item: 0 blur, 1 minimum, 2 maximum
    ProjectItem source;
    ProjectItem map;
    float       intensity = 0.1f;

    std::string title() const override { return "Slope blur"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::SlopeBlur; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<SlopeBlurNode>> fields();
};

}
