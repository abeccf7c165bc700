// The table of what each opcode reads and writes: a row for every opcode, and the records that
// the executor and the plans skip over.

#include "compiler/opcodeaccess.h"

#include <gtest/gtest.h>

namespace {

using Designer::Opcode;

TEST(OpcodeAccess, EveryOpcodeHasItsRowInOrder) {
  const auto rows = OpcodeAccess::table();
  EXPECT_EQ(rows.size(), size_t(Designer::OpcodeCount));
  for(size_t i = 0; i < Designer::OpcodeCount; ++i) {
    const auto op = Opcode(i);
    SCOPED_TRACE(Designer::opcodeName(op));
    ASSERT_LT(i, rows.size());
    EXPECT_EQ(rows[i].op, op);
    EXPECT_EQ(&OpcodeAccess::of(op), &rows[i]);
  }
}

TEST(OpcodeAccess, RecordsFollowCallsSamplersMappersAndMerges) {
  struct Case {
      Opcode   op;
      uint64_t imm;
      uint64_t records;
  };
  const Case cases[] = {
      {Opcode::Add, 7, 0},
      {Opcode::Call, 3, 5}, // the two implicit inputs and three arguments
      {Opcode::TileSampler, 0, 2},
      {Opcode::FillMapper, 0, 1},
      {Opcode::MergeLayerPainted, 4, 4},
      {Opcode::MergeLayerProjected, 2, 2},
      {Opcode(Designer::OpcodeCount), 9, 0},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(Designer::opcodeName(c.op));
    Designer::MaterialBytecode::Instruction ins;
    ins.op  = c.op;
    ins.imm = c.imm;
    EXPECT_EQ(OpcodeAccess::recordCount(ins), c.records);
  }
}

TEST(OpcodeAccess, AnOpcodePastTheEndReadsAnywhere) {
  const OpcodeAccess& row = OpcodeAccess::of(Opcode(Designer::OpcodeCount + 3));
  EXPECT_EQ(row.reads, OpcodeAccess::Reads::Anywhere);
  EXPECT_EQ(row.writes, OpcodeAccess::Writes::Result);
  EXPECT_FALSE(row.regionDrawn);
}

}
