#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

namespace Designer {

// Blurs a texture, or takes its minimum or maximum, along the slopes of a guide texture.
class SlopeBlurNode : public Node {
  public:
    float       mode = 0; // enumeration item: 0 blur, 1 minimum, 2 maximum
    ProjectItem source;
    ProjectItem map;
    float       intensity = 0.1f;

    std::string title() const override { return "Slope blur"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 36; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
