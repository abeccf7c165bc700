// The executor's maths: result formats, the processor fold, one answer from the fold, the GPU
// passes and the single fragment program, the in-place add, mix and their pass counts.

#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "compiler/fragmentprogram.h"
#include "compiler/materialmath.h"
#include "tests/compiler/execfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Designer::Opcode;
using ZorvaTest::Program;
using Fmt = Tempest::TextureFormat;
using V4  = std::array<float, 4>;

// In this fixture exec is the material executor itself, so tests drive its registers and single
// instructions directly. threeWays() gathers the answers to one operation, and the tests after it
// look at how the executor got there: which texture holds the result and how many submissions it
// took.
class ExecMath : public ZorvaTest::MaterialExecTest {
  protected:
    // An instruction evaluated in three ways: its inputs as constants (the processor fold), as
    // 4 x 4 float textures (one GPU pass), and as the arguments of the single fragment program.
    struct Answers {
        V4 folded, pass, program;
    };
    // For most operations imm is 0; the table below passes 1 to ask for a clamped result. The
    // inputs may be one, two or three values, as the operation needs.
    Answers threeWays(Opcode op, const std::vector<V4>& in, uint64_t imm = 0) {
      Answers a;
      // Constants.
      {
        Program                        p;
        std::vector<Designer::ValueId> regs;
        for(const auto& v : in)
          regs.push_back(p.constant(Vec4{v[0], v[1], v[2], v[3]}));
        // The instruction is added without inputs and these are written in afterwards, from
        // operand 1 on, because operand 0 is the result.
        const auto r = p.op(op, {}, imm);
        for(size_t i = 0; i < regs.size(); ++i)
          p.bc.code.back().operands[1 + i] = regs[i];
        MaterialExec::RunContext rc;
        EXPECT_EQ(step(p.bc, p.size(), rc), 0);
        // A constant tag shows that the processor worked out the value and no texture was made.
        EXPECT_EQ(reg(r).tag(), GpuValue::Constant);
        a.folded = reg(r).constantValue();
      }
      // Filled completely before use: the registers below keep pointers to its elements, which
      // would dangle if the vector grew later.
      std::vector<Tempest::Texture2d> textures;
      for(const auto& v : in)
        textures.push_back(rgba32f(4, 4, std::vector<V4>(16, v)));
      // Textures.
      {
        Program                        p(in.size());
        std::vector<Designer::ValueId> args;
        for(size_t i = 0; i < in.size(); ++i)
          args.push_back(Program::argument(i));
        const auto r = p.op(op, {}, imm);
        for(size_t i = 0; i < args.size(); ++i)
          p.bc.code.back().operands[1 + i] = args[i];
        MaterialExec::RunContext rc;
        // Comes before the arguments are set, because it prepares the register file for this
        // program.
        exec->startRegisters(p.bc);
        rc.runFormat = PixelFormat{4, 4, 8, 4, false};
        for(size_t i = 0; i < in.size(); ++i)
          reg(args[i]).setTexture(&textures[i]);
        exec->registerFile()->pc = 0;
        // Only the instruction itself is run, so there is no store in the program yet.
        EXPECT_EQ(exec->execInstruction(rc, p.bc.code[0], nullptr), 0);
        // All 16 texels come from the same inputs, so one of them stands for the rest.
        a.pass = pixels(reg(r).texture())[5];
        // A one-component result, such as that of dot, is spread over four components, because the
        // fold gives it that way: 6 becomes {6, 6, 6, 6}.
        if(Tempest::componentCount(reg(r).texture().format()) == 1)
          a.pass = {a.pass[0], a.pass[0], a.pass[0], a.pass[0]};
        // The program: the same instruction reading its arguments, stored into channel 0.
        p.store(r);
        if(!FragmentProgram::qualifies(p.bc)) {
          // Only division has no counterpart in the fragment program.
          EXPECT_EQ(op, Opcode::Div);
          // The pass's answer is used again, so for a division the program comparison repeats the
          // pass comparison with a tighter tolerance.
          a.program = a.pass;
          return a;
        }
        const auto                            pipe = FragmentProgram::pipeline(dev(), FragmentProgram::toSpirv(p.bc));
        std::vector<GpuExec::ProgramArgument> pa;
        for(const auto& t : textures)
          pa.push_back({t, {}});
        // A 32-bit float target keeps negative values and values above 1, and lets the program be
        // held to a closer tolerance than the pass.
        PixelFormat f{4, 4, 32, 4, true};
        a.program = pixels(exec->runProgram(pipe, pa, f).texture())[5];
        if(f.components == 1)
          a.program = {a.program[0], a.program[0], a.program[0], a.program[0]};
      }
      return a;
    }
};

