// The executor's run: outputs, preparation, arguments, flow instructions, moves and previews.

#include "compiler/materialexec.h"

#include "compiler/nodegraphcompiler.h"
#include "designer/mathnode.h"
#include "designer/nodegraph.h"
#include "designer/pbroutnode.h"
#include "designer/texcoordnode.h"
#include "designer/texturenode.h"
#include "designer/vecnode.h"
#include "gpu/previewset.h"
#include "platform/core/file.h"
#include "tests/app/workspacefixture.h"
#include "tests/compiler/execfixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Designer::Opcode;
using ZorvaTest::Program;
using Fmt = Tempest::TextureFormat;

class Running : public ZorvaTest::MaterialExecTest {
  protected:
    // The material, mask and function files are bare because their test checks just whether a load
    // is posted. The image is one texel of full red, which reads back as exactly 1, 0, 0, 1.
    void writeFiles() override {
      dir.write("std/nodes/material.nmat", "{}");
      dir.write("std/nodes/mask.nmsk", "{}");
      dir.write("std/nodes/function.nfn", "{}");
      dir.write("std/nodes/tinted.nmat", "{}"); // written by the test once the image item exists
      writePng("images/red.png", 1, 1, {255, 0, 0, 255});
    }
};

TEST_F(Running, AnEmptyChannelSetIsDoneWithoutWriting) {
  Program p;
  p.store(p.constant({0.5f, 0.5f, 0.5f, 0.5f}));
  // Each format has one of its first three numbers at zero, and one zero is enough for the set to
  // count as empty.
  for(auto f : {PixelFormat{0, 16, 8, 4, false}, PixelFormat{16, 0, 8, 4, false}, PixelFormat{16, 16, 0, 4, false}}) {
    ChannelSet     out(1, f);
    // The submission counter shows that the run did no work on the device, which the empty result
    // alone would not prove.
    const uint64_t before = exec->submissions();
    EXPECT_EQ(run(p.bc, out), MaterialExec::Done);
    EXPECT_TRUE(out[0].isEmpty());
    EXPECT_EQ(exec->submissions(), before);
  }
}

TEST_F(Running, ConstantOutputsBecomeOneTexelTargets) {
  Program p;
  p.store(p.constant({0.5f, 0.5f, 0.5f, 0.5f}), 0);
  p.store(p.constant({0.5f, 0.5f, 1, 1}), 3);
  ChannelSet out = channels(16, 16);
  // A channel that nothing stores keeps what it held.
  out[0].set(2, filled(Fmt::RGBA8, 4, 4, {0, 1, 0, 1}));
  // A copy of the handle is kept so that the channel can be compared with it after the run.
  const Tempest::Texture2d untouched = out[0][2].texture();

  ASSERT_EQ(run(p.bc, out), MaterialExec::Done);
  // The grey value, equal in all four components, lands in the one-channel format, and the value
  // with differing components in RGBA8. Both are a single texel although the set was asked for at
  // 16x16.
  EXPECT_EQ(out[0][0].format(), Fmt::R8);
  EXPECT_EQ(out[0][0].w(), 1u);
  EXPECT_NEAR(pixels(out[0][0].texture())[0][0], 0.5f, 1.f / 255);
  EXPECT_EQ(out[0][3].format(), Fmt::RGBA8);
  EXPECT_EQ(out[0][3].h(), 1u);
  const auto px = pixels(out[0][3].texture())[0];
  // Eight bits cannot hold 0.5 exactly: the nearest steps are 127/255 and 128/255, hence the
  // tolerance. One is exact.
  EXPECT_NEAR(px[0], 0.5f, 1.f / 255);
  EXPECT_EQ(px[2], 1.f);
  EXPECT_TRUE(out[0][2].texture() == untouched);
  EXPECT_TRUE(out[0][1].isEmpty());
}

