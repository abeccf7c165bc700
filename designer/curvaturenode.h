#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// A curvature map from a height map, inside a content mask.
class CurvatureNode : public Node {
  public:
    ProjectItem source;
    ProjectItem contentMask;
    float       intensity = 1.f;

    std::string title() const override { return "Curvature"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 60; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
