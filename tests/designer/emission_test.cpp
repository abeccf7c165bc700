/*
 * Builds small node graphs by hand, emits bytecode from a root node and compares the result
 * instruction by instruction. Records holds the nodes with their compiled records, whose inputs
 * point at producer records and whose outputs remember the registers already emitted; that memory
 * is why a shared producer is normally emitted once. A table of cases covers single node kinds,
 * and separate tests cover the folding of a linear blend into one Mix, the recursion check that
 * walks producers with a depth limit, and the reset that clears remembered outputs. Emitting and
 * resetting both act on the same records, so their order matters within a test.
 */
#include "designer/comparenode.h"
#include "designer/condnode.h"
#include "designer/maskoutnode.h"
#include "designer/mathnode.h"
#include "designer/pbroutnode.h"
#include "designer/rgbamergenode.h"
#include "designer/rgbasplitnode.h"
#include "designer/texcoordnode.h"
#include "designer/texturenode.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"

#include "platform/core/log.h"
#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Designer;
using DesignerTest::Col;
using DesignerTest::Records;
using DesignerTest::Tex;
using DesignerTest::Vec;
using DesignerTest::vid;

using DesignerTest::Zero;

// One expected instruction; fields not listed are zero.
struct Expect {
    Opcode               op;
    uint8_t              noThumbnail;
    // Operand 0 is the result register for instructions that produce a value, but the value read
    // for StoreOutput and JumpIfZero. Operands left out here are expected to be empty.
    std::vector<ValueId> operands;
    uint64_t             imm    = 0;
    Vec4                 imm4   = {};
    // The node an instruction is attributed to. Null is a real expectation, not a wildcard:
    // constants that fill an unconnected input often carry no source.
    const Node*          source = nullptr;
    uint64_t             item   = 0;
};

void expectCode(const MaterialBytecode& bc, const std::vector<Expect>& expected) {
  // Sizes are compared first because the loop indexes both lists. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(bc.code.size(), expected.size());
  for(size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("instruction " + std::to_string(i));
    const auto&   got = bc.code[i];
    const Expect& e   = expected[i];
    EXPECT_EQ(got.op, e.op);
    EXPECT_EQ(got.noThumbnail, e.noThumbnail);
    // Checks all eight operand slots, so a stray extra operand fails as well as a wrong or absent
    // one.
    for(size_t k = 0; k < 8; ++k)
      EXPECT_EQ(got.operands[k], k < e.operands.size() ? e.operands[k] : ValueId{}) << "operand " << k;
    EXPECT_EQ(got.imm, e.imm);
    EXPECT_EQ(got.imm4, e.imm4);
    EXPECT_EQ(got.source, e.source);
    EXPECT_EQ(got.item, e.item);
  }
}

template <class T>
T& vec1(Records& r, float v) {
  auto& n = r.add<T>();
  // Property 0 is the node's value. For a Vec1Node the float ends up in all four components of the
  // emitted constant, as the 0.25 case shows.
  n.setProperty(0, Variant(v));
  return n;
}

struct Case {
    const char* name;
    // Builds the nodes, emits the root and returns the expected code and result.
    std::function<std::vector<Expect>(Records&, MaterialBytecode::Builder&, ValueId&)> run;
};