TEST_F(Running, ImplicitRegistersAndArgumentsAreWidenedByType) {
  // Registers 0 and 1 are the implicit ones and arguments start at register 2, so five arguments
  // make seven registers.
  Program p(5);
  p.bc.arguments[0].type         = &Designer::Types::int1;
  p.bc.arguments[1].type         = &Designer::Types::boolean;
  p.bc.arguments[2].type         = &Designer::Types::vec2;
  p.bc.arguments[3].type         = &Designer::Types::vec3;
  p.bc.arguments[3].defaultValue = Variant(Vec3{0.1f, 0.2f, 0.3f});
  p.bc.arguments[4].type         = &Designer::Types::vec1;
  // The register file covers just the registers that the code names, so each one has to appear in
  // an instruction before it can be bound.
  for(uint16_t r = 0; r < 7; ++r)
    p.op(Opcode::Add, {Program::reg(r), Program::reg(r)}); // names every register, folds
  MaterialExec::RunContext rc;
  exec->startRegisters(p.bc);
  const std::vector<Variant> args = {Variant(int32_t(5)), Variant(true), Variant(Vec4{1, 2, 3, 4}), Variant(),
                                     Variant(0.25f)};
  // Binding is called directly, without a run, so no instruction releases the registers before
  // they are read below.
  exec->bindArguments(rc, p.bc, args.data(), args.size());
  const std::array<std::array<float, 4>, 7> expected = {{
      {1, 1, 1, 1},
      {1, 1, 1, 1},
      {5, 5, 5, 5},          // an integer arrives as its value, not its bits
      {1, 1, 1, 1},          // true is 1
      {1, 2, 0, 0},          // two components
      {0.1f, 0.2f, 0.3f, 0}, // the default, three components
      {0.25f, 0.25f, 0.25f, 0.25f},
  }};
  for(uint16_t r = 0; r < 7; ++r) {
    EXPECT_EQ(reg(Program::reg(r)).tag(), GpuValue::Constant) << r;
    EXPECT_EQ(reg(Program::reg(r)).constantValue(), expected[r]) << r;
  }
}

// One value bound to a parameter of more components fills every component, before the type
// clears the ones it lacks.
TEST_F(Running, AOneValueArgumentFillsEveryComponentOfItsType) {
  struct Case {
      const Designer::Type* type;
      Variant               value;
      std::array<float, 4>  expected;
  };
  // For vec2, 0.25 first becomes four times 0.25, then the type clears the last two, giving 0.25,
  // 0.25, 0, 0. The last row shows that a value of two components is not spread: the ones it lacks
  // become zero.
  const Case cases[] = {
      {&Designer::Types::vec2, Variant(0.25f), {0.25f, 0.25f, 0, 0}},
      {&Designer::Types::vec3, Variant(0.25f), {0.25f, 0.25f, 0.25f, 0}},
      {&Designer::Types::vec4, Variant(0.25f), {0.25f, 0.25f, 0.25f, 0.25f}},
      {&Designer::Types::vec4, Variant(int32_t(3)), {3, 3, 3, 3}},
      {&Designer::Types::vec4, Variant(true), {1, 1, 1, 1}},
      {&Designer::Types::vec4, Variant(Vec2{1, 2}), {1, 2, 0, 0}},
  };
  for(const Case& c : cases) {
    Program p(1);
    p.bc.arguments[0].type = c.type;
    p.op(Opcode::Add, {Program::reg(2), Program::reg(2)}); // names the register
    MaterialExec::RunContext rc;
    exec->startRegisters(p.bc);
    // The single value is passed as an array of one.
    exec->bindArguments(rc, p.bc, &c.value, 1);
    EXPECT_EQ(reg(Program::reg(2)).constantValue(), c.expected) << c.type->components() << " components";
  }
}

TEST_F(Running, TextureArgumentNotLoadedYetIsBlack) {
  Program p(1);
  p.bc.arguments[0].type = &Designer::Types::texture;
  p.store(Program::argument(0));
  const ProjectItem red = find("images/red.png");
  // The image must still be unloaded here, or the first run would find it and the black texel
  // would go untested.
  ASSERT_FALSE(red.hasStatus());
  const std::vector<Variant> args = {Variant(red)};
  ChannelSet                 out  = channels(16, 16);
  ASSERT_EQ(run(p.bc, out, {}, args), MaterialExec::Done) << "binding never answers try again";
  // Binding posts the load once and goes on with a black texel, so the run completes instead of
  // asking to be repeated.
  EXPECT_EQ(workers->posted(CountingWorkers::Load, red), 1);
  EXPECT_EQ(out[0][0].w(), 1u);
  EXPECT_EQ(pixels(out[0][0].texture())[0][0], 0.f);

  ASSERT_TRUE(load(red));
  // The same program and arguments now find the image: the item is looked up again in each run,
  // and nothing has to be compiled anew.
  ASSERT_EQ(run(p.bc, out, {}, args), MaterialExec::Done);
  EXPECT_EQ(pixels(out[0][0].texture())[0], (std::array<float, 4>{1, 0, 0, 1}));
}

