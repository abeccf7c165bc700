#pragma once

#include "designer/materialbytecode.h"

#include <cstdint>

namespace Tempest {
class Device;
}

namespace Designer {

class NodeGraph;

// Compiles a node material, mask or function into bytecode: every output node's code first,
// then one preview block per dangling node. Each node output is emitted once and shared,
// except inside the branches of a condition.
class NodeGraphCompiler {
  public:
    enum Status : int32_t {
      Compiled = 0,
      // A producer chain loops or runs deeper than Node::MaxGraphDepth below a root, or the
      // program needs more registers than an operand can name.
      Failed = 1,
      // A called function's graph is not loaded yet (or failed to load): try again later.
      NotReady = 2,
    };

    // Size and pixel format of the program's outputs; callers pass the graph's export settings.
    struct Target {
        uint32_t width  = 0;
        uint32_t height = 0;
        uint8_t  format = 8;
    };

    // The graph is only read. On any status but Compiled the bytecode is what was built until
    // the failure, and callers discard it. With a device, a program that qualifies for a
    // single fragment pass also gets its pipeline; device errors propagate.
    static MaterialBytecode compile(const NodeGraph& graph, const Target& target, int32_t& status,
                                    Tempest::Device* device = nullptr);
};

}
