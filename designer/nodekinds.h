#pragma once

#include "designer/nodekind.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace Designer {

class Node;

// One row of the node-kind registry. Kinds whose class is not part of the program yet have
// a name but no functions: they cannot be created, and files naming them skip those nodes.
struct NodeKindEntry {
    NodeKind    id                                   = NodeKind::Invalid;
    const char* name                                 = "";
    std::unique_ptr<Node> (*create)()                = nullptr;
    std::unique_ptr<Node> (*clone)(const Node& node) = nullptr;
};

// The 80 entries, index = kind id; entry 0 is the invalid kind.
std::span<const NodeKindEntry> kindTable();
std::string_view               kindName(NodeKind id);

}
