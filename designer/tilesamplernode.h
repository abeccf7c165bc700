#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "designer/storedvaluenode.h"

#include <array>

namespace Designer {

// Scatters copies of up to four source textures over a grid of cells on a background,
// steered by six optional maps. Its instruction spans three adjacent records.
class TileSamplerNode : public StoredValueNode<TileSamplerNode> {
  public:
    Vec2                       tiling   = {16, 16}; // cells across and down
    float                      blend    = 0;        // enumeration item: alpha, add, sub, max
    float                      scaleMax = 1.f;
    ProjectItem                scaleMap;
    ProjectItem                displacementMap;
    ProjectItem                rotationMap;
    ProjectItem                colorMap;
    ProjectItem                maskMap;
    ProjectItem                distributionMap;
    ProjectItem                background;
    std::array<ProjectItem, 4> sources;

    std::string title() const override { return "Tile sampler"; }
    PortSpan    inputs() const override;
    NodeKind    kind() const override { return NodeKind::TileSampler; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<TileSamplerNode>> fields();
};

}
