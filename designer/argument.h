#pragma once

#include "app/foundation/variant.h"
#include "app/foundation/vec.h"
#include "designer/type.h"

#include <cstdint>
#include <string>
#include <vector>

class JsonNode;
class JsonWriter;

namespace Designer {

// One parameter of a node graph, and of the bytecode compiled from it.
struct Argument {
    const Type*              type = nullptr;
    std::string              name;
    uint32_t                 uniqId = 0;
    Variant                  defaultValue;
    Vec4                     min = {0, 0, 0, 0};
    Vec4                     max = {1, 1, 1, 1};
    std::vector<std::string> enumItems;

    void save(JsonWriter& writer) const;
    void load(const JsonNode& node);
};

// The four floats a caller passes for an argument value: int32 as (i, 0, 0, 0), float as
// (f, 0, 0, 0), vectors padded with zeros, everything else (empty, bool, item) as zero.
Vec4 argumentVec4(const Variant& v);

}
