// Fragment programs generated from per-pixel bytecode: which programs qualify, validity of the
// modules, and their results on the device against the values the instructions define.

#include "compiler/fragmentprogram.h"

#include "compiler/nodegraphcompiler.h"
#include "designer/funcreturn.h"
#include "designer/nodegraph.h"
#include "designer/pbroutnode.h"
#include "designer/vecnode.h"
#include "gpu/gpucontext.h"
#include "gpu/pipelinelibrary.h"
#include "platform/gfx/spirvreflection.h"
#include "tests/compiler/program.h"
#include "tests/platform/gfx/gpufixture.h"
#include "tests/platform/gfx/spirvvalidator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using Designer::MaterialBytecode;
using Designer::Opcode;
using Designer::ValueClass;
using Value = MaterialBytecode::Value;

using ZorvaTest::Program;

// The validator takes a size in bytes, four to a word; an empty result means that it reported no
// problem.
std::string validate(const std::vector<uint32_t>& words) {
  return ZorvaTest::spirvProblems(words.data(), words.size() * 4);
}

// SPIR-V keeps names as nul-terminated text packed into words, so a byte search finds them. The
// terminator is part of the search: "tex_0" does not match inside "tex_01". The start is not
// anchored, so it would match the end of a longer name.
bool containsString(const std::vector<uint32_t>& words, const std::string& text) {
  const auto* bytes = reinterpret_cast<const char*>(words.data());
  return std::string(bytes, words.size() * 4).find(text + '\0') != std::string::npos;
}

TEST(FragmentProgram, QualifyingPrograms) {
  struct Case {
      const char* name;
      Program     program;
      bool        qualifies;
  };
  std::vector<Case> cases;
  {
    Program p;
    p.store(p.constant({1, 2, 3, 4}));
    cases.push_back({"a constant result", std::move(p), true});
  }
  {
    Program p(6);
    p.store(p.op(Opcode::Add, {Program::argument(0), Program::argument(5)}));
    cases.push_back({"six arguments", std::move(p), true});
  }
  {
    Program p(7);
    p.store(Program::argument(0));
    cases.push_back({"seven arguments", std::move(p), false});
  }
  {
    Program     p;
    const Value c = p.constant({1, 1, 1, 1});
    p.store(c, 0);
    p.store(c, 3);
    cases.push_back({"a second channel stored", std::move(p), false});
  }
  {
    // The stored result comes before the block and does not depend on it, yet the generator inside
    // still disqualifies the program: the check covers preview instructions too.
    Program p;
    p.store(p.constant({1, 1, 1, 1}));
    p.op(Opcode::PreviewBlock, {}, 3);
    p.op(Opcode::Perlin, {p.constant({1, 1, 1, 1})});
    cases.push_back({"a generator in a preview block", std::move(p), false});
  }
  {
    Program p;
    p.store(p.op(Opcode::Abs, {Program::reg(0)}));
    cases.push_back({"the caller's mask is read", std::move(p), false});
  }
  // These programs have no arguments, store one channel and read no mask, so none of the refusals
  // above applies and the opcode has to be what decides.
  for(Opcode op : {Opcode::Image, Opcode::Div, Opcode::Dot, Opcode::Move, Opcode::Jump, Opcode::JumpIfZero,
                   Opcode::Call, Opcode::MeshMap, Opcode::EffectTexture, Opcode::DisplacementToNormal}) {
    Program p;
    p.store(p.op(op, {p.constant({1, 1, 1, 1}), p.constant({2, 2, 2, 2})}));
    cases.push_back({"op not per pixel", std::move(p), false});
  }
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FragmentProgram::qualifies(c.program.bc), c.qualifies);
    if(c.qualifies) {
      EXPECT_EQ(validate(FragmentProgram::toSpirv(c.program.bc)), "");
    }
  }
}

