/*
 * Holds the values a mirror node uses for its unconnected inputs, and lists them in fields() for
 * the StoredValueNode base.
 */
#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// Mirrors a texture about a vertical and a horizontal axis.
class MirrorNode : public StoredValueNode<MirrorNode> {
  public:
    ProjectItem source;
    float       xOffset = 0.5f;
    // Kept as a byte; emission turns any nonzero value into 1.
    uint8_t     invertX = 0;
    float       yOffset = 1.f;
    uint8_t     invertY = 0;

    std::string title() const override { return "Mirror"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::Mirror; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<MirrorNode>> fields();
};

}
