#pragma once

#include "app/projectitem.h"
#include "designer/node.h"

#include <cstdint>

namespace Designer {

// Mirrors a texture about a vertical and a horizontal axis.
class MirrorNode : public Node {
  public:
    ProjectItem source;
    float       xOffset = 0.5f;
    uint8_t     invertX = 0;
    float       yOffset = 1.f;
    uint8_t     invertY = 0;

    std::string title() const override { return "Mirror"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 65; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