TEST_F(Running, PreparationStartsImagesAndMaterialsOnly) {
  struct Case {
      const char* file;
      int32_t     code;
      bool        posted;
  };
  // Listed masks and functions neither start a load nor hold up the run. Images and materials do
  // both while they are not loaded.
  const Case cases[] = {
      {"nodes/mask.nmsk", MaterialExec::Done, false},
      {"nodes/function.nfn", MaterialExec::Done, false},
      {"images/red.png", MaterialExec::TryAgain, true},
      {"nodes/material.nmat", MaterialExec::TryAgain, true},
  };
  for(const auto& c : cases) {
    Program p;
    p.bc.items.push_back(find(c.file));
    // The store gives the program something to write, so an empty channel afterwards means that no
    // instruction ran.
    p.store(p.constant({1, 1, 1, 1}));
    ChannelSet out = channels(16, 16);
    EXPECT_EQ(run(p.bc, out), c.code) << c.file;
    EXPECT_EQ(workers->posted(CountingWorkers::Load, p.bc.items[0]) > 0, c.posted) << c.file;
    EXPECT_EQ(out[0][0].isEmpty(), c.code != MaterialExec::Done) << c.file << ": nothing is written on try again";
  }
}

TEST_F(Running, JumpIfZeroTestsBelowTheTolerance) {
  struct Case {
      float x;
      bool  jumps;
  };
  // The tolerance lies above 5e-5 and no higher than 1e-4, and it applies to the magnitude, so
  // both signs are tried. Zero itself jumps.
  for(const Case c : {Case{1e-4f, false}, Case{-5e-5f, true}, Case{0, true}, Case{-1e-4f, false}}) {
    // r = x; if(r == 0) skip the store of 1; store 0.5 into channel 1 either way.
    Program      p;
    const auto   x                        = p.constant({c.x, 0, 0, 0});
    // The jump's index is kept because its target is not known until the store it skips has been
    // added.
    const size_t j                        = p.size();
    p.raw(Opcode::JumpIfZero).operands[0] = x;
    p.store(p.constant({1, 1, 1, 1}), 0);
    // The target is the next instruction to be added, the store into channel 1, which runs whether
    // or not the jump is taken.
    p.bc.code[j].imm = p.size();
    p.store(p.constant({0.5f, 0.5f, 0.5f, 0.5f}), 1);
    ChannelSet out = channels(16, 16);
    ASSERT_EQ(run(p.bc, out), MaterialExec::Done);
    EXPECT_EQ(out[0][0].isEmpty(), c.jumps) << c.x;
    EXPECT_FALSE(out[0][1].isEmpty()) << c.x;
  }
}

TEST_F(Running, JumpSkipsAndReleasesWhatItSkips) {
  Program      p;
  // The skipped store is the last use of this register. No instruction that runs has that index,
  // so a release that looked for an exact match would keep the texture.
  const auto   a = p.op(Opcode::TexCoord, {});
  const size_t j = p.size();
  p.raw(Opcode::Jump);
  p.store(a, 0);
  p.bc.code[j].imm = p.size();
  p.store(p.constant({1, 1, 1, 1}), 1);
  ChannelSet out = channels(16, 16);
  ASSERT_EQ(run(p.bc, out), MaterialExec::Done);
  EXPECT_TRUE(out[0][0].isEmpty());
  EXPECT_FALSE(out[0][1].isEmpty());
  EXPECT_EQ(exec->value(a).tag(), GpuValue::Empty) << "released at the jump";
}

