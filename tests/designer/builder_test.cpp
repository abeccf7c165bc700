/*
 * Checks the builder that writes instructions into a MaterialBytecode, and two queries on the
 * bytecode itself. The builder tests bind a builder to an empty bytecode, ask it for registers,
 * constants, channel defaults or a call, and compare the returned ids with what was appended to
 * bc.code. Registers come from one counter shared by these requests, so running out affects
 * constants as well. Plain constants are stored for reuse only at branch depth zero, while channel
 * defaults are kept at depth one too. The last test fills a bytecode by hand to check its register
 * count and which callers it accepts.
 */
#include "designer/materialbytecodebuilder.h"

#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace {

using Designer::MaterialBytecode;
using Designer::NodeKind;
using Designer::Opcode;
using Designer::ValueClass;
using Designer::ValueId;
using DesignerTest::In;
using DesignerTest::Tex;
using DesignerTest::Vec;
using DesignerTest::vid;

TEST(Builder, RegistersCountUpAcrossClasses) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  EXPECT_EQ(b.newRegister(ValueClass::Input), vid(In, 0));
  // One counter serves the different classes, so the number continues at 1 instead of starting
  // over for textures. Taking a register emits no instruction.
  EXPECT_EQ(b.newRegister(ValueClass::Texture), vid(Tex, 1));
  EXPECT_EQ(b.newRegister(ValueClass::Vector), vid(Vec, 2));
  EXPECT_TRUE(bc.code.empty());
}

TEST(Builder, RunningOutOfRegistersFailsInsteadOfWrapping) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  for(uint32_t i = 0; i < MaterialBytecode::Builder::MaxRegisters; ++i)
    b.newRegister(ValueClass::Vector);
  EXPECT_THROW(b.newRegister(ValueClass::Vector), std::length_error);
  // A new constant needs a register too, so it fails in the same way once they are used up.
  EXPECT_THROW(b.constant(0.25f), std::length_error);
}

