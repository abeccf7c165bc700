// Compiling node graphs: statuses, roots and preview blocks, input binding, arguments and the
// summary fields of the result.

#include "compiler/nodegraphcompiler.h"

#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "designer/funcargnode.h"
#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/materialbytecodebuilder.h"
#include "designer/mathnode.h"
#include "designer/meshmapnode.h"
#include "designer/nodegraph.h"
#include "designer/pbroutnode.h"
#include "designer/type.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "platform/core/log.h"
#include "tests/app/itemfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using Status = NodeGraphCompiler::Status;

// A graph assembled node by node; connections are pushed as they are, so that tests can give
// ones the editing commands would never make (duplicates, stale port ids).
class Graph {
  public:
    Graph() { g.nodes.clear(); }

    template <class T>
    T& add() {
      g.nodes.push_back(std::make_unique<T>());
      return static_cast<T&>(*g.nodes.back());
    }

    template <class T>
    T& addVec(float v) {
      T& n    = add<T>();
      n.value = Vec4{v, v, v, v};
      return n;
    }

    void connect(const Node& producer, uint64_t outSlot, const Node& consumer, uint64_t inSlot, uint32_t consUniq = 0) {
      Connection c;
      c.producer = uint64_t(g.indexOf(&producer));
      c.prodSlot = outSlot;
      c.consumer = uint64_t(g.indexOf(&consumer));
      c.consSlot = inSlot;
      c.consUniq = consUniq;
      g.connections.push_back(c);
    }

    MaterialBytecode compile(int32_t& status, NodeGraphCompiler::Target t = {64, 32, 5}) const {
      return NodeGraphCompiler::compile(g, t, status);
    }

    NodeGraph g;
};

std::vector<Opcode> opcodes(const MaterialBytecode& bc) {
  std::vector<Opcode> ops;
  for(const auto& ins : bc.code)
    ops.push_back(ins.op);
  return ops;
}

// Collects the log lines written while it lives.
class LogLines {
  public:
    LogLines() {
      Tempest::Log::setOutputCallback([this](Tempest::Log::Mode, const char* msg) { lines.emplace_back(msg); });
    }
    ~LogLines() { Tempest::Log::setOutputCallback({}); }

    bool contains(const std::string& text) const {
      for(const auto& l : lines)
        if(l.find(text) != std::string::npos)
          return true;
      return false;
    }

    std::vector<std::string> lines;
};

TEST(NodeGraphCompiler, NewGraphCompilesToAnEmptyProgram) {
  NodeGraph  g; // just the material output
  int32_t    status = -1;
  const auto bc     = NodeGraphCompiler::compile(g, {128, 256, 9}, status);
  EXPECT_EQ(status, Status::Compiled);
  EXPECT_TRUE(bc.code.empty());
  EXPECT_EQ(bc.registerCount(), 0u);
  EXPECT_EQ(bc.targetWidth, 128u);
  EXPECT_EQ(bc.targetHeight, 256u);
  EXPECT_EQ(bc.targetFormat, 9);
  EXPECT_EQ(bc.resultKind, int16_t(NodeKind::PbrOut));
  EXPECT_EQ(bc.previewCount, 0u);
  EXPECT_EQ(bc.meshMaps, 0);
  EXPECT_EQ(bc.channelsWritten, (std::array<uint8_t, 7>{}));
}

