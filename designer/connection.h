#pragma once

#include <cstdint>

namespace Designer {

// A graph edge from output `prodSlot` of node `producer` to input `consSlot` of node
// `consumer`. The uniq ids name the ports independently of their position, so that
// connections can be re-bound when a node's port list is rebuilt.
struct Connection {
    static constexpr uint64_t None = uint64_t(-1);

    uint64_t producer = None;
    uint64_t prodSlot = 0;
    uint32_t prodUniq = 0;
    uint64_t consumer = None;
    uint64_t consSlot = 0;
    uint32_t consUniq = 0;

    friend bool operator==(const Connection&, const Connection&) = default;
};

}