// Validity is all that counts here, not the values. `a` is the last argument, number 5 of six, or
// a constant when there are none, so the same instructions are translated with and without the
// argument interface.
TEST(FragmentProgram, ModulesOfEveryTranslatedInstructionAreValid) {
  for(size_t arguments : {0, 1, 6}) {
    SCOPED_TRACE(arguments);
    Program            p(arguments);
    const Value        a = arguments > 0 ? Program::argument(arguments - 1) : p.constant({0.1f, 0.2f, 0.3f, 0.4f});
    const Value        b = p.constant({0.5f, 0.5f, 0.5f, 0.5f});
    std::vector<Value> results;
    for(Opcode op : {Opcode::Add, Opcode::Sub, Opcode::Mul, Opcode::Diff, Opcode::Eq, Opcode::NEq, Opcode::Less,
                     Opcode::LEqual, Opcode::Greater, Opcode::GEqual})
      for(uint64_t clamp : {0, 1})
        results.push_back(p.op(op, {a, b}, clamp));
    for(Opcode op : {Opcode::Normalize, Opcode::Sqrt, Opcode::All, Opcode::Any, Opcode::Fract, Opcode::Floor,
                     Opcode::Ceil, Opcode::Abs, Opcode::Cos, Opcode::Sin})
      results.push_back(p.op(op, {a}, 1));
    results.push_back(p.op(Opcode::Channel, {a}, 7));
    results.push_back(p.op(Opcode::MergeRgba, {a, b, a, b}));
    results.push_back(p.op(Opcode::TexCoord, {}));
    results.push_back(p.op(Opcode::Mix, {a, b, a}));
    // Adding up the results makes the stored value depend on each of them. The first is added
    // twice, which does not matter to a validity check.
    Value sum = results[0];
    for(Value r : results)
      sum = p.op(Opcode::Add, {sum, r});
    p.store(sum);
    // A preview block left out of the module.
    const size_t block = p.bc.code.size();
    p.op(Opcode::PreviewBlock, {});
    p.op(Opcode::Mul, {sum, sum});
    // The block's end is known only once its instructions are appended, so the immediate is
    // patched afterwards. With the marker at index 40 and one instruction after it, it becomes 42.
    p.bc.code[block].imm = p.bc.code.size();

    ASSERT_TRUE(FragmentProgram::qualifies(p.bc));
    const auto words = FragmentProgram::toSpirv(p.bc);
    EXPECT_EQ(validate(words), "");
    EXPECT_EQ(containsString(words, "Push"), arguments > 0);
    EXPECT_EQ(containsString(words, "tmask"), arguments > 0);
    EXPECT_EQ(containsString(words, "tex_0"), arguments > 0);
    EXPECT_TRUE(containsString(words, "outColor"));
  }
}

TEST(FragmentProgram, InterfaceFollowsTheArguments) {
  for(size_t arguments : {0, 1, 6}) {
    SCOPED_TRACE(arguments);
    Program p(arguments);
    // Only the last argument is read, so with six of them the checks below also show that the five
    // unread ones keep their bindings and their push-constant room: 16 * 6 + 4 = 100 bytes.
    p.store(arguments > 0 ? Program::argument(arguments - 1) : p.constant({1, 1, 1, 1}));
    const auto                     words = FragmentProgram::toSpirv(p.bc);
    const Tempest::SpirvReflection r(words.data(), words.size() * 4);
    EXPECT_EQ(r.stage, Tempest::SpirvReflection::Stage::Fragment);
    EXPECT_EQ(r.entryPoint, "main");
    // n vec4 constants, then the 32-bit mask.
    EXPECT_EQ(r.pushConstantSize, arguments > 0 ? 16 * arguments + 4 : 0u);
    // Fatal on a mismatch, because the loop indexes the list by argument. Binding i has to belong
    // to argument i, as draw() binds its textures by that number.
    ASSERT_EQ(r.bindings.size(), arguments);
    for(size_t i = 0; i < arguments; ++i) {
      EXPECT_EQ(r.bindings[i].binding, i);
      EXPECT_EQ(r.bindings[i].type, Tempest::SpirvReflection::BindingType::CombinedImageSampler);
    }
  }
}

