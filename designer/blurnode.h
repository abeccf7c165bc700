#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Smears a texture along one direction.
class BlurNode : public StoredValueNode<BlurNode> {
  public:
    ProjectItem source;
    float       rotation  = 0.f;
    float       intensity = 0.1f;

    std::string title() const override { return "Directional blur"; }
    PortSpan    inputs() const override;
    // The editor offers a narrower intensity range than the input descriptor.
    PortSpan properties() const override;
    NodeKind kind() const override { return NodeKind::Blur; }
    ValueId  emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<BlurNode>> fields();
};

}
