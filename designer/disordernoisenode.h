/*
 * Gives both noise kinds one class body, with the template argument serving as the value of kind()
 * and telling the two aliases apart.
 */
#pragma once

#include "designer/storedvaluenode.h"

#include <cstdint>

namespace Designer {

// White and blue noise: one disorder, which answers for every property index.
template <NodeKind Id>
class DisorderNoiseNode : public StoredValueNode<DisorderNoiseNode<Id>> {
  public:
    float disorder = 0;

    std::string title() const override;
    PortSpan    inputs() const override;
    Variant     property(size_t i) const override;
    void        setProperty(size_t i, const Variant& v) override;
    NodeKind    kind() const override { return Id; }
    ValueId     emit(Node::Builder& b, CompiledNode& self) const override;

    static std::span<const StoredField<DisorderNoiseNode>> fields();
};

using WNoiseNode = DisorderNoiseNode<NodeKind::WNoise>;
using BNoiseNode = DisorderNoiseNode<NodeKind::BNoise>;

// Stops files that include this header from instantiating the classes themselves; they link
// against the two instantiations in the .cpp file.
extern template class DisorderNoiseNode<NodeKind::WNoise>;
extern template class DisorderNoiseNode<NodeKind::BNoise>;

}