// Calls the fold directly, with no device, and so pins down the values that the other ways of
// evaluating are compared with.
TEST(MaterialMath, FoldsByOneRule) {
  const bool clamp = true;
  struct Case {
      const char* name;
      Opcode      op;
      V4          a, b;
      bool        clamp;
      V4          expected;
  };
  // Nearly equal values count as equal in each comparison: 0.30001 and 0.3 are 1e-5 apart, so eq
  // and lequal give 1 and less gives 0, while 0 and 0.0002 differ. Division by zero gives the sign
  // of the numerator: 1 / 0 is 1, -3 / 0 is -1 and 0 / 0 is 0. Dot uses all four components: 1 + 0
  // + 3 + 2 = 6.
  const Case cases[] = {
      {"eq within the tolerance", Opcode::Eq, {0.30001f, 0, 0, 1}, {0.3f, 0.0002f, 0, 1}, false, {1, 0, 1, 1}},
      {"less of nearly equal values",
       Opcode::Less,
       {0.30001f, 0.1f, 0.5f, 0},
       {0.3f, 0.2f, 0.5f, 0},
       false,
       {0, 1, 0, 0}},
      {"lequal of nearly equal values",
       Opcode::LEqual,
       {0.30001f, 0.3f, 0.5f, 0},
       {0.3f, 0.2f, 0.5f, 0},
       false,
       {1, 0, 1, 1}},
      {"greater", Opcode::Greater, {0.5f, 0.30001f, 1, 0}, {0.4f, 0.3f, 2, 0}, false, {1, 0, 0, 0}},
      {"gequal", Opcode::GEqual, {0.5f, 0.30001f, 1, 0}, {0.4f, 0.3f, 2, 0}, false, {1, 1, 0, 1}},
      {"neq", Opcode::NEq, {0.5f, 0.30001f, 1, 0}, {0.4f, 0.3f, 2, 0}, false, {1, 0, 1, 0}},
      {"division by zero takes the sign", Opcode::Div, {1, 2, -3, 0}, {0, 2, 0, 0}, false, {1, 1, -1, 0}},
      {"division", Opcode::Div, {1, 2, 3, 4}, {0, 2, 0, 4}, false, {1, 1, 1, 1}},
      {"dot", Opcode::Dot, {1, 2, 3, 4}, {1, 0, 1, 0.5f}, false, {6, 6, 6, 6}},
      {"clamped add", Opcode::Add, {0.75f, 0.25f, -1, 0}, {0.5f, 0.25f, 0, 0}, clamp, {1, 0.5f, 0, 0}},
      {"diff", Opcode::Diff, {0.75f, -0.25f, 0, 0}, {0.5f, 0.25f, 0, 0}, false, {0.25f, 0.5f, 0, 0}},
  };
  // Compared exactly, so an expected value has to be the very float that the arithmetic gives.
  for(const auto& c : cases)
    EXPECT_EQ(MaterialMath::foldTwoInput(c.op, c.a, c.b, c.clamp), c.expected) << c.name;

  // NaN compares false with everything, so what a clamp makes of it depends on how its comparisons
  // are written; the rule here is 0.
  const float nan = std::nanf("");
  EXPECT_EQ(MaterialMath::foldTwoInput(Opcode::Add, {nan, 0, 0, 0}, {0, 0, 0, 0}, clamp)[0], 0.f) << "NaN clamps to 0";
  struct Unary {
      const char* name;
      Opcode      op;
      V4          v;
      V4          expected;
  };
  // Fract is the distance from the floor, so -1.25 gives -1.25 + 2 = 0.75. All and any go by
  // magnitude: -1 counts as set, -5e-5 as zero. Normalize divides {3, 0, 4} by its length 5, but a
  // vector of length 5e-5 gives zero instead of being scaled up.
  const Unary unary[] = {
      {"fract of negatives", Opcode::Fract, {-1.25f, 1.25f, -0.5f, 0}, {0.75f, 0.25f, 0.5f, 0}},
      {"all counts negative components", Opcode::All, {0.5f, 0.5f, 0.5f, -1}, {1, 1, 1, 1}},
      {"all with one near zero", Opcode::All, {0.5f, 0.5f, 0.5f, -5e-5f}, {0, 0, 0, 0}},
      {"any of negatives", Opcode::Any, {0, 0, 0, -1}, {1, 1, 1, 1}},
      {"sqrt of negatives", Opcode::Sqrt, {-4, 4, 0, nan}, {0, 2, 0, 0}},
      {"normalize of nearly zero", Opcode::Normalize, {5e-5f, 0, 0, 0}, {0, 0, 0, 0}},
      {"normalize", Opcode::Normalize, {3, 0, 4, 0}, {0.6f, 0, 0.8f, 0}},
  };
  for(const auto& c : unary)
    EXPECT_EQ(MaterialMath::foldUnary(c.op, c.v, false), c.expected) << c.name;
  // The input counts turns, not radians: half a turn has cosine -1, which clamps to 0, while the
  // cosine of 0.5 radians would be about 0.88.
  EXPECT_EQ(MaterialMath::foldUnary(Opcode::Cos, {0.5f, 0, 0.25f, 1}, true)[0], 0.f) << "cos honours the clamp flag";
}

