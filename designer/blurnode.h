#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Smears a texture along one direction.
class BlurNode : public Node {
  public:
    ProjectItem source;
    float       rotation  = 0.f;
    float       intensity = 0.1f;

    std::string title() const override { return "Directional blur"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    // The editor offers a narrower intensity range than the input descriptor.
    PortSpan    properties() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 35; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