TEST(Builder, ConstantsAreDeduplicatedByExactValue) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  const ValueId             half = b.constant(0.5f);
  EXPECT_EQ(b.constant(0.5f), half);
  // A scalar is spread over all four components, so this is the same constant.
  EXPECT_EQ(b.constant(Vec4{0.5f, 0.5f, 0.5f, 0.5f}), half);
  const ValueId half2 = b.constant(Vec2{0.5f, 0.5f});
  EXPECT_NE(half2, half);
  // Missing components are filled with zero: both calls mean (0.5, 0.5, 0, 0).
  EXPECT_EQ(b.constant(Vec3{0.5f, 0.5f, 0}), half2);
  // Positive and negative zero compare equal, so the two calls share one instruction.
  EXPECT_EQ(b.constant(-0.f), b.constant(0.f));

  // Texture constants are a separate class and cache.
  const ValueId tex = b.textureConstant(Vec4{0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(tex.valueClass, Designer::ValueClass::ColorTexture);
  EXPECT_NE(tex.reg, half.reg);
  EXPECT_EQ(b.textureConstant(Vec4{0.5f, 0.5f, 0.5f, 0.5f}), tex);

  // The four are 0.5 in all components, (0.5, 0.5, 0, 0), zero and the texture constant; the
  // repeats added nothing.
  ASSERT_EQ(bc.code.size(), 4u);
  EXPECT_EQ(bc.code[0].op, Opcode::Constant);
  EXPECT_EQ(bc.code[0].operands[0], half);
  EXPECT_EQ(bc.code[0].imm4, (Vec4{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(bc.code[0].noThumbnail, 0);
  EXPECT_EQ(bc.code[0].source, nullptr);
}

TEST(Builder, NaNConstantsAreNeverFound) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  const float               nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(b.constant(nan), b.constant(nan));
  EXPECT_EQ(bc.code.size(), 2u);
}

TEST(Builder, ConstantsMadeInsideABranchAreNotCached) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  const ValueId             before = b.constant(1.f);
  ++b.branchDepth;
  EXPECT_EQ(b.constant(1.f), before); // made before the branch: reused inside
  const ValueId inside = b.constant(2.f);
  EXPECT_NE(b.constant(2.f), inside); // looked up, but never stored
  --b.branchDepth;
  // Back at depth zero, 2 is emitted a third time and now stored, so the request after this one
  // gets the same id.
  const ValueId after = b.constant(2.f);
  EXPECT_NE(after, inside);
  EXPECT_EQ(b.constant(2.f), after);
}

TEST(Builder, ChannelDefaults) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  const Vec4                expected[7] = {
                     {166.f / 255.f, 166.f / 255.f, 166.f / 255.f, 1.f},
                     {0.5f, 0.5f, 1.f, 1.f},
                     {0, 0, 0, 1},
                     {1, 1, 1, 1},
                     {1, 1, 1, 1},
                     {128.f / 255.f, 128.f / 255.f, 128.f / 255.f, 128.f / 255.f},
                     {0, 0, 0, 1},
  };
  for(size_t c = 0; c < 7; ++c) {
    const ValueId id = b.channelDefault(c);
    EXPECT_EQ(id.valueClass, Designer::ValueClass::ColorTexture);
    EXPECT_EQ(bc.code.back().imm4, expected[c]) << c;
    // The second request finds the default by channel, not by value: channels 3 and 4 are both
    // white, yet each has its own instruction, which is why the total is 7.
    EXPECT_EQ(b.channelDefault(c), id);
  }
  EXPECT_EQ(bc.code.size(), 7u);
  // Channel defaults do not enter the texture-constant cache.
  EXPECT_NE(b.textureConstant(Vec4{1, 1, 1, 1}), b.channelDefault(3));
  // Made inside a branch, still cached.
  MaterialBytecode          bc2;
  MaterialBytecode::Builder b2(bc2);
  b2.branchDepth = 1;
  EXPECT_EQ(b2.channelDefault(0), b2.channelDefault(0));
  EXPECT_THROW(b2.channelDefault(7), std::out_of_range);
}

TEST(Builder, CallRecords) {
  MaterialBytecode          bc;
  MaterialBytecode::Builder b(bc);
  const ProjectItem         first = DesignerTest::makeItem("a.png");
  const ProjectItem         graph = DesignerTest::makeItem("f.nfn");
  bc.items.push_back(first);
  b.newRegister(ValueClass::Vector);
  const int     node    = 0;
  const ValueId args[3] = {vid(Vec, 7), vid(Tex, 8), vid(In, 2)};
  // Emits the call, two slots for the inputs and one for each argument: 1 + 2 + 3 = 6
  // instructions. The order matters, since arguments are told apart by position and by imm.
  const size_t  at      = b.emitCall(graph, &node, args, ValueId{});

  ASSERT_EQ(bc.code.size(), 6u);
  const auto& call = bc.code[at];
  EXPECT_EQ(call.op, Opcode::Call);
  EXPECT_EQ(call.item, 1u); // the table's size before the append
  EXPECT_EQ(call.imm, 3u);
  EXPECT_EQ(call.source, &node);
  EXPECT_EQ(call.operands[0], ValueId{});
  ASSERT_EQ(bc.items.size(), 2u);
  EXPECT_EQ(bc.items[1], graph);

  EXPECT_EQ(bc.code[1].op, Opcode::Nop);
  EXPECT_EQ(bc.code[1].operands[0], vid(In, 0)); // no first input: the caller's own
  EXPECT_EQ(bc.code[2].operands[0], vid(In, 1));
  for(size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bc.code[3 + i].op, Opcode::Nop);
    EXPECT_EQ(bc.code[3 + i].operands[0], args[i]);
    EXPECT_EQ(bc.code[3 + i].imm, i);
  }

  // This call starts at index 6. The given first input takes the place of the caller's own in slot
  // 7, and without arguments the call ends after slot 8.
  b.emitCall(graph, nullptr, {}, vid(Tex, 5));
  EXPECT_EQ(bc.code[7].operands[0], vid(Tex, 5));
  EXPECT_EQ(bc.code.size(), 9u);
}

TEST(Bytecode, RegisterCountAndAcceptance) {
  MaterialBytecode bc;
  EXPECT_EQ(bc.registerCount(), 0u);
  EXPECT_EQ(bc.resultKind, int16_t(NodeKind::PbrOut));
  // The count is the highest register in use plus one, so register 4 gives 5 even though 0 to 3 do
  // not appear.
  bc.code.emplace_back().operands[0] = vid(Vec, 4);
  bc.code.emplace_back().operands[3] = vid(ValueClass::None, 90); // no value: does not count
  EXPECT_EQ(bc.registerCount(), 5u);

  bc.arguments.resize(2);
  bc.meshMaps = 0b101;
  EXPECT_FALSE(bc.accepts(1, 0));
  EXPECT_TRUE(bc.accepts(2, 0));
  // The bytecode needs bits 0 and 2. 0b111 covers both and 0b001 lacks bit 2, while a mask of 0 is
  // accepted above in spite of the need.
  EXPECT_TRUE(bc.accepts(2, 0b111));
  EXPECT_FALSE(bc.accepts(2, 0b001));
}

}
