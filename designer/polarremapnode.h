#pragma once

#include "app/foundation/projectitem.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// Resamples a texture between cartesian and polar coordinates into a square. Its one
// source answers for every property index.
template <NodeKind Id>
class PolarRemapNode : public StoredValueNode<PolarRemapNode<Id>> {
  public:
    ProjectItem source;

    std::string title() const override;
    PortSpan    inputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    NodeKind    kind() const override { return Id; }
    ValueId     emit(Node::Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<PolarRemapNode>> fields();
};

using Cartesian2PolarNode = PolarRemapNode<NodeKind::Cartesian2Polar>;
// Its caption is spelled "Polar to casterian".
using Polar2CartesianNode = PolarRemapNode<NodeKind::Polar2Cartesian>;

extern template class PolarRemapNode<NodeKind::Cartesian2Polar>;
extern template class PolarRemapNode<NodeKind::Polar2Cartesian>;

}
