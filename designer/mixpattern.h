#pragma once

namespace Designer {

class CompiledNode;

// The producers of a linear blend x * t + y * (1 - t).
struct MixOperands {
    CompiledNode* x = nullptr;
    CompiledNode* y = nullptr;
    CompiledNode* t = nullptr;
};

// Whether the add node of `add` computes add(mul(x, t), mul(y, sub(1, t))) with every
// operation clamped, in either order of the two products; on success `out` names x, y, t.
bool matchMix(const CompiledNode& add, MixOperands& out);

// Whether two producers compute the same expression: the same record, or the same
// arithmetic, split or merge over the same expressions.
bool sameExpression(const CompiledNode* a, const CompiledNode* b);

}