TEST(NodeGraphCompiler, OutputCodeComesFirstAndDanglingNodesBecomePreviewBlocks) {
  Graph t;
  // The dangling node precedes the output in node order; the output is still compiled first.
  auto& sum = t.add<AddNode>();
  auto& out = t.add<PbrOutNode>();
  auto& a   = t.addVec<Vec1Node>(0.25f);
  auto& b   = t.addVec<Vec1Node>(0.5f);
  t.connect(a, 0, out, 0); // albedo
  t.connect(a, 0, out, 3); // roughness, same producer
  t.connect(a, 0, sum, 0);
  t.connect(b, 0, sum, 1);

  int32_t    status = -1;
  const auto bc     = t.compile(status);
  ASSERT_EQ(status, Status::Compiled);
  // The shared constant is emitted once; the block reuses it and adds only what is new.
  ASSERT_EQ(opcodes(bc), (std::vector<Opcode>{Opcode::Constant, Opcode::StoreOutput, Opcode::StoreOutput,
                                              Opcode::PreviewBlock, Opcode::Constant, Opcode::Add}));
  EXPECT_EQ(bc.code[1].imm, 0u);
  EXPECT_EQ(bc.code[2].imm, 3u);
  EXPECT_EQ(bc.code[1].operands[0], bc.code[0].operands[0]);
  EXPECT_EQ(bc.code[5].operands[1], bc.code[0].operands[0]);
  EXPECT_EQ(bc.code[3].imm, bc.code.size()); // the block skips exactly the dangling node's code
  EXPECT_EQ(bc.code[3].source, nullptr);
  // The last root decides the result kind: here the dangling add.
  EXPECT_EQ(bc.resultKind, int16_t(sum.kind()));
  EXPECT_FALSE(bc.isFunction());
  EXPECT_EQ(bc.channelsWritten, (std::array<uint8_t, 7>{1, 0, 0, 1, 0, 0, 0}));
  size_t withSource = 0;
  for(const auto& ins : bc.code)
    withSource += ins.source != nullptr;
  EXPECT_EQ(bc.previewCount, withSource);
  // Registers 0 and 1 are reserved even without arguments.
  EXPECT_GE(bc.code[0].operands[0].reg, 2);
}

TEST(NodeGraphCompiler, ConnectionsBindBySlotAndPortId) {
  const uint32_t albedoId = PbrOutNode().inputs()[0].uniqId;
  struct Case {
      const char* name;
      uint32_t    firstUniq;  // port id stored in the connection from `first`
      uint32_t    secondUniq; // the same for `second`; both go to the albedo input
      bool        connectSecond;
      float       expected; // value stored into albedo; -1: nothing is stored
  };
  const Case cases[] = {
      {"id 0 matches any port", 0, 0, false, 1},
      {"the current id matches", albedoId, 0, false, 1},
      {"a stale id is ignored", albedoId + 1000, 0, false, -1},
      {"of two connections the later one wins", 0, 0, true, 2},
      {"a later connection with a stale id does not win", 0, albedoId + 1000, true, 1},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph t;
    auto& out    = t.add<PbrOutNode>();
    auto& first  = t.addVec<Vec1Node>(1);
    auto& second = t.addVec<Vec1Node>(2);
    t.connect(first, 0, out, 0, c.firstUniq);
    if(c.connectSecond)
      t.connect(second, 0, out, 0, c.secondUniq);

    int32_t    status = -1;
    const auto bc     = t.compile(status);
    ASSERT_EQ(status, Status::Compiled);
    const MaterialBytecode::Instruction* store = nullptr;
    for(const auto& ins : bc.code)
      if(ins.op == Opcode::StoreOutput)
        store = &ins;
    if(c.expected < 0) {
      EXPECT_EQ(store, nullptr);
      continue;
    }
    ASSERT_NE(store, nullptr);
    for(const auto& ins : bc.code)
      if(ins.op == Opcode::Constant && ins.operands[0] == store->operands[0]) {
        EXPECT_EQ(ins.imm4.x, c.expected);
      }
  }
}

Argument argument(const Type* type, const char* name, uint32_t id) {
  Argument a;
  a.type   = type;
  a.name   = name;
  a.uniqId = id;
  return a;
}