// Register numbers come from one counter shared by all value classes: the condition case uses Vec
// 0, Tex 1 and Vec 2. A node that draws its result register before visiting its inputs gets a
// lower number than they do, although its instruction comes after theirs.
std::vector<Case> cases() {
  return {
      {"pbr_out with nothing connected stores nothing",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& out = r.add<PbrOutNode>();
         // Unconnected channels are skipped, not filled with a default, so the code stays empty.
         // The mask output below behaves differently.
         result    = r.emit(b, out);
         return {};
       }},
      {"pbr_out stores a shared producer into each connected channel",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& out = r.add<PbrOutNode>();
         auto& v   = vec1<Vec1Node>(r, 0.25f);
         r.connect(v, 0, out, 0);
         r.connect(v, 0, out, 6);
         result = r.emit(b, out);
         // The producer's constant appears once, and both stores read register 0. The immediate of
         // StoreOutput is the channel, here 0 and 6.
         return {{Opcode::Constant, 1, {vid(Vec, 0)}, 0, {0.25f, 0.25f, 0.25f, 0.25f}, &v},
                 {Opcode::StoreOutput, 1, {vid(Vec, 0)}, 0, Zero, &out},
                 {Opcode::StoreOutput, 1, {vid(Vec, 0)}, 6, Zero, &out}};
       }},
      {"msk_out unconnected stores transparent black",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& out = r.add<MaskOutNode>();
         result    = r.emit(b, out);
         return {{Opcode::Constant, 0, {vid(Col, 0)}}, {Opcode::StoreOutput, 0, {vid(Col, 0)}}};
       }},
      {"msk_out stores its input without a source",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& out = r.add<MaskOutNode>();
         auto& uv  = r.add<TexCoordNode>();
         r.connect(uv, 0, out, 0);
         result = r.emit(b, out);
         // The value is stored in the class its producer gave it, Tex, with no conversion to a
         // colour. The store carries neither a source nor the noThumbnail mark, unlike the stores
         // of pbr_out.
         return {{Opcode::TexCoord, 1, {vid(Tex, 0)}, 0, Zero, &uv}, {Opcode::StoreOutput, 0, {vid(Tex, 0)}}};
       }},
      {"vector constants by width",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& v1 = vec1<Vec1Node>(r, 0.1f);
         auto& v3 = r.add<Vec3Node>();
         v3.setProperty(0, Variant(Vec3{1, 2, 3}));
         auto& v4 = r.add<Vec4Node>();
         v4.setProperty(0, Variant(2.f)); // a float fills x only
         r.emit(b, v1);
         r.emit(b, v3);
         result = r.emit(b, v4);
         // Three widths, three fills: a Vec1 repeats its number, a Vec3 leaves the fourth
         // component zero, and a Vec4 given a lone float gets (2, 0, 0, 0).
         return {{Opcode::Constant, 1, {vid(Vec, 0)}, 0, {0.1f, 0.1f, 0.1f, 0.1f}, &v1},
                 {Opcode::Constant, 1, {vid(Vec, 1)}, 0, {1, 2, 3, 0}, &v3},
                 {Opcode::Constant, 1, {vid(Vec, 2)}, 0, {2, 0, 0, 0}, &v4}};
       }},
      {"texture2d with the null item still reads its item",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& t = r.add<TextureNode>();
         // Puts a null item in the table beforehand. The node's own null item is appended as a
         // second entry, not matched with the first, so the instruction refers to item 1.
         b.items().push_back(ProjectItem());
         result = r.emit(b, t);
         EXPECT_EQ(b.items().size(), 2u);
         return {{Opcode::Image, 1, {vid(Tex, 0)}, 0, Zero, &t, 1}};
       }},
      {"add with nothing connected, clamped and not",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& add = r.add<AddNode>();
         auto& sub = r.add<SubNode>();
         sub.clamp = 0;
         r.emit(b, add);
         result = r.emit(b, sub);
         // With no operands the operation folds to a zero constant attributed to the node. Its
         // immediate still carries the clamp flag: 1 by default for add, 0 for sub after it was
         // switched off.
         return {{Opcode::Constant, 1, {vid(Vec, 0)}, 1, Zero, &add},
                 {Opcode::Constant, 1, {vid(Vec, 1)}, 0, Zero, &sub}};
       }},
      {"sub with only its second input passes that value through",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& sub = r.add<SubNode>();
         auto& v   = vec1<Vec1Node>(r, 3.f);
         r.connect(v, 0, sub, 1);
         result = r.emit(b, sub);
         // Only the producer's constant is emitted: no Sub, so 3 is neither negated nor clamped to
         // 1.
         return {{Opcode::Constant, 1, {vid(Vec, 0)}, 0, {3, 3, 3, 3}, &v}};
       }},
      {"div draws its result register before its operands",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& div = r.add<DivNode>();
         auto& a   = vec1<Vec1Node>(r, 1.f);
         auto& c   = vec1<Vec1Node>(r, 2.f);
         r.connect(a, 0, div, 0);
         r.connect(c, 0, div, 1);
         result = r.emit(b, div);
         // Div holds register 0 while its operands take 1 and 2, even though both constants
         // precede it in the code.
         return {{Opcode::Constant, 1, {vid(Vec, 1)}, 0, {1, 1, 1, 1}, &a},
                 {Opcode::Constant, 1, {vid(Vec, 2)}, 0, {2, 2, 2, 2}, &c},
                 {Opcode::Div, 1, {vid(Vec, 0), vid(Vec, 1), vid(Vec, 2)}, 1, Zero, &div}};
       }},
      {"less compares an unconnected operand with zero",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& less = r.add<LessNode>();
         auto& a    = vec1<Vec1Node>(r, 1.f);
         r.connect(a, 0, less, 0);
         result = r.emit(b, less);
         // Unlike add and sub, a comparison with one input open does not pass the other through.
         // The open side becomes a zero constant without a source, and the Less is still emitted.
         return {{Opcode::Constant, 1, {vid(Vec, 1)}, 0, {1, 1, 1, 1}, &a},
                 {Opcode::Constant, 0, {vid(Vec, 2)}},
                 {Opcode::Less, 1, {vid(Vec, 0), vid(Vec, 1), vid(Vec, 2)}, 0, Zero, &less}};
       }},
      {"unary kinds use their table's opcodes",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& norm = r.add<NormalizeNode>();
         auto& abs  = r.add<AbsNode>();
         auto& cos  = r.add<CosNode>();
         auto& sqrt = r.add<SqrtNode>();
         sqrt.clamp = 0;
         auto& uv   = r.add<TexCoordNode>();
         r.connect(uv, 0, norm, 0);
         r.connect(norm, 0, abs, 0);
         r.connect(abs, 0, cos, 0);
         // Registers are drawn from the root down, cos 0, abs 1, normalize 2, texcoord 3, while
         // the instructions come out in the opposite order. The sqrt emitted next continues at 4
         // and, with nothing connected, folds to a constant.
         r.emit(b, cos);
         result = r.emit(b, sqrt);
         return {{Opcode::TexCoord, 1, {vid(Tex, 3)}, 0, Zero, &uv},
                 {Opcode::Normalize, 1, {vid(Vec, 2), vid(Tex, 3)}, 1, Zero, &norm},
                 {Opcode::Abs, 1, {vid(Vec, 1), vid(Vec, 2)}, 1, Zero, &abs},
                 {Opcode::Cos, 1, {vid(Vec, 0), vid(Vec, 1)}, 1, Zero, &cos},
                 {Opcode::Constant, 1, {vid(Vec, 4)}, 0, Zero, &sqrt}};
       }},
      {"condition with nothing connected",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& c = r.add<CondNode>();
         result  = r.emit(b, c);
         // Jump targets are instruction indices. JumpIfZero goes to 4, the start of the second
         // branch; the Jump at index 3 goes to 5, one past the end, to skip that branch. Both
         // branches write the same register, Tex 1, so later code can read it whichever one ran.
         return {{Opcode::Constant, 0, {vid(Vec, 0)}},
                 {Opcode::JumpIfZero, 0, {vid(Vec, 0)}, 4},
                 {Opcode::Constant, 1, {vid(Tex, 1)}, 0, Zero, &c},
                 {Opcode::Jump, 0, {}, 5},
                 {Opcode::Constant, 1, {vid(Tex, 1)}, 0, Zero, &c}};
       }},
      {"condition re-emits a shared producer in each branch",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& c = r.add<CondNode>();
         auto& v = vec1<Vec1Node>(r, 1.f);
         r.connect(v, 0, c, 0);
         r.connect(v, 0, c, 1);
         r.connect(v, 0, c, 2);
         result = r.emit(b, c);
         // The condition itself already put the producer in register 0, and the first branch moves
         // from there. The second branch starts with nothing remembered, so it emits the constant
         // again into register 2. A value computed only inside the first branch would be unset
         // when the jump to 4 is taken.
         return {{Opcode::Constant, 1, {vid(Vec, 0)}, 0, {1, 1, 1, 1}, &v},
                 {Opcode::JumpIfZero, 0, {vid(Vec, 0)}, 4},
                 {Opcode::Move, 1, {vid(Tex, 1), vid(Vec, 0)}, 0, Zero, &c},
                 {Opcode::Jump, 0, {}, 6},
                 {Opcode::Constant, 1, {vid(Vec, 2)}, 0, {1, 1, 1, 1}, &v},
                 {Opcode::Move, 1, {vid(Tex, 1), vid(Vec, 2)}, 0, Zero, &c}};
       }},
      {"rgba_split of nothing, only G used",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& s = r.add<RgbaSplitNode>();
         result  = r.emit(b, s, 1);
         // Channel's immediate is the requested output, 1 for G. No instructions appear for the
         // three outputs nobody asked for.
         return {{Opcode::Constant, 0, {vid(Col, 1)}}, {Opcode::Channel, 0, {vid(Tex, 0), vid(Col, 1)}, 1, Zero, &s}};
       }},
      {"rgba_split reads its image once per used output",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& s  = r.add<RgbaSplitNode>();
         s.source = DesignerTest::makeItem("a.png");
         std::vector<Expect> e;
         for(uint16_t k = 0; k < 4; ++k) {
           result = r.emit(b, s, k);
           // For output k the channel takes register 2k and the image 2k + 1, so k = 3 gives 6 and
           // 7. Each read also adds its own entry to the item table, hence item k.
           e.push_back({Opcode::Image, 0, {vid(Tex, uint16_t(2 * k + 1))}, 0, Zero, nullptr, k});
           e.push_back({Opcode::Channel, 0, {vid(Tex, uint16_t(2 * k)), vid(Tex, uint16_t(2 * k + 1))}, k, Zero, &s});
         }
         // Asked a second time, output 2 returns its old register, 2 * 2 = 4, and adds no code; an
         // extra instruction would break the size check against the eight listed.
         EXPECT_EQ(r.emit(b, s, 2), vid(Tex, 4)); // cached per output
         return e;
       }},
      {"rgba_merge of nothing",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& m = r.add<RgbaMergeNode>();
         result  = r.emit(b, m);
         return {
             {Opcode::Constant, 0, {vid(Vec, 1)}},
             {Opcode::Constant, 0, {vid(Vec, 2)}},
             {Opcode::Constant, 0, {vid(Vec, 3)}},
             {Opcode::Constant, 0, {vid(Vec, 4)}},
             {Opcode::MergeRgba, 0, {vid(Tex, 0), vid(Vec, 1), vid(Vec, 2), vid(Vec, 3), vid(Vec, 4)}, 0, Zero, &m}};
       }},
      {"rgba_merge with items and a connected channel",
       [](Records& r, auto& b, ValueId& result) -> std::vector<Expect> {
         auto& m       = r.add<RgbaMergeNode>();
         m.channels[0] = DesignerTest::makeItem("r.png");
         m.channels[2] = DesignerTest::makeItem("g.nmat"); // not an image
         auto& uv      = r.add<TexCoordNode>();
         r.connect(uv, 0, m, 1);
         result = r.emit(b, m);
         // The four channels show four sources: an image item, a connected producer, an item that
         // is no image and an empty slot. The third yields a colour-class zero and the fourth a
         // vector-class zero, so the two fallbacks are not interchangeable.
         return {
             {Opcode::Image, 0, {vid(Tex, 1)}, 0, Zero, nullptr, 0},
             {Opcode::TexCoord, 1, {vid(Tex, 2)}, 0, Zero, &uv},
             {Opcode::Constant, 0, {vid(Col, 3)}},
             {Opcode::Constant, 0, {vid(Vec, 4)}},
             {Opcode::MergeRgba, 0, {vid(Tex, 0), vid(Tex, 1), vid(Tex, 2), vid(Col, 3), vid(Vec, 4)}, 0, Zero, &m}};
       }},
  };
}

