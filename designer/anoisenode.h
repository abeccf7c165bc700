#pragma once

#include "app/vec.h"
#include "designer/node.h"

#include <cstdint>

namespace Designer {

// Anisotropic noise: streaks of the given amount, optionally turned a quarter.
class ANoiseNode : public Node {
  public:
    Vec2    amount   = {2, 128};
    int32_t rotate   = 0; // 0 or 1
    float   disorder = 0;

    std::string title() const override { return "Anisotropic noise"; }
    PortSpan    inputs() const override;
    PortSpan    outputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    void        save(JsonWriter& writer) const override;
    void        load(const JsonNode& node) override;
    uint16_t    kind() const override { return 40; }
    ValueId     emit(Builder& b, CompiledNode& self) const override;
};

}
