#pragma once

#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/type.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace Designer {

// Describes one input, output or property of a node, or a port built from a graph argument.
struct PortDesc {
    PortDesc(const Type* type, const char* label, std::initializer_list<const char*> items = {});

    const Type*              type   = nullptr;
    const char*              label  = "";
    uint32_t                 uniqId = 0; // what connections store to re-bind after a port list changes
    Variant                  defaultValue;
    Vec4                     min = {0, 0, 0, 0};
    Vec4                     max = {1, 1, 1, 1};
    std::vector<std::string> items; // enumeration item names
};

using PortSpan = std::span<const PortDesc>;

// The first `count` (1 or 2) of a table of unlabelled generic ports, shared by the maths,
// comparison, condition and merge kinds.
PortSpan unlabelledGenericPorts(size_t count);

}
