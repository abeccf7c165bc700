#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

namespace Designer {

// A gradient across each island of a fill result, its direction read from an angle texture.
class FillToGradientNode : public StoredValueNode<FillToGradientNode> {
  public:
    ProjectItem fill;
    ProjectItem angle;
    float       angleMultiplier = 1;
    float       angleVariation  = 0;
    float       multiplyByBox   = 0;
    float       disorder        = 0;

    std::string title() const override { return "Fill to gradient"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::FillToGradient; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<FillToGradientNode>> fields();
};

}