// A plain cast from float to int32_t is undefined in C++ when the value does not fit, so a fixed
// answer, INT32_MIN, is required for NaN, infinities and values out of range.
TEST(MaterialMath, TruncationIsDefinedForEveryFloat) {
  const float big = 3e9f;
  struct Case {
      float   v;
      int32_t expected;
  };
  // 2147483520 is 2^31 - 128, the largest float below 2^31, and must still convert exactly.
  // -2147483648 fits as well and equals INT32_MIN in its own right.
  for(const Case c :
      {Case{2.9f, 2}, Case{-2.9f, -2}, Case{std::nanf(""), INT32_MIN}, Case{big, INT32_MIN}, Case{-big, INT32_MIN},
       Case{-2147483648.f, INT32_MIN}, Case{2147483520.f, 2147483520}, Case{INFINITY, INT32_MIN}})
    EXPECT_EQ(truncToInt32(c.v), c.expected) << c.v;
}

// Only the choice of format is tested and nothing is drawn. An expected format lists width,
// height, bits, components and whether it is float.
TEST_F(ExecMath, ResultFormats) {
  // 8 x 4 and 2 x 16 are each larger along one axis, so a combined size of 8 x 16 shows that the
  // maximum is taken per axis.
  const auto tex8  = filled(Fmt::RGBA8, 8, 4, {0.5f, 0.5f, 0.5f, 1});
  const auto tex16 = filled(Fmt::R16, 2, 16, {0.3f, 0, 0, 0});
  const auto tex32 = filled(Fmt::RGBA32F, 4, 4, {-1, 0, 0, 1});
  // The value only points to the target's texture, so the targets above have to outlive it.
  const auto value = [&](const RenderTarget* t, V4 c = {}) {
    GpuValue v;
    if(t != nullptr)
      v.setTexture(&t->texture());
    else
      v.setConstant(c);
    return v;
  };
  struct Case {
      const char*         name;
      Opcode              op;
      // A null target means that this side is the constant next to it.
      const RenderTarget* a;
      V4                  ca;
      const RenderTarget* b;
      V4                  cb;
      bool                clamp;
      PixelFormat         expected;
  };
  const V4   zero = {0, 0, 0, 0}, one = {1, 1, 1, 1}, half = {0.5f, 0.5f, 0.5f, 0.5f};
  // An operand that changes nothing keeps the other's format, even 2 x 16 with one component. 1 -
  // x of an 8-bit texture stays within 0 to 1 and keeps 8 bits, but x - y can be negative and
  // needs floats. Multiplying by 0 shrinks the result to a single texel, and a comparison needs
  // just one bit per component.
  const Case cases[] = {
      {"0 + x keeps x", Opcode::Add, nullptr, zero, &tex16, {}, false, {2, 16, 16, 1, false}},
      {"x + 0 keeps x", Opcode::Add, &tex8, {}, nullptr, zero, false, {8, 4, 8, 4, false}},
      {"x + y widens", Opcode::Add, &tex8, {}, &tex16, {}, false, {8, 16, 32, 4, false}},
      {"x + y of a float", Opcode::Add, &tex8, {}, &tex32, {}, false, {8, 4, 32, 4, true}},
      {"clamped x + y", Opcode::Add, &tex8, {}, &tex32, {}, true, {8, 4, 16, 4, false}},
      {"1 - x stays in range", Opcode::Sub, nullptr, one, &tex8, {}, false, {8, 4, 8, 4, false}},
      {"x - 0 keeps x", Opcode::Sub, &tex16, {}, nullptr, zero, false, {2, 16, 16, 1, false}},
      {"x - y is float", Opcode::Sub, &tex8, {}, &tex8, {}, false, {8, 4, 32, 4, true}},
      {"0 * x keeps 0", Opcode::Mul, nullptr, zero, &tex8, {}, false, {1, 1, 1, 1, false}},
      {"1 * x keeps x", Opcode::Mul, nullptr, one, &tex16, {}, false, {2, 16, 16, 1, false}},
      {"x * 1 keeps x", Opcode::Mul, &tex16, {}, nullptr, one, false, {2, 16, 16, 1, false}},
      {"x * y", Opcode::Mul, &tex8, {}, nullptr, half, false, {8, 4, 8, 4, false}},
      {"div", Opcode::Div, &tex8, {}, &tex16, {}, false, {8, 16, 32, 4, false}},
      {"dot", Opcode::Dot, &tex8, {}, &tex8, {}, false, {8, 4, 8, 1, false}},
      {"diff", Opcode::Diff, &tex32, {}, &tex8, {}, false, {8, 4, 32, 4, false}},
      {"comparison", Opcode::Less, &tex32, {}, &tex8, {}, false, {8, 4, 1, 4, false}},
  };
  for(const auto& c : cases) {
    GpuValue a = value(c.a, c.ca), b = value(c.b, c.cb);
    EXPECT_EQ(MaterialExec::twoInputFormat(c.op, a, b, c.clamp), c.expected) << c.name;
  }
}