TEST(NodeGraphCompiler, ArgumentsLiveAfterTheTwoImplicitRegisters) {
  Graph t;
  t.g.arguments.push_back(argument(&Types::vec1, "Amount", 21));
  t.g.arguments.push_back(argument(&Types::color, "Tint", 22));
  t.g.arguments[1].enumItems = {"x"};
  auto& ret                  = t.add<FuncReturn>();
  auto& arg                  = t.add<FuncArgNode>();
  arg.index                  = 1; // bound by position until refreshed
  t.connect(arg, 0, ret, 0);

  int32_t    status = -1;
  const auto bc     = t.compile(status);
  ASSERT_EQ(status, Status::Compiled);
  ASSERT_EQ(bc.arguments.size(), 2u);
  EXPECT_EQ(bc.arguments[1].name, "Tint");
  EXPECT_EQ(bc.arguments[1].uniqId, 22u);
  EXPECT_EQ(bc.arguments[1].enumItems, std::vector<std::string>{"x"});
  ASSERT_EQ(opcodes(bc), std::vector<Opcode>{Opcode::StoreOutput});
  EXPECT_EQ(bc.code[0].operands[0].reg, 3); // argument 1
  EXPECT_EQ(bc.registerCount(), 4u);
  EXPECT_TRUE(bc.isFunction());
  EXPECT_EQ(bc.channelsWritten[0], 1);
  // Binding happened on the compiler's copy; the graph's node is untouched.
  EXPECT_EQ(arg.argId, 0u);
  EXPECT_EQ(arg.valid, 0);
}

