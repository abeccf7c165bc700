// Which passes of a layer-stack program's rerun can be limited to the region a painted effect
// changed, and when the change cannot be bounded at all.

#include "compiler/regionplan.h"
#include "tests/compiler/program.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

namespace {

using Designer::Opcode;
using ZorvaTest::Program;

// Their addresses stand for the identities of the painted effect and of another one.
int painted = 0;
int other   = 0;

// EffectTexture carries this number in its imm, and RegionPlan::make gets the same address as a
// pointer; that match marks where the change enters the program.
uint64_t id(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// A merge of one channel: head (mask), then one record {result, below, layer, blend}.
Program::Value merge(Program& p, Opcode op, Program::Value mask, Program::Value below, Program::Value layer) {
  // The imm of 1 announces one record, which has to follow the head directly. The head is filled
  // before the record is appended, as its reference may not outlive that.
  auto& head       = p.raw(op, 1);
  head.operands[0] = mask;
  auto& rec        = p.raw(Opcode::Nop, 0);
  // raw() allocates no register, so the merged result takes the next one here.
  rec.operands[0]  = Program::Value{Designer::ValueClass::Texture, 0, p.next++};
  rec.operands[1]  = below;
  rec.operands[2]  = layer;
  return rec.operands[0];
}

struct Case {
    const char* name;
    // Appends the edited layer and what lies above it to the stack below (register `below`).
    void (*build)(Program& p, Program::Value below);
    // When false, the test stops after checking this, and the two fields below are unused zeros.
    bool     possible;
    uint32_t reach;
    size_t   clipped; // instructions drawn within the region
};

const Case cases[] = {
    {"a painted layer over the stack",
     [](Program& p, Program::Value below) {
       const auto layer = p.op(Opcode::EffectTexture, {}, id(&painted));
       p.store(merge(p, Opcode::MergeLayerPainted, p.constant({1, 1, 1, 1}), below, layer));
     },
     true, 0, 1},
    {"its displacement as a normal, under a fill",
     [](Program& p, Program::Value below) {
       // The normal conversion is what sets this case apart in reach: 2 here, against 0 where the
       // effect is merged directly. The fill's merge on top reads the changed result as its
       // `below` input, and the change still stays bounded.
       const auto height = p.op(Opcode::EffectTexture, {}, id(&painted));
       const auto normal = p.op(Opcode::DisplacementToNormal, {height});
       const auto mask   = p.constant({1, 1, 1, 1});
       const auto mid    = merge(p, Opcode::MergeLayerPainted, mask, below, normal);
       p.store(merge(p, Opcode::MergeLayerProjected, mask, mid, p.constant({0.5f, 0, 0, 1})));
     },
     true, 2, 3},
    {"a painted mask scaled texel by texel",
     [](Program& p, Program::Value below) {
       // The effect enters through the mask here, so a projected merge is accepted; its projected
       // layer is the other, unchanged effect. The multiplication adds nothing to the clipped
       // count, which stays 1.
       const auto mask = p.op(Opcode::Mul, {p.op(Opcode::EffectTexture, {}, id(&painted)), p.constant({2, 2, 2, 2})});
       p.store(merge(p, Opcode::MergeLayerProjected, mask, below, p.op(Opcode::EffectTexture, {}, id(&other))));
     },
     true, 0, 1},
    {"the painted effect blurred",
     [](Program& p, Program::Value below) {
       // Unlike the normal conversion above, a blur between the effect and the merge leaves no
       // finite reach to expect.
       const auto blurred = p.op(Opcode::DirectionalBlur, {p.op(Opcode::EffectTexture, {}, id(&painted))});
       p.store(merge(p, Opcode::MergeLayerPainted, p.constant({1, 1, 1, 1}), below, blurred));
     },
     false, 0, 0},
    {"the painted effect as a projected layer",
     [](Program& p, Program::Value below) {
       // Differs from the first case only in the merge opcode: the changed effect is now the
       // projected layer itself, not its mask.
       const auto layer = p.op(Opcode::EffectTexture, {}, id(&painted));
       p.store(merge(p, Opcode::MergeLayerProjected, p.constant({1, 1, 1, 1}), below, layer));
     },
     false, 0, 0},
    {"a merged result read whole",
     [](Program& p, Program::Value below) {
       // The same merge is bounded in the first case, where its result goes straight to the store;
       // here Levels reads it in between.
       const auto layer  = p.op(Opcode::EffectTexture, {}, id(&painted));
       const auto merged = merge(p, Opcode::MergeLayerPainted, p.constant({1, 1, 1, 1}), below, layer);
       p.store(p.op(Opcode::Levels, {merged}));
     },
     false, 0, 0},
};

class RegionPlans : public ::testing::TestWithParam<Case> {};

TEST_P(RegionPlans, BoundTheChangeOrRefuse) {
  const Case& c = GetParam();
  Program     p;
  // The stack below the edited layer: what the rerun starts from, drawn whole before.
  const auto below = p.op(Opcode::Perlin, {});
  // Index of the first instruction to rerun. Perlin alone precedes it, so this is 1.
  const auto from  = p.size();
  c.build(p, below);
  const RegionPlan plan = RegionPlan::make(p.bc, from, &painted, false);
  EXPECT_EQ(plan.possible, c.possible);
  if(!c.possible)
    return;
  EXPECT_EQ(plan.reach, c.reach);
  size_t clipped = 0;
  // `clipped` holds one flag per instruction, so their sum is the number of passes limited to the
  // region.
  for(size_t i = 0; i < plan.clipped.size(); ++i)
    clipped += plan.clipped[i];
  EXPECT_EQ(clipped, c.clipped);
  EXPECT_EQ(plan.clipped[0], 0) << "the stack below is not rerun";
}

INSTANTIATE_TEST_SUITE_P(Programs, RegionPlans, ::testing::ValuesIn(cases), [](const auto& info) {
  // GoogleTest allows only letters, digits and underscores in these names, and they must be
  // unique, so two cases may not differ in punctuation alone.
  std::string n = info.param.name;
  for(char& ch : n)
    if(!std::isalnum(static_cast<unsigned char>(ch)))
      ch = '_';
  return n;
});

TEST(RegionPlan, ClippedPassesWithPreviewsOrWithoutAChangeAreRefused) {
  Program    p;
  const auto below = p.op(Opcode::Perlin, {});
  const auto layer = p.op(Opcode::EffectTexture, {}, id(&painted));
  p.store(merge(p, Opcode::MergeLayerPainted, p.constant({1, 1, 1, 1}), below, layer));
  EXPECT_TRUE(RegionPlan::make(p.bc, 1, &painted, true).possible);
  // Index 3 is the merge's head, after Perlin, the effect and the constant. With a source set, the
  // outcome depends on the last argument: refused with true, possible with false.
  p.bc.code[3].source = &other;
  EXPECT_FALSE(RegionPlan::make(p.bc, 1, &painted, true).possible) << "a clipped result would become a preview";
  EXPECT_TRUE(RegionPlan::make(p.bc, 1, &painted, false).possible);
  // No effect to look for, then a start past the last instruction, which leaves nothing to rerun:
  // both are refused.
  EXPECT_FALSE(RegionPlan::make(p.bc, 1, nullptr, false).possible);
  EXPECT_FALSE(RegionPlan::make(p.bc, p.size(), &painted, false).possible);
}

}