TEST(Emission, KindsEmitTheirInstructions) {
  for(const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // A fresh set of nodes and builder for each case restarts the register numbers at 0. The
    // expected sources are pointers to nodes in r, so r has to live until the comparison is done.
    Records                   r;
    MaterialBytecode          bc;
    MaterialBytecode::Builder b(bc);
    ValueId                   result;
    const auto                expected = c.run(r, b, result);
    expectCode(bc, expected);
  }
}

TEST(Emission, ResultsOfOutputAndConditionNodes) {
  Records                   r;
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  EXPECT_EQ(r.emit(b, r.add<PbrOutNode>()), ValueId{});
  EXPECT_EQ(r.emit(b, r.add<MaskOutNode>()), ValueId{});
  // Even with nothing connected a condition yields a real register, and its class is Texture
  // because both branches write into a Tex register.
  const ValueId c = r.emit(b, r.add<CondNode>());
  EXPECT_EQ(c.valueClass, ValueClass::Texture);
}

// The four nodes of x * t + y * (1 - t), each clamped unless told otherwise.
struct MixGraph {
    Records  r;
    AddNode* add;
    MulNode* p;
    MulNode* q;
    SubNode* oneMinus;
    VecNode* x;
    VecNode* y;
    VecNode* t;

    // Each flag changes one detail of the pattern: swapProducts exchanges the inputs of the add,
    // tFirstInP builds t * x instead of x * t, and oneAsVec2 holds the constant 1 in a wider node.
    explicit MixGraph(bool swapProducts, bool tFirstInP = false, bool oneAsVec2 = false) {
      add          = &r.add<AddNode>();
      p            = &r.add<MulNode>();
      q            = &r.add<MulNode>();
      oneMinus     = &r.add<SubNode>();
      x            = &vec1<Vec1Node>(r, 0.2f);
      y            = &vec1<Vec1Node>(r, 0.3f);
      t            = &vec1<Vec1Node>(r, 0.4f);
      // The cast gives both arms of the conditional a common base type; references to two
      // unrelated node classes would not compile.
      VecNode& one = oneAsVec2 ? static_cast<VecNode&>(r.add<Vec2Node>()) : r.add<Vec1Node>();
      one.setProperty(0, Variant(1.f));
      r.connect(*p, 0, *add, swapProducts ? 1 : 0);
      r.connect(*q, 0, *add, swapProducts ? 0 : 1);
      r.connect(tFirstInP ? *t : *x, 0, *p, 0);
      r.connect(tFirstInP ? *x : *t, 0, *p, 1);
      r.connect(*y, 0, *q, 0);
      r.connect(*oneMinus, 0, *q, 1);
      r.connect(one, 0, *oneMinus, 0);
      r.connect(*t, 0, *oneMinus, 1);
    }