TEST_F(Running, PreviewBlocksRunOnlyForAPreviewSet) {
  Program p;
  p.raw(Opcode::PreviewBlock);
  // A source pointer serves as an identity for the preview, so the address of any object will do.
  int node = 0;
  p.op(Opcode::TexCoord, {});
  p.bc.code.back().source = &node;
  // The block ends here. Without a preview set the run continues at this index and passes over the
  // TexCoord instruction.
  p.bc.code[0].imm        = p.size();
  p.store(p.constant({1, 1, 1, 1}));

  ChannelSet     out    = channels(16, 16);
  const uint64_t before = exec->submissions();
  ASSERT_EQ(run(p.bc, out), MaterialExec::Done);
  const uint64_t without = exec->submissions() - before;

  PreviewSet previews(dev(), 1);
  ExecTarget target;
  target.previews = &previews;
  ASSERT_EQ(run(p.bc, out, target), MaterialExec::Done);
  EXPECT_EQ(previews.size(), 1u);
  // Previews are keyed by the address of the node.
  EXPECT_NE(previews.find(uint64_t(reinterpret_cast<uintptr_t>(&node))).atlas, nullptr);
  EXPECT_EQ(without, 1u) << "only the output's clear";
}

TEST_F(Running, PreviewsOfACompiledGraph) {
  // out.albedo = uv + c; after compiling, only the uv node is kept out of the atlas.
  Designer::NodeGraph g;
  // Links name nodes by index, so the list has to start empty: output 0, uv 1, constant 2, sum 3.
  g.nodes.clear();
  g.nodes.push_back(std::make_unique<Designer::PbrOutNode>());
  g.nodes.push_back(std::make_unique<Designer::TexCoordNode>());
  auto c   = std::make_unique<Designer::Vec4Node>();
  c->value = Vec4{0.25f, 0.25f, 0, 0};
  g.nodes.push_back(std::move(c));
  g.nodes.push_back(std::make_unique<Designer::AddNode>());
  auto link = [&](uint64_t from, uint64_t to, uint64_t slot) {
    Designer::Connection k;
    k.producer = from;
    k.consumer = to;
    k.consSlot = slot;
    g.connections.push_back(k);
  };
  link(1, 3, 0);
  link(2, 3, 1);
  link(3, 0, 0);
  int32_t status = -1;
  auto    bc     = Designer::NodeGraphCompiler::compile(g, {16, 16, 8}, status);
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  size_t sources = 0;
  // The thumbnail flag is set on the instructions that came from the uv node. The count leaves out
  // stores and must be three, one for each of uv, constant and sum, or the preview counts below
  // would not mean what they say.
  for(auto& ins : bc.code) {
    ins.noThumbnail = ins.source == g.nodes[1].get() ? 1 : 0;
    sources += ins.source != nullptr && ins.op != Opcode::StoreOutput ? 1 : 0;
  }
  ASSERT_EQ(sources, 3u);

  PreviewSet previews(dev(), 3);
  ExecTarget target;
  target.previews   = &previews;
  // The node chosen here gets a channel set of its own in addition to its thumbnail; the other
  // nodes get just the thumbnail.
  target.outputNode = g.nodes[3].get();
  ChannelSet out    = channels(16, 16);
  ASSERT_EQ(run(bc, out, target), MaterialExec::Done);
  const auto key = [&](size_t n) { return uint64_t(reinterpret_cast<uintptr_t>(g.nodes[n].get())); };
  EXPECT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews.find(key(1)).atlas, nullptr) << "no thumbnail";
  EXPECT_NE(previews.find(key(2)).atlas, nullptr) << "a constant is shown too";
  EXPECT_NE(previews.find(key(3)).atlas, nullptr);
  const ChannelSet* shown = previews.output(key(3));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->size(), 1u);
  EXPECT_EQ((*shown)[0][0].w(), 16u);
  EXPECT_EQ(previews.output(key(2)), nullptr);
  // The output is the uv plus (0.25, 0.25): its top-left texel is at uv (1/32, 1/32).
  const auto px = pixels(out[0][0].texture())[0];
  // The centre of the first of 16 texels is at 0.5/16, or 1/32, so the sum is 0.25 + 0.03125 =
  // 0.28125.
  EXPECT_NEAR(px[0], 0.25f + 1.f / 32, 1e-3f);
}

