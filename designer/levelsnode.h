#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// Remaps tones by input black, mid and white points and output black and white points.
// The source may be a texture or a vector value.
class LevelsNode : public StoredValueNode<LevelsNode> {
  public:
    ProjectItem source;
    float       sourceMin      = 0.f;
    float       sourceMid      = 0.5f;
    float       sourceMax      = 1.f;
    float       destinationMin = 0.f;
    float       destinationMax = 1.f;

    std::string title() const override { return "Levels"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Levels; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<LevelsNode>> fields();
};

}