    // Suited to one call per graph: once emitted, outputs stay remembered in the records, so a
    // second call would not produce the full list again.
    std::vector<Opcode> ops() {
      MaterialBytecode          bc;
      MaterialBytecode::Builder b(bc);
      r.emit(b, *add);
      std::vector<Opcode> out;
      for(const auto& ins : bc.code)
        out.push_back(ins.op);
      return out;
    }
};

TEST(Emission, LinearBlendBecomesOneMix) {
  {
    MixGraph                  g(false);
    MaterialBytecode          bc;
    MaterialBytecode::Builder b(bc);
    const ValueId             r = g.r.emit(b, *g.add);
    // Only x, y and t become constants; the 1 and both products vanish into the Mix. Its operands
    // are the result, x, y and t, its immediate is the clamp flag and its source is the final add.
    expectCode(bc, {{Opcode::Constant, 1, {vid(Vec, 1)}, 0, {0.2f, 0.2f, 0.2f, 0.2f}, g.x},
                    {Opcode::Constant, 1, {vid(Vec, 2)}, 0, {0.3f, 0.3f, 0.3f, 0.3f}, g.y},
                    {Opcode::Constant, 1, {vid(Vec, 3)}, 0, {0.4f, 0.4f, 0.4f, 0.4f}, g.t},
                    {Opcode::Mix, 1, {vid(Tex, 0), vid(Vec, 1), vid(Vec, 2), vid(Vec, 3)}, 1, Zero, g.add}});
    EXPECT_EQ(r, vid(Tex, 0));
  }
  EXPECT_EQ(MixGraph(true).ops(),
            (std::vector<Opcode>{Opcode::Constant, Opcode::Constant, Opcode::Constant, Opcode::Mix}));
}

