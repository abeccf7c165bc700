#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// A distance field from a mask, up to a share of the mask's larger side.
class DistanceNode : public Node {
  public:
    ProjectItem source;
    float       maxDistance = 0.1f;

    std::string title() const override { return "Distance"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 76; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
