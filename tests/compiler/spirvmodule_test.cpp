// The SPIR-V writer: string and instruction encoding, constant caches, section routing and
// assembly into a module the validator accepts.

#include "compiler/spirvmodule.h"

#include "tests/platform/gfx/spirvvalidator.h"

#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace spv;

// Opcodes of the instructions in a word stream, walking by word counts.
std::vector<uint32_t> opcodesOf(const std::vector<uint32_t>& words, size_t from = 0) {
  std::vector<uint32_t> ops;
  // The first word of an instruction holds its word count in the high 16 bits and its opcode in
  // the low 16: 0x00040005 is opcode 5 in 4 words. The start must be an instruction boundary, so a
  // full module is walked from word 5, past its header.
  for(size_t at = from; at < words.size(); at += words[at] >> 16) {
    ops.push_back(words[at] & 0xffff);
    // A zero count would keep the walk on the same word forever, so the loop ends once that opcode
    // is recorded.
    if((words[at] >> 16) == 0)
      break;
  }
  return ops;
}

size_t countOf(const std::vector<uint32_t>& ops, uint32_t op) {
  size_t n = 0;
  for(uint32_t o : ops)
    n += o == op;
  return n;
}

// A module with the float types set up, as the generator has them before its constants.
SpirvModule withFloatTypes() {
  // The ids come out as 1, 2 and 3. The vector type names the float type, so the float is declared
  // before it, and constants made later refer to these type ids.
  SpirvModule m;
  m.writeHeader();
  m.typeInt   = m.newId();
  m.typeFloat = m.newId();
  m.typeVec4  = m.newId();
  m.emit3(OpTypeInt, m.typeInt, 32, 1);
  m.emit2(OpTypeFloat, m.typeFloat, 32);
  m.emit3(OpTypeVector, m.typeVec4, m.typeFloat, 4);
  return m;
}