TEST_F(Running, AGraphOfTheProjectRunsOnceItsImageIsLoaded) {
  // nodes/tinted.nmat: albedo = the red image times 0.5, written as a user would save it.
  const ProjectItem red = find("images/red.png");
  {
    // The inner scope closes the file before the item is loaded, so the loader sees the whole
    // graph and not the placeholder.
    Designer::NodeGraph g;
    g.nodes.clear();
    g.nodes.push_back(std::make_unique<Designer::PbrOutNode>());
    g.nodes.push_back(std::make_unique<Designer::TextureNode>(red));
    auto half   = std::make_unique<Designer::Vec4Node>();
    half->value = Vec4{0.5f, 0.5f, 0.5f, 0.5f};
    g.nodes.push_back(std::move(half));
    g.nodes.push_back(std::make_unique<Designer::MulNode>());
    // The indices follow the order in which the nodes were added: output 0, image 1, factor 2,
    // product 3. Image and factor feed the product, which feeds slot 0 of the output.
    for(auto [from, to, slot] : {std::tuple{1, 3, 0}, std::tuple{2, 3, 1}, std::tuple{3, 0, 0}}) {
      Designer::Connection k;
      k.producer = uint64_t(from);
      k.consumer = uint64_t(to);
      k.consSlot = uint64_t(slot);
      g.connections.push_back(k);
    }
    Tempest::WFile f(dir / "std/nodes/tinted.nmat");
    g.save(f);
  }
  const ProjectItem item = find("nodes/tinted.nmat");
  ASSERT_TRUE(load(item));
  Designer::MaterialBytecode bc;
  int32_t                    status = -1;
  // The Visited answer shows that the callback ran; without it bc would be empty and status would
  // still be -1.
  ASSERT_EQ(item.visit<Designer::NodeGraph>([&](Designer::NodeGraph& g) {
    bc = Designer::NodeGraphCompiler::compile(g, {16, 16, 4}, status);
  }),
            ProjectItem::Visited);
  ASSERT_EQ(status, Designer::NodeGraphCompiler::Compiled);
  // The compiled program lists the image it reads, and preparation goes through this list to start
  // the load.
  ASSERT_EQ(bc.items.size(), 1u);

  ChannelSet out = channels(16, 16);
  // The first run writes nothing and asks to be repeated. The same bytecode succeeds once the
  // image is there.
  EXPECT_EQ(run(bc, out), MaterialExec::TryAgain) << "the image is still loading";
  EXPECT_TRUE(out[0].isEmpty());
  ASSERT_TRUE(load(red));
  ASSERT_EQ(run(bc, out), MaterialExec::Done);
  const auto px = pixels(out[0][0].texture());
  // Red 1, 0, 0, 1 times 0.5 gives 0.5, 0, 0, 0.5; alpha is scaled like the other components.
  for(size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(px[0][k], (std::array<float, 4>{0.5f, 0, 0, 0.5f})[k], 1.f / 255);
}

TEST_F(Running, APreviewWithoutSizeIsRefused) {
  PreviewSet               previews(dev(), 1);
  // The target is left as constructed, with no size given, and that is the condition under test.
  MaterialExec::RunTarget  rt;
  MaterialExec::RunContext rc;
  rc.target   = &rt;
  rc.previews = &previews;
  LogCapture                              log;
  int                                     node = 0;
  Designer::MaterialBytecode::Instruction ins;
  ins.source = &node;
  exec->presentPreview(rc, ins, Tempest::Texture2d());
  EXPECT_EQ(previews.size(), 0u);
  // Asserted so that the line below can index the log. The search there is for the text as logged,
  // so rewording the message means changing it here too.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("invalid priview"), std::string::npos);
}

// Each output of a node with several has a cell of its own; a node emitted twice (read inside a
// condition's branch and again after it) computes the same output twice and keeps one cell.
TEST_F(Running, OneCellPerOutputOfANode) {
  Program    p;
  // Two separate objects give two separate addresses, which stand for two nodes; their values do
  // not matter.
  const int  coords = 0, split = 0;
  const auto uv           = p.op(Opcode::TexCoord, {});
  p.bc.code.back().source = &coords;
  p.op(Opcode::TexCoord, {});
  p.bc.code.back().source = &coords;
  for(uint8_t output : {0, 1}) {
    p.op(Opcode::Channel, {uv}, output);
    p.bc.code.back().source       = &split;
    // The output number is part of the key, so the two channels of one node get separate cells.
    // The two TexCoord instructions share both node and output and therefore one cell: four
    // instructions, three keys.
    p.bc.code.back().sourceOutput = output;
  }
  p.store(uv);
  PreviewSet previews(dev(), 4);
  ExecTarget target;
  target.previews = &previews;
  ChannelSet out  = channels(16, 16);
  ASSERT_EQ(run(p.bc, out, target), MaterialExec::Done);
  const auto keys = previews.keyList();
  EXPECT_EQ(
      std::vector<uint64_t>(keys.begin(), keys.end()),
      (std::vector<uint64_t>{PreviewSet::keyOf(&coords), PreviewSet::keyOf(&split, 0), PreviewSet::keyOf(&split, 1)}));
}

TEST_F(Running, MoveTakesADyingTextureAndCopiesAnyOther) {
  for(bool dies : {true, false}) {
    Program    p;
    const auto a = p.op(Opcode::TexCoord, {});
    const auto m = p.op(Opcode::Move, {a});
    // The extra Add reads the source at instruction 2, after the move at 1, so the source is no
    // longer dying when it is moved.
    if(!dies)
      p.op(Opcode::Add, {a, a});
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, 1, rc), MaterialExec::Done);
    const Tempest::Texture2d source = reg(a).texture();
    const uint64_t           before = exec->submissions();
    // The move is executed by hand, so pc has to be set by hand as well: whether the source dies
    // is judged by comparing its last use with pc.
    exec->registerFile()->pc        = 1;
    ASSERT_EQ(exec->execInstruction(rc, p.bc.code[1], nullptr), MaterialExec::Done);
    // Handing the texture over costs no submission, while a copy costs one. In both cases the
    // result must hold the same pixel as the source.
    EXPECT_EQ(exec->submissions() - before, dies ? 0u : 1u) << dies;
    EXPECT_EQ(reg(m).texture() == source, dies) << dies;
    EXPECT_EQ(pixels(reg(m).texture())[0], pixels(source)[0]) << dies;
  }
}

