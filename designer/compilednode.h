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

    const Node*            node    = nullptr;
    std::array<ValueId, 8> outputs = {};
    std::vector<Input>     inputs;

    // The value of output `slot` of `producer`, emitting it the first time it is asked for.
    static ValueId emit(MaterialBytecode::Builder& b, CompiledNode& producer, size_t slot);

    // Forgets the emitted outputs of this record and of everything it reads, so that the
    // next use emits them again. Parts already forgotten and not emitted since are not
    // walked again, so nested branches cost time linear in the graph. Producer links must
    // not change while a graph is being emitted.
    void resetOutputs();

    // Length of the longest producer chain below this record (0 for a node without
    // connected inputs), or -1 when a chain loops. Memoised: the whole graph is walked once.
    int64_t chainHeight();

  private:
    enum class Walk : uint8_t { Unvisited, OnStack, Done };

    // Records that this record and everything it reads may hold outputs again, and so do
    // the records known to read it.
    void markEmitted();

    Walk     walk       = Walk::Unvisited;
    int64_t  height     = 0;
    uint64_t resetStamp = 0;
    // True when this record and everything it reads are known to hold no outputs: a reset
    // stops here. Every consumer a reset found clean through this record is listed in
    // `cleanReaders`, so that emitting this record tells them they are no longer.
    bool                       clean = false;
    std::vector<CompiledNode*> cleanReaders;
};

}