TEST_F(ExecMath, OneOperationOneResult) {
  struct Case {
      const char*     name;
      Opcode          op;
      std::vector<V4> in;
      uint64_t        imm;
  };
  // In the mix row the first component is 1.5 * 0.25 + -0.5 * 0.75 = 0.375 - 0.375 = 0. A step
  // that cut off the negative product would give 0.375, so the row fails if anything in between is
  // clamped.
  const Case cases[] = {
      {"add", Opcode::Add, {{0.25f, -0.5f, 1.5f, 0}, {0.5f, 0.25f, -1, 0}}, 0},
      {"clamped add", Opcode::Add, {{0.75f, -0.5f, 1.5f, 0}, {0.5f, 0.25f, -1, 0}}, 1},
      {"sub", Opcode::Sub, {{0.25f, -0.5f, 1.5f, 0}, {0.5f, 0.25f, -1, 0}}, 0},
      {"mul", Opcode::Mul, {{0.25f, -0.5f, 1.5f, 0}, {0.5f, 0.25f, -1, 0}}, 0},
      {"div by zero", Opcode::Div, {{0.25f, -0.5f, 1.5f, 0}, {0, 0.25f, 0, 0}}, 0},
      {"diff", Opcode::Diff, {{0.25f, -0.5f, 1.5f, 0}, {0.5f, 0.25f, -1, 0}}, 0},
      {"eq within 1e-4", Opcode::Eq, {{0.5f, 0.5f, 0.5f, 0.4f}, {0.50005f, 0.5002f, 0.5f, 0.5f}}, 0},
      {"neq", Opcode::NEq, {{0.5f, 0.5f, 0.5f, 0.4f}, {0.50005f, 0.5002f, 0.5f, 0.5f}}, 0},
      {"less", Opcode::Less, {{0.5f, 0.4f, 0.5f, 0.6f}, {0.50005f, 0.5f, 0.5f, 0.5f}}, 0},
      {"lequal", Opcode::LEqual, {{0.5f, 0.4f, 0.5f, 0.6f}, {0.50005f, 0.5f, 0.5f, 0.5f}}, 0},
      {"greater", Opcode::Greater, {{0.5f, 0.4f, 0.5f, 0.6f}, {0.50005f, 0.5f, 0.5f, 0.5f}}, 0},
      {"gequal", Opcode::GEqual, {{0.5f, 0.4f, 0.5f, 0.6f}, {0.50005f, 0.5f, 0.5f, 0.5f}}, 0},
      {"all with a negative", Opcode::All, {{0.5f, 0.5f, 0.5f, -1}}, 0},
      {"sqrt of negatives", Opcode::Sqrt, {{-4, 0.25f, 0, 1}}, 0},
      {"normalize", Opcode::Normalize, {{0.3f, -0.4f, 0, 0}}, 0},
      {"normalize of nearly zero", Opcode::Normalize, {{5e-5f, 0, 0, 0}}, 0},
      {"any with a negative", Opcode::Any, {{0, 0, 0, -1}}, 0},
      {"fract of negatives", Opcode::Fract, {{-1.25f, 1.25f, -0.5f, 0}}, 0},
      {"floor", Opcode::Floor, {{-1.25f, 1.25f, -0.5f, 0}}, 0},
      {"abs", Opcode::Abs, {{-1.25f, 0.25f, -0.5f, 0}}, 0},
      {"clamped cos", Opcode::Cos, {{0.5f, 0, 0.125f, 0.25f}}, 1},
      {"clamped sin", Opcode::Sin, {{0.75f, 0.25f, 0.125f, 0}}, 1},
      {"mix outside the unit range",
       Opcode::Mix,
       {{1.5f, 1.5f, 0.5f, 0}, {-0.5f, -0.5f, 0.5f, 0}, {0.25f, 0.25f, 0.5f, 1}},
       0},
  };
  for(const auto& c : cases) {
    const Answers a = threeWays(c.op, c.in, c.imm);
    for(size_t k = 0; k < 4; ++k) {
      // The passes store clamped results in 16 bits.
      EXPECT_NEAR(a.pass[k], a.folded[k], 1e-3f) << c.name << " pass, component " << k;
      // Closer than for the pass, as the program writes into a 32-bit float target.
      EXPECT_NEAR(a.program[k], a.folded[k], 1e-5f) << c.name << " program, component " << k;
    }
  }
}