// The plain form has four constants, not five, because t is shared by the first product and the
// subtraction and is emitted once. The fold needs the exact operand order inside the first
// product, a Vec1 node for the 1, and clamping on all four operations.
TEST(Emission, NearMissesOfTheBlendEmitPlainOperations) {
  // t and x swapped in the first product: the first arrangement decides and fails.
  EXPECT_EQ(MixGraph(false, true).ops(),
            (std::vector<Opcode>{Opcode::Constant, Opcode::Constant, Opcode::Mul, Opcode::Constant, Opcode::Constant,
                                 Opcode::Sub, Opcode::Mul, Opcode::Add}));
  // The constant 1 held by a vec2 node.
  EXPECT_EQ(MixGraph(false, false, true).ops(),
            (std::vector<Opcode>{Opcode::Constant, Opcode::Constant, Opcode::Mul, Opcode::Constant, Opcode::Constant,
                                 Opcode::Sub, Opcode::Mul, Opcode::Add}));
  // Any of the four operations unclamped.
  for(int which = 0; which < 4; ++which) {
    // A new graph for each round, so exactly one operation is unclamped at a time.
    MixGraph  g(false);
    MathNode* nodes[]   = {g.add, g.p, g.q, g.oneMinus};
    nodes[which]->clamp = 0;
    const auto ops      = g.ops();
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Opcode::Mix), 0) << which;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Opcode::Mul), 2) << which;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Opcode::Sub), 1) << which;
    EXPECT_EQ(std::count(ops.begin(), ops.end(), Opcode::Add), 1) << which;
  }
}

