#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Finds the island (connected covered area) of every pixel of a mask: per pixel the bounding
// box of its island.
class FillNode : public Node {
  public:
    ProjectItem source;

    std::string title() const override { return "Fill"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 69; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