TEST(NodeGraphCompiler, DeepOrLoopingChainsFailAndLog) {
  struct Case {
      const char* name;
      size_t      chain; // absolute-value nodes between the return node and a constant
      bool        loop;  // the constant is replaced by an edge back to the top of the chain
      int32_t     status;
  };
  const Case cases[] = {
      {"deepest node 512 steps below the root", 511, false, Status::Compiled},
      {"deepest node 513 steps below the root", 512, false, Status::Failed},
      {"a loop of two", 2, true, Status::Failed},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Graph       t;
    const Node* below = &t.add<FuncReturn>();
    const Node* top   = nullptr;
    for(size_t i = 0; i < c.chain; ++i) {
      const Node& n = t.add<AbsNode>();
      t.connect(n, 0, *below, 0);
      if(top == nullptr)
        top = &n;
      below = &n;
    }
    if(c.loop)
      t.connect(*top, 0, *below, 0);
    else
      t.connect(t.addVec<Vec1Node>(0.5f), 0, *below, 0);

    LogLines   log;
    int32_t    status = -1;
    const auto bc     = t.compile(status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(log.contains("recursive node-graph detected"), c.status == Status::Failed);
    if(c.status == Status::Compiled) {
      EXPECT_EQ(bc.code.size(), c.chain + 2); // constant, one op per chain node, the store
    }
  }
}

TEST(NodeGraphCompiler, RunningOutOfRegistersFails) {
  Graph t;
  // With the two implicit registers these arguments need one register more than exist.
  t.g.arguments.resize(MaterialBytecode::Builder::MaxRegisters - 1);
  int32_t status = -1;
  t.compile(status);
  EXPECT_EQ(status, Status::Failed);
}

TEST(NodeGraphCompiler, MeshMapsAreCollected) {
  Graph t;
  auto& out  = t.add<PbrOutNode>();
  auto& curv = t.add<MeshCurvatureNode>();
  auto& ao   = t.add<MeshAmbientNode>();
  t.connect(curv, 0, out, 2);
  (void)ao; // dangling: its preview block still needs the map
  int32_t    status = -1;
  const auto bc     = t.compile(status);
  ASSERT_EQ(status, Status::Compiled);
  EXPECT_EQ(bc.meshMaps, (1 << 2) | (1 << 5));
  EXPECT_TRUE(bc.accepts(0, 0));
  EXPECT_TRUE(bc.accepts(0, 0xff));
  EXPECT_FALSE(bc.accepts(0, 1 << 2));
  EXPECT_FALSE(bc.accepts(1, 0));
}

class CalledFunctions : public ::testing::Test {
  protected:
    ProjectItem fnItem() const { return project.item("nodes/f.nfn"); }

    void deliverGraph(const ProjectItem& it) const {
      ItemContent r;
      r.graph = ContentPtr<NodeGraph>::make();
      ASSERT_TRUE(it.storageRef().applyGraph(std::move(r), it.storageRef().lastWriteTime()));
    }

    void deliverBytecode(const ProjectItem& it, uint8_t meshMaps) const {
      ItemContent r;
      r.bytecode           = ContentPtr<MaterialBytecode>::make();
      r.bytecode->meshMaps = meshMaps;
      it.storageRef().applyBytecode(std::move(r), it.storageRef().revision());
    }

    // A material whose albedo is the result of calling the function item.
    static void callFunction(Graph& t, const ProjectItem& fn) {
      auto& out  = t.add<PbrOutNode>();
      auto& call = t.add<FuncNode>();
      call.item  = fn;
      t.connect(call, 0, out, 0);
    }

    const ItemFixture::TestProject project{"nodes/f.nfn"};
};

TEST_F(CalledFunctions, AnUnloadedFunctionIsNotReadyYet) {
  Graph t;
  t.g.arguments.push_back(argument(&Types::vec1, "a", 1));
  callFunction(t, fnItem());
  int32_t    status = -1;
  const auto bc     = t.compile(status);
  EXPECT_EQ(status, Status::NotReady);
  EXPECT_TRUE(bc.code.empty());
  EXPECT_EQ(bc.arguments.size(), 1u);
}

TEST_F(CalledFunctions, CalleeMapsCountOnlyOnceTheCalleeIsCompiled) {
  const ProjectItem fn = fnItem();
  deliverGraph(fn);
  Graph t;
  callFunction(t, fn);

  int32_t status = -1;
  auto    bc     = t.compile(status);
  ASSERT_EQ(status, Status::Compiled);
  ASSERT_EQ(bc.items.size(), 1u);
  EXPECT_EQ(bc.items[0], fn);
  EXPECT_EQ(bc.meshMaps, 0); // callee not compiled yet

  deliverBytecode(fn, (1 << 1) | (1 << 4));
  bc = t.compile(status);
  ASSERT_EQ(status, Status::Compiled);
  EXPECT_EQ(bc.meshMaps, (1 << 1) | (1 << 4));
  // The call's source is the graph's node, not the compiler's copy.
  for(const auto& ins : bc.code)
    if(ins.op == Opcode::Call) {
      EXPECT_EQ(ins.source, t.g.nodes[1].get());
    }
}

TEST(MaterialBytecodeSummary, FinalizeReadsStoresMapsAndSources) {
  MaterialBytecode bc;
  const int        marker = 0;
  auto             add    = [&](Opcode op, uint64_t imm, const void* source = nullptr) {
    auto& ins  = bc.code.emplace_back();
    ins.op     = op;
    ins.imm    = imm;
    ins.source = source;
  };
  add(Opcode::MeshMap, 3, &marker);
  add(Opcode::MeshMap, 0x103);  // only the low byte names the map
  add(Opcode::MeshMap, 9);      // bit 9 does not fit the byte
  add(Opcode::MeshMap, 32 + 1); // taken modulo 32
  add(Opcode::StoreOutput, 6);
  add(Opcode::StoreOutput, 2, &marker);
  bc.finalize();
  EXPECT_EQ(bc.meshMaps, (1 << 3) | (1 << 1));
  EXPECT_EQ(bc.channelsWritten, (std::array<uint8_t, 7>{0, 0, 1, 0, 0, 0, 1}));
  EXPECT_EQ(bc.previewCount, 2u);
  EXPECT_EQ(bc.resultKind, int16_t(NodeKind::PbrOut));
}

TEST(MaterialBytecodeSummary, RegisterCountIgnoresAbsentOperands) {
  MaterialBytecode bc;
  auto&            ins = bc.code.emplace_back();
  ins.operands[0]      = ValueId{ValueClass::Vector, 0, 5};
  ins.operands[1]      = ValueId{ValueClass::None, 0, 900}; // no value, whatever its register
  EXPECT_EQ(bc.registerCount(), 6u);
}

}
