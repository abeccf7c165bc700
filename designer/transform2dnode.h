#pragma once

#include "app/projectitem.h"
#include "app/vec.h"
#include "designer/node.h"

namespace Designer {

// Offsets, scales and rotates a texture, repeating it or clamping with a matte colour
// outside the image.
class Transform2dNode : public Node {
  public:
    ProjectItem source;
    float       tiling = 0;        // enumeration item: 0 repeat, 1 clamp
    Vec2        offset = {0, 0};
    Vec2        scale  = {1, 1};
    float       rotation = 0;
    Vec4        matteColor = {0, 0, 0, 0};

    std::string title() const override { return "Transform 2d"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 61; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
