#pragma once

#include "designer/connection.h"
#include "designer/materialbytecode.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Designer {

class Node;

// The compiler's record of one node while a graph is emitted: the node, the value of each
// output once emitted, and for each input the producer's record with its connection.
class CompiledNode {
  public:
    struct Input {
      CompiledNode* producer = nullptr;
      Connection    connection;
    };

    explicit CompiledNode(const Node* node = nullptr) : node(node) {}

    const Node*            node = nullptr;
    std::array<ValueId, 8> outputs = {};
    std::vector<Input>     inputs;

    // The value of output `slot` of `producer`, emitting it the first time it is asked for.
    static ValueId emit(MaterialBytecode::Builder& b, CompiledNode& producer, size_t slot);

    // Forgets the emitted outputs of this record and of everything it reads, so that the
    // next use emits them again (each record is visited once per call).
    void resetOutputs();

    // Length of the longest producer chain below this record (0 for a node without
    // connected inputs), or -1 when a chain loops. Memoised: the whole graph is walked once.
    int64_t chainHeight();

  private:
    enum class Walk : uint8_t { Unvisited, OnStack, Done };

    Walk     walk        = Walk::Unvisited;
    int64_t  height      = 0;
    uint64_t resetStamp  = 0;
};

}
