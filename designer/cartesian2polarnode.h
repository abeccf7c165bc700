#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Resamples a texture from cartesian to polar coordinates into a square.
class Cartesian2PolarNode : public Node {
  public:
    ProjectItem source;

    std::string title() const override { return "Cartesian to polar"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    // The source, whatever the index.
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 77; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
