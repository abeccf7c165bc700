#pragma once

#include "app/projectitem.h"
#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// Resamples a texture between cartesian and polar coordinates into a square. Its one
// source answers for every property index.
template<uint16_t Id>
class PolarRemapNode : public StoredValueNode<PolarRemapNode<Id>> {
  public:
    ProjectItem source;

    std::string title() const override;
    PortSpan    inputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    uint16_t    kind() const override { return Id; }
    ValueId     emit(Node::Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<PolarRemapNode>> fields();
};

using Cartesian2PolarNode = PolarRemapNode<77>;
// Its caption is spelled "Polar to casterian".
using Polar2CartesianNode = PolarRemapNode<78>;

extern template class PolarRemapNode<77>;
extern template class PolarRemapNode<78>;

}