TEST(Emission, UnknownProducerFails) {
  Records                   r;
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  auto&                     add = r.add<AddNode>();
  // A record without a node behind it. It differs from a null producer, which means unconnected
  // and gets a default: here the input claims a producer that cannot emit, and emission throws.
  CompiledNode              nothing(nullptr);
  r.rec(add).inputs[0].producer = &nothing;
  r.rec(add).inputs[1].producer = &nothing;
  EXPECT_THROW(r.emit(b, add), std::runtime_error);
}

class RecursionGuard : public ::testing::Test {
  protected:
    void SetUp() override {
      // Each captured line starts with the number of its log mode, so comparing strings also
      // checks the severity.
      Tempest::Log::setOutputCallback(
          [this](Tempest::Log::Mode mode, const char* msg) { lines.push_back(std::to_string(int(mode)) + msg); });
    }
    // The callback captures this fixture, which is destroyed after the test. Left installed, the
    // next log message would write into a dead object.
    void TearDown() override { Tempest::Log::setOutputCallback({}); }

    // A chain of `count` maths nodes, each reading the previous one; returns the last.
    static Node& chain(Records& r, size_t count) {
      // The first node counts too and has no input, so a chain of count nodes reaches depth count
      // - 1 when the walk starts at 0.
      Node* prev = &r.add<AbsNode>();
      for(size_t i = 1; i < count; ++i) {
        Node& n = r.add<AbsNode>();
        r.connect(*prev, 0, n, 0);
        prev = &n;
      }
      return *prev;
    }

    std::vector<std::string> lines;
};

TEST_F(RecursionGuard, DepthLimit) {
  const std::string logged = std::to_string(int(Tempest::Log::Info)) + "recursive node-graph detected";
  MaterialBytecode  bc;
  {
    Records r;
    Node&   root = chain(r, 513); // depths 0 to 512
    EXPECT_TRUE(root.checkRecursion(bc, r.rec(root), 0));
    EXPECT_TRUE(lines.empty());
    // The same nodes started one level deeper reach 513 and fail. The success just before must not
    // be remembered as valid for every starting depth.
    EXPECT_FALSE(root.checkRecursion(bc, r.rec(root), 1));
    EXPECT_EQ(lines, std::vector<std::string>{logged});
  }
  lines.clear();
  {
    Records r;
    Node&   root = chain(r, 514);
    // Here the extra level comes from one more node: 514 nodes reach depth 513. The failure is
    // logged once, not once per node while the walk unwinds.
    EXPECT_FALSE(root.checkRecursion(bc, r.rec(root), 0));
    EXPECT_EQ(lines, std::vector<std::string>{logged});
  }
}

