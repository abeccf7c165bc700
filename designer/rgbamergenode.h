#pragma once

#include "app/foundation/projectitem.h"
#include "designer/node.h"

#include <array>

namespace Designer {

// Builds one colour from four single-channel values; per channel an image item stands in
// while the input is not connected.
class RgbaMergeNode : public Node {
  public:
    std::array<ProjectItem, 4> channels;

    std::string title() const override { return "RGBA Merge"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    NodeKind    kind() const override { return NodeKind::RgbaMerge; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