// The sum is float with four components at 8 x 8, which is just what the first input's texture is,
// so the result can be drawn onto it. When both inputs are one register, the pass would read the
// texture it draws to, so a separate target is needed.
TEST_F(ExecMath, InPlaceAddDrawsOntoTheDyingInput) {
  for(bool sameRegister : {false, true}) {
    Program                  p(2);
    const auto               a = Program::argument(0);
    const auto               b = sameRegister ? a : Program::argument(1);
    const auto               r = p.op(Opcode::Add, {a, b});
    MaterialExec::RunContext rc;
    exec->startRegisters(p.bc);
    // The register owns this target, unlike one given by setTexture, so the add may take it over.
    reg(a).setAttachment(filled(Fmt::RGBA32F, 8, 8, {0.25f, 0.5f, -1, 1}));
    if(!sameRegister)
      reg(b).setAttachment(filled(Fmt::RGBA8, 8, 8, {0.5f, 0.25f, 0, 0}));
    const Tempest::Texture2d first  = reg(a).texture();
    const size_t             pooled = RenderTargetPool::entryCount();
    // Both counts are read after the inputs are filled, so that filling them is not counted as
    // part of the add.
    const uint64_t           before = exec->submissions();
    ASSERT_EQ(exec->execInstruction(rc, p.bc.code[0], nullptr), 0);
    EXPECT_EQ(exec->submissions() - before, 1u) << sameRegister;
    EXPECT_EQ(reg(r).texture() == first, !sameRegister) << sameRegister;
    const auto px = pixels(reg(r).texture())[0];
    // Adding the register to itself doubles it: {0.25, 0.5, -1, 1} becomes {0.5, 1, -2, 2},
    // exactly in floats.
    if(sameRegister)
      EXPECT_EQ(px, (V4{0.5f, 1, -2, 2}));
    else {
      for(size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(px[k], (V4{0.75f, 0.75f, -1, 1})[k], 1.f / 255);
      EXPECT_EQ(RenderTargetPool::entryCount(), pooled) << "no target taken from the pool";
    }
  }
}

TEST_F(ExecMath, MixCostsFollowTheFactor) {
  struct Case {
      const char* name;
      V4          t;
      uint64_t    passes;
      // True only where the result has x's own texture; with t = 0 it is y that is passed on, so
      // this stays false.
      bool        movesX;
      V4          expected;
  };
  // x = 1, y = 0: the result is t.
  const Case cases[] = {
      {"an even factor: one mix pass", {0.5f, 0.5f, 0.5f, 0.5f}, 1, false, {0.5f, 0.5f, 0.5f, 0.5f}},
      {"an uneven factor: its texture, 1 - t, two products and their sum",
       {0.2f, 0.5f, 0.5f, 0.5f},
       5,
       false,
       {0.2f, 0.5f, 0.5f, 0.5f}},
      {"t = 1 passes the dying x on", {1, 1, 1, 1}, 0, true, {1, 1, 1, 1}},
      {"t = 0 passes the dying y on", {0, 0, 0, 0}, 0, false, {0, 0, 0, 0}},
  };
  for(const auto& c : cases) {
    Program                  p(3);
    const auto               x = Program::argument(0), y = Program::argument(1), t = Program::argument(2);
    const auto               r = p.op(Opcode::Mix, {x, y, t});
    MaterialExec::RunContext rc;
    exec->startRegisters(p.bc);
    // x and y are owned and have no later use, so a factor of 1 or 0 can hand a whole texture on
    // without drawing.
    reg(x).setAttachment(filled(Fmt::RGBA8, 8, 8, {1, 1, 1, 1}));
    reg(y).setAttachment(filled(Fmt::RGBA8, 8, 8, {0, 0, 0, 0}));
    reg(t).setConstant(c.t);
    const Tempest::Texture2d xt     = reg(x).texture();
    const uint64_t           before = exec->submissions();
    // One differing component is enough to lose the single mix pass: with 0.2 beside three times
    // 0.5 the factor becomes a texture and the mix takes five passes.
    ASSERT_EQ(exec->execInstruction(rc, p.bc.code[0], nullptr), 0);
    EXPECT_EQ(exec->submissions() - before, c.passes) << c.name;
    EXPECT_EQ(reg(r).texture() == xt, c.movesX) << c.name;
    const auto px = pixels(reg(r).texture())[0];
    for(size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(px[k], c.expected[k], 2.f / 255) << c.name;
  }
}

TEST_F(ExecMath, ConstantProgramsCostNoPass) {
  Program p;
  auto    v = p.constant({0.25f, 0.5f, 0.75f, 1});
  // Each operation takes the previous result, so the chain stays foldable only while every step
  // yields a constant again. One texture along the way would show in the submissions or in the
  // last tag.
  for(Opcode op : {Opcode::Add, Opcode::Mul, Opcode::Less, Opcode::Mix, Opcode::Sqrt, Opcode::Cos})
    v = op == Opcode::Mix ? p.op(op, {v, p.constant({1, 0, 1, 0}), p.constant({0.2f, 0.3f, 0.4f, 0.5f})})
                          : p.op(op, {v, p.constant({0.5f, 0.5f, 0.5f, 0.5f})});
  MaterialExec::RunContext rc;
  const uint64_t           before = exec->submissions();
  ASSERT_EQ(step(p.bc, p.size(), rc), 0);
  EXPECT_EQ(exec->submissions(), before);
  EXPECT_EQ(reg(v).tag(), GpuValue::Constant);
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, before tests that use
// the device can have started threads.
TEST(MaterialMathDeathTest, OtherOpcodesAreUnreachable) {
  // In this style the child process starts the test binary afresh instead of only forking, so it
  // does not depend on threads already running in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Channel is not an operation on two values and Add is not one on a single value, so each fold
  // must stop the program with this message on stderr instead of returning a value.
  EXPECT_DEATH(MaterialMath::foldTwoInput(Opcode::Channel, {}, {}, false), "unreachable code");
  EXPECT_DEATH(MaterialMath::foldUnary(Opcode::Add, {}, false), "unreachable code");
}

}
