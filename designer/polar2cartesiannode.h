#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Resamples a texture from polar to cartesian coordinates into a square.
class Polar2CartesianNode : public Node {
  public:
    ProjectItem source;

    std::string title() const override { return "Polar to casterian"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    // The source, whatever the index.
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 78; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