TEST_F(RecursionGuard, CyclesFail) {
  Records r;
  auto&   a = r.add<AddNode>();
  auto&   m = r.add<MulNode>();
  auto&   v = r.add<Vec1Node>();
  // The cycle is a -> m -> a. The vec1 hangs off it as a plain input, so a walk starting there
  // never enters the cycle and passes.
  r.connect(v, 0, a, 0);
  r.connect(m, 0, a, 1);
  r.connect(a, 0, m, 0);
  MaterialBytecode bc;
  EXPECT_FALSE(a.checkRecursion(bc, r.rec(a), 0));
  EXPECT_FALSE(m.checkRecursion(bc, r.rec(m), 0)); // asking again from another node
  EXPECT_TRUE(v.checkRecursion(bc, r.rec(v), 0));
  // One message for each failed check; the successful one logs nothing.
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(RecursionGuard, StackedDiamondsAreWalkedOnce) {
  // 200 diamonds: every path would be 2^200 walks.
  Records r;
  Node*   top = &r.add<Vec1Node>();
  for(int i = 0; i < 200; ++i) {
    auto& left  = r.add<AbsNode>();
    auto& right = r.add<SinNode>();
    auto& join  = r.add<AddNode>();
    r.connect(*top, 0, left, 0);
    r.connect(*top, 0, right, 0);
    r.connect(left, 0, join, 0);
    r.connect(right, 0, join, 1);
    top = &join;
  }
  MaterialBytecode bc;
  EXPECT_TRUE(top->checkRecursion(bc, r.rec(*top), 0)); // longest chain 400
  // Each diamond adds two levels, 400 in all. Starting at 113 gives 513, the first depth over the
  // limit, so the shortcut for nodes already walked must still take the starting depth into
  // account.
  EXPECT_FALSE(top->checkRecursion(bc, r.rec(*top), 113));

  MaterialBytecode::Builder b(bc);
  r.emit(b, *top);
  // One vec1 plus three nodes for each of the 200 diamonds: 1 + 600 = 601, one instruction per
  // node.
  EXPECT_EQ(bc.code.size(), 601u);
  r.rec(*top).resetOutputs();
  for(const auto& rec : r.records)
    EXPECT_EQ(rec->outputs[0], ValueId{});
}

// Resets skip parts of the graph they know to be forgotten already. Whatever the order of
// emissions and resets on a random graph with shared producers, a reset must still leave
// everything the record reads without outputs, and touch nothing else.
TEST(Emission, ResetForgetsEverythingUpstreamAfterAnyHistory) {
  Records            r;
  std::vector<Node*> all;
  // The fixed seed repeats the same run with a given standard library; another library may map the
  // numbers to other choices, since the distribution's algorithm is not standardised.
  std::mt19937       rng(11);
  for(int i = 0; i < 8; ++i)
    all.push_back(&vec1<Vec1Node>(r, float(i)));
  for(int i = 0; i < 60; ++i) {
    auto& add = r.add<AddNode>();
    // Both inputs are picked from nodes that already exist, so the graph cannot contain a cycle.
    // The two picks may be the same node.
    for(size_t in = 0; in < 2; ++in)
      r.connect(*all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)], 0, add, in);
    all.push_back(&add);
  }
  // Finds the reachable records independently of the code under test: it follows producer links
  // only and never looks at outputs. insert().second lets a record into the work list just once,
  // however many consumers share it.
  auto upstream = [&](CompiledNode& from) {
    std::set<CompiledNode*>    seen{&from};
    std::vector<CompiledNode*> pending{&from};
    while(!pending.empty()) {
      CompiledNode* rec = pending.back();
      pending.pop_back();
      for(auto& in : rec->inputs)
        if(in.producer != nullptr && seen.insert(in.producer).second)
          pending.push_back(in.producer);
    }
    return seen;
  };

  for(int step = 0; step < 3000; ++step) {
    Node& n = *all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
    // About two steps in three emit and the rest reset. Outputs stay in the records between steps,
    // which leaves mixtures of emitted and forgotten parts for the next reset to deal with.
    if(rng() % 3 != 0) {
      MaterialBytecode          bc;
      MaterialBytecode::Builder b(bc);
      r.emit(b, n);
      continue;
    }
    // The snapshot has to be taken before the reset, as it is the reference for every record
    // outside the reached set.
    std::vector<ValueId> before;
    for(const auto& rec : r.records)
      before.push_back(rec->outputs[0]);
    const auto reached = upstream(r.rec(n));
    r.rec(n).resetOutputs();
    for(size_t i = 0; i < r.records.size(); ++i) {
      const bool inside = reached.count(r.records[i].get()) != 0;
      // Stops at the first mismatch, because later steps build on the same state and would only
      // repeat the error.
      ASSERT_EQ(r.records[i]->outputs[0], inside ? ValueId{} : before[i]) << "step " << step << ", record " << i;
    }
  }
}

}
