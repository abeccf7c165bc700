#pragma once

#include "app/foundation/vec.h"
#include "designer/materialbytecode.h"
#include "designer/portdesc.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace Designer {

class Node;

// Pieces shared by the filter and generator kinds.
namespace FilterKit {

// An input index that no record has: the input functions then treat the value as
// unconnected (values that are properties without a pin).
constexpr size_t NoInput = size_t(-1);

// A descriptor with the editor range min .. max.
PortDesc ranged(const Type* type, const char* label, const Vec4& min, const Vec4& max);

// The one unlabelled texture output of every kind whose single result is a texture.
PortSpan textureOutput();

// Appends the kind's instruction: op, operand 0 = result, then the operands in order,
// source = the node; every other field zero. Returns result.
ValueId append(MaterialBytecode::Builder& b, Opcode op, const Node& source, ValueId result,
               std::initializer_list<ValueId> operands, uint64_t imm = 0);

}

}