TEST(FragmentProgram, PreviewBlocksAddNoCode) {
  Program     plain(1);
  const Value sum = plain.op(Opcode::Add, {Program::argument(0), plain.constant({0.5f, 0.5f, 0.5f, 0.5f})}, 1);
  plain.store(sum);
  // Copied before the block is added, so both programs share the same instructions up to there.
  // The modules are then compared word for word, and even the constant used only inside the block
  // must leave no trace.
  Program      withBlock = plain;
  const size_t block     = withBlock.bc.code.size();
  withBlock.op(Opcode::PreviewBlock, {});
  withBlock.op(Opcode::Sqrt, {sum});
  withBlock.op(Opcode::Mul, {sum, withBlock.constant({3, 3, 3, 3})});
  withBlock.bc.code[block].imm = withBlock.bc.code.size();
  ASSERT_TRUE(FragmentProgram::qualifies(withBlock.bc));
  EXPECT_EQ(FragmentProgram::toSpirv(withBlock.bc), FragmentProgram::toSpirv(plain.bc));
}

class FragmentPipeline : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      std::vector<GpuContext::Vertex> q;
      // Two triangles sharing a diagonal cover the whole target. The texture coordinate is the
      // position moved from -1..1 to 0..1: x = -1 gives 0 and x = 1 gives 1.
      for(auto [x, y] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}})
        q.push_back({{x, y, 0}, {(x + 1) / 2, (y + 1) / 2}, {}, {}, {}, {}});
      quad = dev().vbo(q);
    }

    // Draws the program into a 2 x 2 RGBA8 target. Argument i is `values[i]` when bit i of
    // `mask` is set, else the 2 x 2 texture `textures[i]`.
    std::vector<uint8_t> draw(const Tempest::RenderPipeline& p, size_t arguments, const std::vector<Vec4>& values,
                              uint32_t mask, const std::vector<std::array<uint8_t, 16>>& textures) {
      auto                            target = dev().attachment(Tempest::TextureFormat::RGBA8, 2, 2);
      std::vector<Tempest::Texture2d> tex;
      for(const auto& t : textures)
        tex.push_back(dev().texture(Tempest::TextureFormat::RGBA8, 2, 2, t.data()));
      // The values come first at 16 bytes each, then the mask: two arguments make 36 bytes with
      // the mask at offset 32. `values` may be shorter than `arguments`, leaving zeros, but not
      // longer.
      std::vector<uint8_t> push(arguments * 16 + 4, 0);
      if(!values.empty())
        std::memcpy(push.data(), values.data(), values.size() * 16);
      std::memcpy(push.data() + arguments * 16, &mask, 4);
      Tempest::DescriptorSet set;
      if(arguments > 0) {
        set = dev().descriptors(p);
        // Each argument gets a texture, even one whose value comes from the push block, so
        // `textures` needs at least `arguments` entries. Nearest sampling returns texels
        // unblended.
        for(size_t i = 0; i < arguments; ++i)
          set.set(i, tex[i], Tempest::Sampler::nearest());
      }
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({{target, Tempest::AccessOp::Discard}});
        if(arguments > 0)
          enc.setUniforms(p, set, push.data(), push.size());
        else
          enc.setUniforms(p);
        enc.draw(quad);
      });
      return dev().readTexels(target);
    }

    Tempest::VertexBuffer<GpuContext::Vertex> quad;
};

