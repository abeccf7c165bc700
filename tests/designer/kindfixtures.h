#pragma once

#include "designer/materialbytecode.h"
#include "designer/node.h"
#include "designer/nodekinds.h"
#include "tests/designer/fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Helpers for the tests of the filter, generator and function kinds.
namespace KindTest {

// A constant the emission appends for an unconnected input: its value class and value.
struct Const {
    Designer::ValueClass cls;
    Vec4                 value;
};

inline Vec4 splat(float f) { return Vec4{f, f, f, f}; }

// The code of a kind with one instruction `op` whose result register (0) is drawn first and
// whose operands are the constants in order (registers 1, 2, ...).
inline void expectConstantsThenOp(const Designer::MaterialBytecode& bc, const Designer::Node& node, Designer::Opcode op,
                                  const std::vector<Const>& constants, uint64_t imm = 0) {
  using DesignerTest::Tex;
  using DesignerTest::vid;
  ASSERT_EQ(bc.code.size(), constants.size() + 1);
  for(size_t k = 0; k < constants.size(); ++k) {
    SCOPED_TRACE("constant " + std::to_string(k));
    const auto& c = bc.code[k];
    EXPECT_EQ(c.op, Designer::Opcode::Constant);
    EXPECT_EQ(c.noThumbnail, 0);
    EXPECT_EQ(c.operands[0], vid(constants[k].cls, uint16_t(k + 1)));
    EXPECT_EQ(c.operands[1], Designer::ValueId{});
    EXPECT_EQ(c.imm4, constants[k].value);
    EXPECT_EQ(c.imm, 0u);
    EXPECT_EQ(c.source, nullptr);
  }
  const auto& main = bc.code.back();
  EXPECT_EQ(main.op, op);
  EXPECT_EQ(main.noThumbnail, 0);
  EXPECT_EQ(main.operands[0], vid(Tex, 0));
  for(size_t k = 1; k < 8; ++k) {
    const Designer::ValueId want = k <= constants.size() ? vid(constants[k - 1].cls, uint16_t(k)) : Designer::ValueId{};
    EXPECT_EQ(main.operands[k], want) << "operand " << k;
  }
  EXPECT_EQ(main.imm, imm);
  EXPECT_EQ(main.item, 0u);
  EXPECT_EQ(main.imm4, (Vec4{}));
  EXPECT_EQ(main.source, &node);
}

// Emits a new node of the kind, nothing connected, and compares its code with
// expectConstantsThenOp.
inline void expectNewNode(Designer::NodeKind id, Designer::Opcode op, const std::vector<Const>& constants) {
  SCOPED_TRACE(std::string(Designer::kindName(id)));
  DesignerTest::Records r;
  auto                  made = Designer::Node::createByKind(id);
  ASSERT_NE(made, nullptr);
  const Designer::Node& node = r.adopt(std::move(made));

  Designer::MaterialBytecode          bc;
  Designer::MaterialBytecode::Builder b(bc);
  EXPECT_EQ(r.emit(b, node), DesignerTest::vid(DesignerTest::Tex, 0));
  expectConstantsThenOp(bc, node, op, constants);
}

}
