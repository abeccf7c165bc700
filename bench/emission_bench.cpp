// Emission of node graphs into bytecode: a long chain, stacked diamonds (shared producers)
// and nested conditions (branches re-emit what they read). Reports time, instruction and
// register counts per shape; the reference is copying the emitted instructions.

#include "bench/pairedtimer.h"
#include "designer/compilednode.h"
#include "designer/condnode.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/mathnode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace Designer;

// Nodes with their compiler records, connected by hand as the graph compiler would.
struct Shape {
    std::vector<std::unique_ptr<Node>>         nodes;
    std::vector<std::unique_ptr<CompiledNode>> records;

    template <class T>
    CompiledNode& add() {
      nodes.push_back(std::make_unique<T>());
      records.push_back(std::make_unique<CompiledNode>(nodes.back().get()));
      records.back()->inputs.resize(nodes.back()->inputs().size());
      return *records.back();
    }
    static void connect(CompiledNode& producer, CompiledNode& consumer, size_t input) {
      consumer.inputs[input].producer = &producer;
    }
    void clear() {
      for(auto& r : records)
        r->outputs.fill(ValueId{});
    }
};

// vec1 -> abs -> abs -> ... (n nodes)
CompiledNode& chain(Shape& s, int n) {
  CompiledNode* prev = &s.add<Vec1Node>();
  for(int i = 1; i < n; ++i) {
    CompiledNode& next = s.add<AbsNode>();
    Shape::connect(*prev, next, 0);
    prev = &next;
  }
  return *prev;
}

// Each diamond: top feeds abs and sin, both feed an add.
CompiledNode& diamonds(Shape& s, int n) {
  CompiledNode* top = &s.add<Vec1Node>();
  for(int i = 0; i < n; ++i) {
    CompiledNode& l = s.add<AbsNode>();
    CompiledNode& r = s.add<SinNode>();
    CompiledNode& j = s.add<AddNode>();
    Shape::connect(*top, l, 0);
    Shape::connect(*top, r, 0);
    Shape::connect(l, j, 0);
    Shape::connect(r, j, 1);
    top = &j;
  }
  return *top;
}

// Condition k reads condition k - 1 in its True branch (and in its False branch too when
// `bothBranches`), and a shared value as its condition.
CompiledNode& conditions(Shape& s, int n, bool bothBranches) {
  CompiledNode& shared = s.add<Vec1Node>();
  CompiledNode* inner  = &chain(s, 4);
  for(int i = 0; i < n; ++i) {
    CompiledNode& c = s.add<CondNode>();
    Shape::connect(shared, c, 0);
    Shape::connect(*inner, c, 1);
    if(bothBranches)
      Shape::connect(*inner, c, 2);
    inner = &c;
  }
  return *inner;
}

void emitShape(benchmark::State& state, Shape& s, CompiledNode& root) {
  size_t   instructions = 0;
  uint32_t registers    = 0;
  double   seconds      = 0;
  // One program reused, so that the figures show emission rather than the first touch of
  // a fresh instruction array (past 128 KiB each new one is mapped and faulted in anew).
  MaterialBytecode bc;
  for(auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    s.clear();
    bc.code.clear();
    bc.items.clear();
    bc.arguments.clear();
    MaterialBytecode::Builder b(bc);
    benchmark::DoNotOptimize(CompiledNode::emit(b, root, 0));
    instructions = bc.code.size();
    registers    = b.registersUsed();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["instructions"] = double(instructions);
  state.counters["registers"]    = double(registers);
  state.counters["nodes"]        = double(s.nodes.size());
  // Flat across sizes when emission is linear in the graph.
  state.counters["ns_per_node"] = seconds / double(state.iterations()) / double(s.nodes.size()) * 1e9;
  state.counters["load1"]       = ZorvaBench::loadAverage();
}

void BM_Chain(benchmark::State& state) {
  Shape s;
  emitShape(state, s, chain(s, int(state.range(0))));
}
BENCHMARK(BM_Chain)->Arg(200)->Arg(400);

void BM_Diamonds(benchmark::State& state) {
  Shape s;
  emitShape(state, s, diamonds(s, int(state.range(0))));
}
BENCHMARK(BM_Diamonds)->Arg(20)->Arg(40);

void BM_NestedConditions(benchmark::State& state) {
  Shape s;
  emitShape(state, s, conditions(s, int(state.range(0)), false));
}
BENCHMARK(BM_NestedConditions)->Arg(8)->Arg(16)->Arg(64)->Arg(128)->Arg(256);

// Both branches read the same inner condition: every level emits it twice, as the branch
// rules require; this shows that growth (and that the register limit bounds it).
void BM_NestedConditionsBothBranches(benchmark::State& state) {
  Shape s;
  emitShape(state, s, conditions(s, int(state.range(0)), true));
}
BENCHMARK(BM_NestedConditionsBothBranches)->Arg(8)->Arg(9);

// The recursion guard over stacked diamonds: once per graph, not once per path.
void BM_RecursionGuardDiamonds(benchmark::State& state) {
  for(auto _ : state) {
    state.PauseTiming();
    Shape            s;
    CompiledNode&    root = diamonds(s, int(state.range(0)));
    MaterialBytecode bc;
    state.ResumeTiming();
    benchmark::DoNotOptimize(root.node->checkRecursion(bc, root, 0));
  }
}
BENCHMARK(BM_RecursionGuardDiamonds)->Arg(20)->Arg(40)->Arg(160);

// Reference: copying as many instruction records as the 200-node chain emits.
void BM_CopyInstructionsReference(benchmark::State& state) {
  std::vector<MaterialBytecode::Instruction> src(size_t(state.range(0))), dst(src.size());
  for(auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(src[0]));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyInstructionsReference)->Arg(200);

}
