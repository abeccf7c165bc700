#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Grows the content of a texture outward past the edges of a content mask.
class DilationNode : public Node {
  public:
    ProjectItem source;
    ProjectItem contentMask;
    float       padding = 0.2f; // a share of the larger side of the source

    std::string title() const override { return "Dilation"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 59; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
