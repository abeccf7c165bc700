/*
 * Declares a compact node that adds no fields of its own, so its properties and file form are
 * whatever Node gives it.
 */
#pragma once

#include "designer/node.h"

namespace Designer {

// The texture coordinates of the surface being evaluated.
class TexCoordNode : public Node {
  public:
    TexCoordNode() { setFlags(Compact); }

    std::string title() const override { return "Texcoord"; }
    PortSpan    outputs() const override;
    NodeKind    kind() const override { return NodeKind::TexCoord; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