TEST_F(Running, OpcodesPastTheLastAreIgnored) {
  Program p;
  // The unknown instruction names a register as an operand and is still passed over, and the store
  // after it runs.
  p.raw(Opcode(77)).operands[0] = Program::reg(2);
  p.raw(Opcode(200));
  p.store(p.constant({1, 1, 1, 1}));
  ChannelSet out = channels(16, 16);
  EXPECT_EQ(run(p.bc, out), MaterialExec::Done);
  EXPECT_FALSE(out[0][0].isEmpty());
}

TEST_F(Running, MissingRecordsFailTheRun) {
  Program p;
  p.op(Opcode::TileSampler, {}, 1);
  p.raw(Opcode::Nop);
  ChannelSet out = channels(16, 16);
  EXPECT_EQ(run(p.bc, out), MaterialExec::Failed);
}

using RunningDeathTest = Running;

TEST_F(RunningDeathTest, BrokenInvariantsEndTheProcess) {
  // In this style the child process starts the test binary afresh and runs up to the death
  // statement, instead of carrying on from a fork of a process that may have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  {
    Program p(1);
    // A generic parameter has no concrete type to bind to, so the run ends the process before the
    // store is reached.
    p.bc.arguments[0].type = &Designer::Types::generic;
    p.store(Program::argument(0));
    ChannelSet out = channels(16, 16);
    EXPECT_DEATH(run(p.bc, out), "invalid function call");
  }
  {
    MaterialExec::RunContext rc;
    // This makes the output a borrowed texture. Outputs must hold something that can be handed
    // over, and a pointer to a texture owned elsewhere cannot be.
    rc.outputs[0].setTexture(&ctx->fallbackBlack);
    ChannelTargets slots;
    EXPECT_DEATH(exec->writeOutputs(rc, slots), "OP_PRESENT cannot return a pointer");
  }
}

}
