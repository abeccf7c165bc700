#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

#include <cstdint>

namespace Designer {

// Resamples a texture between cartesian and polar coordinates into a square. Its one
// source answers for every property index.
template<uint16_t Id>
class PolarRemapNode : public Node {
  public:
    ProjectItem source;

    std::string title() const override;
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return Id; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

using Cartesian2PolarNode = PolarRemapNode<77>;
// Its caption is spelled "Polar to casterian".
using Polar2CartesianNode = PolarRemapNode<78>;

extern template class PolarRemapNode<77>;
extern template class PolarRemapNode<78>;

}