TEST(SpirvModule, StringsArePackedAndZeroTerminated) {
  struct Case {
      const char*           text;
      std::vector<uint32_t> words;
  };
  // Characters fill each word from the low byte up and a zero byte must follow: "abc" fits in one
  // word with its terminator, while the four letters of "main" need a further zero word.
  const Case cases[] = {
      {"", {0}},
      {"abc", {0x00636261}},
      {"main", {0x6e69616d, 0}},
      {"GLSL.std.450", {0x4c534c47, 0x6474732e, 0x3035342e, 0}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<uint32_t> words;
    SpirvModule::appendString(words, c.text);
    EXPECT_EQ(words, c.words);
  }

  SpirvModule m;
  // Four words: one for count and opcode, one for the id and two for the string. They land in
  // names, so the main stream stays empty.
  m.emitWithString(OpName, 7, "main");
  EXPECT_EQ(m.names, (std::vector<uint32_t>{(4u << 16) | OpName, 7, 0x6e69616d, 0}));
  EXPECT_TRUE(m.mainWords.empty());
}

TEST(SpirvModule, InstructionsGoToTheirSections) {
  struct Case {
      uint32_t             opcode;
      SpirvModule::Section section;
  };
  // The values sit on both sides of each range's edges: 2 to 6 are names, 19 to 33 and 41 to 44
  // types, 71 to 75 decorations. 330 is a separate case for names, and the other values listed go
  // to main.
  const Case cases[] = {
      {1, SpirvModule::Section::Main},         {2, SpirvModule::Section::Names},
      {6, SpirvModule::Section::Names},        {7, SpirvModule::Section::Main},
      {330, SpirvModule::Section::Names},      {18, SpirvModule::Section::Main},
      {19, SpirvModule::Section::Types},       {33, SpirvModule::Section::Types},
      {34, SpirvModule::Section::Main},        {40, SpirvModule::Section::Main},
      {41, SpirvModule::Section::Types},       {44, SpirvModule::Section::Types},
      {45, SpirvModule::Section::Main},        {59, SpirvModule::Section::Main},
      {70, SpirvModule::Section::Main},        {71, SpirvModule::Section::Decorations},
      {75, SpirvModule::Section::Decorations}, {76, SpirvModule::Section::Main},
  };
  for(const Case& c : cases)
    EXPECT_EQ(SpirvModule::sectionFor(c.opcode), c.section) << c.opcode;

  SpirvModule m;
  // The count includes the opcode word, so seven operands give 8 and the eight of the image type
  // give 9.
  m.emit7(OpDecorate, 1, 2, 3, 4, 5, 6, 7);
  EXPECT_EQ(m.decorations, (std::vector<uint32_t>{(8u << 16) | OpDecorate, 1, 2, 3, 4, 5, 6, 7}));
  m.emitImageType(25, 1, 2, 3, 4, 5, 6, 7, 8);
  EXPECT_EQ(m.types, (std::vector<uint32_t>{(9u << 16) | 25, 1, 2, 3, 4, 5, 6, 7, 8}));
  m.emit1(OpCapability, 1);
  EXPECT_EQ(m.mainWords, (std::vector<uint32_t>{(2u << 16) | OpCapability, 1}));
}

TEST(SpirvModule, ConstantsAreDeclaredOncePerValue) {
  SpirvModule    m    = withFloatTypes();
  // The three type declarations already present are subtracted below, so that only constants are
  // counted.
  const size_t   base = opcodesOf(m.types).size();
  const uint32_t one  = m.constantVec4(1, 1, 1, 1);
  EXPECT_EQ(m.constantVec4(1, 1, 1, 1), one);
  EXPECT_NE(m.constantVec4(1, 1, 1, 0), one);
  const auto ops = opcodesOf(m.types);
  EXPECT_EQ(ops.size() - base, 4u); // 1.0, (1,1,1,1), 0.0, (1,1,1,0)
  EXPECT_EQ(countOf(ops, OpConstantComposite), 2u);
  EXPECT_EQ(countOf(ops, OpConstant), 2u);
  EXPECT_EQ(m.constantFloat(1.f), m.floatConstants[0].id);

  const uint32_t seven = m.constantInt(7);
  EXPECT_EQ(m.constantInt(7), seven);
  EXPECT_NE(m.constantInt(-7), seven);
  // The newest integer constant is the last four words: count and opcode, type, id, value. -7 is
  // stored as its two's complement bits, 0xfffffff9.
  const std::vector<uint32_t> tail(m.types.end() - 4, m.types.end());
  EXPECT_EQ(tail, (std::vector<uint32_t>{(4u << 16) | OpConstant, m.typeInt, m.lastId, uint32_t(-7)}));

  // Every NaN gets its own constant.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_NE(m.constantFloat(nan), m.constantFloat(nan));
  const uint32_t v = m.constantVec4(nan, 0, 0, 0);
  // A vector holding NaN is unequal even to an identical one, so a second composite is declared.
  EXPECT_NE(m.constantVec4(nan, 0, 0, 0), v);
}

TEST(SpirvModule, BoundCountsReservedIdsAndAssemblyNeedsAnExecutionMode) {
  SpirvModule m = withFloatTypes();
  // Three type ids plus ten reserved ones make lastId 13. The bound lies one above the highest id,
  // hence 14 in the fourth header word.
  m.lastId += 10; // reserved, never used
  m.emitWithString(OpName, 1, "x");
  // Copied before the bound is written, so word 3 has to be patched in the expectation. The
  // pending name and types give assembly something it could have inserted.
  const auto before = m.mainWords;
  m.setBound(m.lastId + 1);
  EXPECT_EQ(m.mainWords[3], 14u);
  m.assembleSections();
  std::vector<uint32_t> expected = before;
  expected[3]                    = 14;
  EXPECT_EQ(m.mainWords, expected); // no execution mode: nothing inserted

  m.clear();
  // Ids start over after clear, so an id taken before it must not be used in the module built
  // next.
  EXPECT_EQ(m.lastId, 0u);
  EXPECT_TRUE(m.mainWords.empty() && m.types.empty() && m.names.empty() && m.floatConstants.empty());
}

// A fragment program writing the saturated constant (0.25, 2, -1, 0.5), put together as the
// fragment-program generator does: the header, entry point and execution mode first, names,
// types and constants declared whenever they are needed.
std::vector<uint32_t> saturatedConstantProgram() {
  SpirvModule m;
  m.writeHeader();
  m.glslExt           = m.newId();
  // Both ids are taken up front because the entry point refers to the function and the output
  // before either is declared.
  const uint32_t main = m.newId();
  const uint32_t out  = m.newId();
  m.emit1(OpCapability, 1); // Shader
  {
    // The string decides the length, so the first word is held open and patched afterwards: 1 + 1
    // + 4 words give a count of 6.
    const size_t first = m.mainWords.size();
    m.mainWords.push_back(0);
    m.mainWords.push_back(m.glslExt);
    SpirvModule::appendString(m.mainWords, "GLSL.std.450");
    m.mainWords[first] = (uint32_t(m.mainWords.size() - first) << 16) | OpExtInstImport;
  }
  m.emit2(OpMemoryModel, 0, 1); // Logical GLSL450
  {
    const size_t first = m.mainWords.size();
    m.mainWords.insert(m.mainWords.end(), {0, 4, main}); // Fragment
    SpirvModule::appendString(m.mainWords, "main");
    // An output the function writes must be listed in the entry point's interface, which follows
    // the name.
    m.mainWords.push_back(out);
    m.mainWords[first] = (uint32_t(m.mainWords.size() - first) << 16) | OpEntryPoint;
  }
  m.emit2(OpExecutionMode, main, 7); // OriginUpperLeft
  m.emit2(OpSource, 2, 450);
  m.emitWithString(OpName, main, "main");

  m.typeVoid      = m.newId();
  m.typeFloat     = m.newId();
  m.typeVec4      = m.newId();
  m.ptrOutputVec4 = m.newId();
  m.emit1(OpTypeVoid, m.typeVoid);
  m.emit2(OpTypeFloat, m.typeFloat, 32);
  m.emit3(OpTypeVector, m.typeVec4, m.typeFloat, 4);
  m.emit3(OpTypePointer, m.ptrOutputVec4, 3, m.typeVec4); // Output
  // Variables go to the main stream, unlike the pointer type above, so this one ends up behind the
  // types it uses once the sections are inserted.
  m.emit3(OpVariable, m.ptrOutputVec4, out, 3);
  m.emitWithString(OpName, out, "outColor");
  m.emit3(OpDecorate, out, 30, 0); // Location 0

  const uint32_t fnType = m.newId();
  m.emit2(OpTypeFunction, fnType, m.typeVoid);
  m.emit4(OpFunction, m.typeVoid, main, 0, fnType);
  m.emit1(OpLabel, m.newId());
  // Constants declared inside the body still land before the function.
  const uint32_t value = m.emitSaturate(m.constantVec4(0.25f, 2, -1, 0.5f));
  m.emit2(OpStore, out, value);
  m.emit0(OpReturn);
  m.emit0(OpFunctionEnd);
  // Written after the last id is handed out, because the bound must exceed every id, including
  // those taken for the constants and the saturation.
  m.setBound(m.lastId + 1);
  m.assembleSections();
  return m.mainWords;
}

TEST(SpirvModule, AssembledProgramIsValid) {
  const std::vector<uint32_t> words = saturatedConstantProgram();
  // The size is passed in bytes, four per word, and an empty string means that no problem was
  // found.
  EXPECT_EQ(ZorvaTest::spirvProblems(words.data(), words.size() * 4), "");
  const auto ops = opcodesOf(words, 5);
  // Names, then decorations, then types right after the execution mode.
  ASSERT_GE(ops.size(), 8u);
  // Index 4 follows the capability, import, memory model and entry point. OpSource is routed with
  // the names, and the two OpName instructions sit together although types were emitted between
  // them.
  EXPECT_EQ(ops[4], OpExecutionMode);
  EXPECT_EQ(ops[5], OpSource);
  EXPECT_EQ(ops[6], OpName);
  EXPECT_EQ(ops[7], OpName);
  EXPECT_EQ(ops[8], OpDecorate);
  EXPECT_EQ(ops[9], OpTypeVoid);
  EXPECT_EQ(ops.back(), OpFunctionEnd);
}

}