TEST_F(FragmentPipeline, QualifyingGraphsGetAPipeline) {
  Designer::NodeGraph fn;
  // Connections name nodes by index, so the list is emptied first to put the return node at 0 and
  // the constant at 1.
  fn.nodes.clear();
  fn.nodes.push_back(std::make_unique<Designer::FuncReturn>());
  auto c   = std::make_unique<Designer::Vec4Node>();
  c->value = Vec4{1, 0.5f, 0, 0.25f};
  fn.nodes.push_back(std::move(c));
  Designer::Connection link;
  link.producer = 1;
  link.consumer = 0;
  fn.connections.push_back(link);

  int32_t    status = -1;
  const auto bc     = Designer::NodeGraphCompiler::compile(fn, {64, 64, 8}, status, &dev());
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  ASSERT_NE(bc.pipeline, nullptr);
  ASSERT_FALSE(bc.pipeline->isEmpty());
  // Four equal texels, rounded to 8 bits: 0.5 * 255 = 127.5 gives 128 and 0.25 * 255 = 63.75 gives
  // 64.
  EXPECT_EQ(draw(*bc.pipeline, 0, {}, 0, {}),
            (std::vector<uint8_t>{255, 128, 0, 64, 255, 128, 0, 64, 255, 128, 0, 64, 255, 128, 0, 64}));

  // A material storing several channels is left to the interpreter.
  Designer::NodeGraph material;
  // This graph keeps the node it starts with at index 0, which makes the added one producer 1 in
  // the links below.
  material.nodes.push_back(std::make_unique<Designer::Vec1Node>());
  for(uint64_t channel : {0, 3}) {
    link.producer = 1;
    link.consumer = 0;
    link.consSlot = channel;
    material.connections.push_back(link);
  }
  const auto several = Designer::NodeGraphCompiler::compile(material, {64, 64, 8}, status, &dev());
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  // Shows that the second link reached the bytecode, so that the null pipeline is not merely the
  // result of a dropped connection.
  EXPECT_EQ(several.channelsWritten[3], 1);
  EXPECT_EQ(several.pipeline, nullptr);
}

TEST_F(FragmentPipeline, ComparisonsUseTheExecutorsTolerance) {
  // eq(argument 0, (0.50009, 0.5002, 0.5, 0.4)) with argument 0 = 0.5 everywhere, from the push block:
  // the executor's tolerance of 1e-4.
  Program p(1);
  // The differences are 0.00009, 0.0002, 0 and 0.1. The first and third lie within the tolerance
  // and give 255, the others 0; an exact comparison would turn the first into 0.
  p.store(p.op(Opcode::Eq, {Program::argument(0), p.constant({0.50009f, 0.5002f, 0.5f, 0.4f})}));
  const auto                    pipe   = FragmentProgram::pipeline(dev(), FragmentProgram::toSpirv(p.bc));
  const std::array<uint8_t, 16> unused = {};
  const auto                    texels = draw(pipe, 1, {Vec4{0.5f, 0.5f, 0.5f, 0.5f}}, 1, {unused});
  for(size_t px = 0; px < 4; ++px)
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + px * 4, texels.begin() + px * 4 + 4),
              (std::vector<uint8_t>{255, 0, 255, 0}))
        << px;
}

TEST_F(FragmentPipeline, TexturesChannelsAllAndTexcoords) {
  // Argument 0 a constant (0.5, 0.5, 0.5, -1); argument 1 a texture whose alpha is 0.2.
  Program     p(2);
  const Value alpha = p.op(Opcode::Channel, {Program::argument(1)}, 6); // past w: component 3
  const Value all   = p.op(Opcode::All, {Program::argument(0)});        // a negative component counts as set
  const Value uv    = p.op(Opcode::TexCoord, {});
  const Value v     = p.op(Opcode::Channel, {uv}, 1);
  // Each operand supplies its first component: red is the texture's alpha, green the result of
  // All, blue the horizontal coordinate and alpha the vertical one.
  p.store(p.op(Opcode::MergeRgba, {alpha, all, uv, v}));
  ASSERT_TRUE(FragmentProgram::qualifies(p.bc));
  const auto pipe = FragmentProgram::pipeline(dev(), FragmentProgram::toSpirv(p.bc));

  // The colour bytes stay 0, so reading any component but alpha would show as 0 in red.
  std::array<uint8_t, 16> tex = {};
  for(size_t px = 0; px < 4; ++px)
    tex[px * 4 + 3] = 51; // 0.2
  const std::array<uint8_t, 16> unused = {};
  // Mask 0b01 takes argument 0 from the push block and argument 1 from its texture. The nines are
  // a decoy: if they were used, red would saturate at 255 instead of 51.
  const auto texels = draw(pipe, 2, {Vec4{0.5f, 0.5f, 0.5f, -1}, Vec4{9, 9, 9, 9}}, 0b01, {unused, tex});
  // Pixel centres of a 2 x 2 target sit at 0.25 and 0.75.
  EXPECT_EQ(texels, (std::vector<uint8_t>{51, 255, 64, 64, 51, 255, 191, 64, 51, 255, 64, 191, 51, 255, 191, 191}));
}

}
