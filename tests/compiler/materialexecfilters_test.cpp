// The executor's images, channels, generators and filters.

#include "compiler/materialexec.h"

#include "gpu/previewset.h"
#include "tests/compiler/execfixture.h"
#include "tests/gpu/proceduralreference.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Designer::Opcode;
using ZorvaTest::Program;
using Fmt     = Tempest::TextureFormat;
using V4      = std::array<float, 4>;
namespace ref = ProceduralRef;

// Fixture for programs put together by hand, one opcode at a time. Most tests step such a program
// and then look at the registers it leaves, not at stored channels, so an instruction's format,
// size and tag can be checked as well as its pixels.
class ExecFilters : public ZorvaTest::MaterialExecTest {
  protected:
    // One readable picture, a red texel beside a green one, and two files whose text is no PNG, so
    // that loading them ends in the failed state. The broken ones lie under std/ but are asked for
    // without that prefix.
    void writeFiles() override {
      writePng("images/two.png", 2, 1, {255, 0, 0, 255, 0, 255, 0, 255});
      dir.write("std/images/broken.png", "not a picture");
      dir.write("std/images/broken2.png", "not a picture either");
    }
};

TEST_F(ExecFilters, ImagesLoadOrFallBack) {
  Program p;
  p.bc.items.push_back(find("images/two.png"));
  const auto image      = p.op(Opcode::Image, {}, 0, Vec4{0, 0, 1, 1});
  // The instruction names its image by index into bc.items, so the index is set on the instruction
  // just appended, before anything else is added to the code.
  p.bc.code.back().item = 0;
  MaterialExec::RunContext rc;
  // The item is found but not yet loaded here. TryAgain must leave the program able to run again:
  // the same bytecode and context are stepped once more after the load and then finish.
  EXPECT_EQ(step(p.bc, 1, rc), MaterialExec::TryAgain) << "still loading";

  ASSERT_TRUE(load(p.bc.items[0]));
  ASSERT_EQ(step(p.bc, 1, rc), MaterialExec::Done);
  EXPECT_EQ(reg(image).texture().format(), Fmt::RGBA8);
  EXPECT_EQ(pixels(reg(image).texture()), (std::vector<V4>{{1, 0, 0, 1}, {0, 1, 0, 1}}));

  // A failed image: its fallback colour, the shared texture when the table has that colour.
  struct Case {
      const char* file;
      Vec4        fallback;
      bool        shared;
  };
  // Transparent black is in the table of shared colours, so the register only borrows that
  // texture. The second colour is not, so the register must hold a 1x1 texture that is not tagged
  // Borrowed.
  for(const Case c : {Case{"images/broken.png", Vec4{0, 0, 0, 0}, true},
                      Case{"images/broken2.png", Vec4{0.2f, 0.4f, 0.6f, 1}, false}}) {
    Program q;
    q.bc.items.push_back(find(c.file));
    // The result of load is not asserted because this load is meant to fail; the next line checks
    // the state it leaves.
    load(q.bc.items[0]);
    ASSERT_TRUE(q.bc.items[0].isFailed()) << c.file;
    const auto r = q.op(Opcode::Image, {}, 0, c.fallback);
    ASSERT_EQ(step(q.bc, 1, rc), MaterialExec::Done) << c.file;
    const V4 colour = {c.fallback.x, c.fallback.y, c.fallback.z, c.fallback.w};
    EXPECT_EQ(reg(r).tag() == GpuValue::Borrowed, c.shared) << c.file;
    if(c.shared) {
      EXPECT_TRUE(reg(r).texture() == solidColorTexture(colour)->texture());
    }
    EXPECT_EQ(reg(r).width(), 1u);
    const auto px = exec->readPixel(reg(r).texture());
    for(size_t k = 0; k < 4; ++k)
      EXPECT_NEAR(px[k], colour[k], 1.f / 255) << c.file;
  }
}

TEST_F(ExecFilters, ChannelsSplitAndMerge) {
  {
    Program                  p;
    const auto               v  = p.constant({0.1f, 0.2f, 0.3f, 0.4f});
    // Taking a channel of a constant gives a constant again, with the chosen component in all four
    // places: index 2 of (0.1, 0.2, 0.3, 0.4) gives 0.3 four times. Index 5 lies past the last
    // component and gives zeros.
    const auto               c2 = p.op(Opcode::Channel, {v}, 2);
    const auto               c5 = p.op(Opcode::Channel, {v}, 5);
    const auto               uv = p.op(Opcode::TexCoord, {});
    // Taking a channel of a texture needs a texture as result, and one component is enough for it.
    const auto               cy = p.op(Opcode::Channel, {uv}, 1);
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size(), rc), 0);
    EXPECT_EQ(reg(c2).constantValue(), (V4{0.3f, 0.3f, 0.3f, 0.3f}));
    EXPECT_EQ(reg(c5).constantValue(), (V4{0, 0, 0, 0}));
    EXPECT_EQ(Tempest::componentCount(reg(cy).texture().format()), 1u);
    // The picture is 16 texels wide, so index 16 is the first texel of row 1. Its centre lies at v
    // = 1.5 / 16 = 0.09375.
    EXPECT_NEAR(pixels(reg(cy).texture())[16][0], 1.5f / 16, 1.f / 255) << "row 1 holds v";
  }
  struct Case {
      const char* name;
      bool        blueZero, alphaZero;
      uint32_t    components;
  };
  // Only zero constants at the end of the list save components. With blue and alpha zero two are
  // left, with alpha zero three; a zero blue before a used alpha saves nothing, since alpha needs
  // the fourth place.
  for(const Case c : {Case{"blue and alpha zero", true, true, 2}, Case{"alpha zero", false, true, 3},
                      Case{"blue zero", true, false, 4}, Case{"none zero", false, false, 4}}) {
    Program                  p;
    const auto               r    = p.op(Opcode::TexCoord, {});
    const auto               g    = p.op(Opcode::TexCoord, {});
    const auto               zero = p.constant({0, 0, 0, 0});
    const auto               half = p.constant({0.5f, 0.5f, 0.5f, 0.5f});
    const auto               m = p.op(Opcode::MergeRgba, {r, g, c.blueZero ? zero : half, c.alphaZero ? zero : half});
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size(), rc), 0);
    // Three components are kept in four where the device renders no three-component format.
    EXPECT_EQ(reg(m).texture().format(), textureFormatFor(ctx->attachmentFormats, c.components, 8, false)) << c.name;
  }
}

TEST_F(ExecFilters, GeneratorSizesAndParameters) {
  struct Case {
      const char* name;
      float       mode;
      uint32_t    w, h;
  };
  // Odd modes give a column and even modes a row, so modes 0 and 3 take the sizes of 2 and 1.
  for(const Case c : {Case{"mode 1 runs along v", 1, 1, 256}, Case{"mode 2 runs along u", 2, 256, 1},
                      Case{"mode 0", 0, 256, 1}, Case{"mode 3", 3, 1, 256}}) {
    Program                  p;
    const auto               g = p.op(Opcode::GradientLinear,
                                      {p.constant({1, 0, 0, 0}), p.constant({0, 0, 0, 0}), p.constant({c.mode, 0, 0, 0})});
    MaterialExec::RunContext rc;
    // The run asks for 1024 x 512, which matches neither expected size: a gradient is a strip of
    // 256 texels whatever the run's format.
    ASSERT_EQ(step(p.bc, p.size(), rc, PixelFormat{1024, 512, 8, 4, false}), 0);
    EXPECT_EQ(reg(g).width(), c.w) << c.name;
    EXPECT_EQ(reg(g).height(), c.h) << c.name;
  }

  // The shape's pattern input rounds to a kind; anything out of range is a square.
  struct Shape {
      float pattern;
      int   kind;
  };
  // 2.6 rounds up to kind 3 and 6.2 down to 6, while -1 and 9 fall outside the kinds and become 0.
  for(const Shape c : {Shape{2.6f, 3}, Shape{-1, 0}, Shape{9, 0}, Shape{6.2f, 6}}) {
    Program    p;
    const auto s =
        p.op(Opcode::Shape, {p.constant({c.pattern, 0, 0, 0}), p.constant({2, 2, 0, 0}), p.constant({0.5f, 0, 0, 0}),
                             p.constant({0.7f, 0.7f, 0, 0}), p.constant({0.1f, 0, 0, 0})});
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size(), rc, PixelFormat{32, 32, 8, 4, false}), 0);
    // The reference is drawn by the same shape pass with the kind already a whole number. It takes
    // the result's own format, so both are quantised alike and can be compared exactly, without a
    // tolerance.
    RenderTarget direct(dev(), reg(s).texture().format(), 32, 32);
    exec->shape(direct, c.kind, {2, 2}, 0.5f, {0.7f, 0.7f}, 0.1f);
    EXPECT_EQ(pixels(reg(s).texture()), pixels(direct.texture())) << c.pattern;
  }
}

TEST_F(ExecFilters, GeneratorsMatchTheirFormulas) {
  constexpr int32_t N = 32;
  struct Case {
      const char*                     name;
      Opcode                          op;
      std::vector<V4>                 params;
      std::function<float(ref::Vec2)> expected;
      float                           tolerance;
  };
  // Counts given as fractions are cut off, not rounded as the shape's pattern is: the polygon's
  // 5.9 is compared with 5 sides, and the fractal noise's 1.7 and 3.2 with 1 and 3. The polygon's
  // 0.2 turns become 0.2 * 2 pi, about 1.257 radians, for the reference.
  const Case cases[] = {
      {"gradient noise",
       Opcode::Perlin,
       {{4, 4, 0, 0}, {0.5f, 0, 0, 0}},
       [](ref::Vec2 tc) {
         return ref::gradientNoise(tc, {4, 4}, 0.5f);
       },
       2e-4f},
      {"cells",
       Opcode::Cells1,
       {{4, 4, 0, 0}, {0.5f, 0, 0, 0}},
       [](ref::Vec2 tc) {
         return ref::cells1(tc, {4, 4}, 0.5f);
       },
       1e-2f},
      {"fractal noise",
       Opcode::FractalNoise,
       {{0.8f, 0, 0, 0}, {0.9f, 0, 0, 0}, {1.7f, 0, 0, 0}, {3.2f, 0, 0, 0}, {0.2f, 0, 0, 0}},
       [](ref::Vec2 tc) { return ref::fractNoise(tc, 0.8f, 0.9f, 1, 3, 0.2f); },
       2e-4f},
      {"polygon",
       Opcode::Polygon,
       {{5.9f, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {0.2f, 0, 0, 0}, {1, 0, 0, 0}},
       // The pass takes turns, the reference radians.
       [](ref::Vec2 tc) { return ref::polygon(tc, 5, 0, 1, 0.2f * 6.2831855f, 1); },
       2e-4f},
  };
  for(const auto& c : cases) {
    Program                        p;
    std::vector<Designer::ValueId> in;
    for(const auto& v : c.params)
      in.push_back(p.constant(Vec4{v[0], v[1], v[2], v[3]}));
    const auto g = p.op(c.op, {});
    // The instruction was appended without inputs, so they are filled in here. Operand 0 is the
    // result register, which is why the parameters start at 1.
    for(size_t i = 0; i < in.size(); ++i)
      p.bc.code.back().operands[1 + i] = in[i];
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size(), rc, PixelFormat{N, N, 8, 4, false}), 0);
    // The run format asks for 8 bits and four components, yet these generators keep one 16-bit
    // channel. The tolerance of 2e-4 relies on that: an 8-bit step is about 4e-3.
    EXPECT_EQ(reg(g).texture().format(), Fmt::R16) << c.name;
    const auto px  = pixels(reg(g).texture());
    size_t     bad = 0;
    for(int32_t y = 0; y < N; ++y)
      for(int32_t x = 0; x < N; ++x) {
        // The formula is taken at the texel's centre, for x = 0 at 0.5 / 32 = 0.015625, and
        // clamped because an R16 texture can hold only 0 to 1.
        const float want = std::clamp(c.expected({(x + 0.5f) / N, (y + 0.5f) / N}), 0.f, 1.f);
        bad += std::abs(px[size_t(y * N + x)][0] - want) > c.tolerance ? 1 : 0;
      }
    // Up to 4 of the 1024 texels may miss the tolerance.
    EXPECT_LE(bad, 4u) << c.name;
  }
}

TEST_F(ExecFilters, LevelsFoldAndPassOn) {
  struct Case {
      const char* name;
      float       v, low, mid, high;
      float       expected;
  };
  // The mid point is the input that maps to 0.5, so 0.25 with mid 0.25 gives 0.5. With low = mid =
  // 0.5 the input lies below the range and gives 0, with no division by the empty span showing up.
  // Low 1 and high 0 give the same as the identity, so the order of the bounds does not matter.
  for(const Case c : {Case{"identity", 0.25f, 0, 0.5f, 1, 0.25f}, Case{"mid 0.25", 0.25f, 0, 0.25f, 1, 0.5f},
                      Case{"low = mid", 0.25f, 0.5f, 0.5f, 1, 0}, Case{"unsorted", 0.25f, 1, 0.5f, 0, 0.25f}}) {
    Program                  p;
    const auto               k = [&](float f) { return p.constant({f, f, f, f}); };
    // All inputs are constants, so the result is folded into a constant too and is read back
    // without a texture.
    const auto               r = p.op(Opcode::Levels, {k(c.v), k(c.low), k(c.mid), k(c.high), k(0), k(1)});
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size(), rc), 0);
    EXPECT_EQ(reg(r).constantValue()[0], c.expected) << c.name;
  }
  // On a texture, settings that change nothing hand the source texture on without a submission; a
  // mid of 0.25 costs one pass and a texture of its own.
  for(bool identity : {true, false}) {
    Program                  p;
    const auto               k  = [&](float f) { return p.constant({f, f, f, f}); };
    const auto               uv = p.op(Opcode::TexCoord, {});
    const auto               r  = p.op(Opcode::Levels, {uv, k(0), k(identity ? 0.5f : 0.25f), k(1), k(0), k(1)});
    MaterialExec::RunContext rc;
    // Everything but the last instruction runs first, so that the pass which draws the coordinates
    // is not counted below.
    ASSERT_EQ(step(p.bc, p.size() - 1, rc), 0);
    const Tempest::Texture2d source = reg(uv).texture();
    const uint64_t           before = exec->submissions();
    // The last instruction is run directly and not through step, so the program counter is set to
    // its index by hand.
    exec->registerFile()->pc        = p.size() - 1;
    ASSERT_EQ(exec->execInstruction(rc, p.bc.code.back(), nullptr), 0);
    EXPECT_EQ(exec->submissions() - before, identity ? 0u : 1u);
    EXPECT_EQ(reg(r).texture() == source, identity);
  }
}

TEST_F(ExecFilters, TransformAndTileSamplerFallBackToTheBackground) {
  // Transform: source uv, background a colour; a zero scale shows the background.
  struct Case {
      const char* name;
      V4          scale;
      uint64_t    passes;
      bool        background;
  };
  // Shrinking along one axis is enough to need the mip-mapped copy, which is the second pass. A
  // scale of 0 on one axis is likewise enough to show the background, and needs no such copy.
  const Case cases[] = {
      {"zero scale", {0, 1, 0, 0}, 1, true},
      {"enlarged", {2, 2, 0, 0}, 1, false},
      {"shrunk samples the mip copy", {0.5f, 1, 0, 0}, 2, false},
  };
  for(const auto& c : cases) {
    Program                  p;
    const auto               uv = p.op(Opcode::TexCoord, {});
    const auto               r  = p.op(Opcode::Transform2d, {uv, p.constant({0, 0, 0, 0}), p.constant({0, 0, 0, 0}),
                                                             p.constant(Vec4{c.scale[0], c.scale[1], 0, 0}), p.constant({0, 0, 0, 0}),
                                                             p.constant({0.25f, 0.5f, 0.75f, 1})});
    MaterialExec::RunContext rc;
    ASSERT_EQ(step(p.bc, p.size() - 1, rc), 0);
    const uint64_t before    = exec->submissions();
    exec->registerFile()->pc = p.size() - 1;
    ASSERT_EQ(exec->execInstruction(rc, p.bc.code.back(), nullptr), 0);
    // The background's 1x1 is made on first use: one clear more.
    EXPECT_EQ(exec->submissions() - before, c.passes + 1) << c.name;
    const auto px = pixels(reg(r).texture());
    EXPECT_EQ(px.size(), 256u) << c.name;
    // Texel 17 is column 1 of row 1. Red and blue must both match the background for it to count
    // as shown, and the result is compared with the flag, so the two other scales must not show it
    // there.
    EXPECT_EQ(std::abs(px[17][0] - 0.25f) < 2.f / 255 && std::abs(px[17][2] - 0.75f) < 2.f / 255, c.background)
        << c.name;
  }

  // Tile sampler with no tiles along one axis: a copy of the background (map 6).
  Program    p;
  // No tiles along the first axis and four along the second: one zero is enough to leave nothing
  // to draw.
  const auto counts = p.constant({0, 4, 0, 0});
  const auto bg     = p.constant({0.25f, 0.5f, 0.75f, 1});
  const auto src    = p.op(Opcode::TexCoord, {});
  const auto none   = p.constant({0, 0, 0, 0});
  const auto r      = p.op(Opcode::TileSampler, {counts, none, p.constant({1, 0, 0, 0})}, 1);
  // The sampler has more inputs than one instruction holds, so two Nops right after it carry the
  // rest: the first its seven maps, the second its source. Their order and place behind the
  // sampler matter.
  auto&      maps   = p.raw(Opcode::Nop);
  for(size_t i = 0; i < 6; ++i)
    maps.operands[i] = none;
  maps.operands[6]               = bg;
  p.raw(Opcode::Nop).operands[0] = src;
  MaterialExec::RunContext rc;
  // The two Nops are left out of the steps: they are operands of the sampler, which reads them
  // itself.
  ASSERT_EQ(step(p.bc, p.size() - 2, rc), 0);
  const auto px = pixels(reg(r).texture());
  ASSERT_EQ(px.size(), 256u);
  for(size_t k = 0; k < 4; ++k)
    EXPECT_NEAR(px[100][k], (V4{0.25f, 0.5f, 0.75f, 1})[k], 2.f / 255);
}

}

namespace {

// A material put together from generators and filters, and the previews of its steps, kept as
// pictures in the build folder for a person to look at.
TEST_F(ExecFilters, RendersAreKeptForLooking) {
  Program          p;
  const auto       k = [&](Vec4 v) { return p.constant(v); };
  // Only the addresses of these elements are used, as the identities of the steps. The vector must
  // not grow once an address has been handed out, or the previews could no longer be found by it.
  std::vector<int> nodes(8);
  // Marks the instruction appended last, so it has to be called straight after the op it belongs
  // to.
  const auto       shown = [&](size_t n) { p.bc.code.back().source = &nodes[n]; };
  const auto       noise = p.op(Opcode::Perlin, {k({6, 6, 0, 0}), k({0.3f, 0, 0, 0})});
  shown(0);
  const auto disc =
      p.op(Opcode::Shape, {k({1, 0, 0, 0}), k({3, 3, 0, 0}), k({1, 0, 0, 0}), k({0.8f, 0.8f, 0, 0}), k({0, 0, 0, 0})});
  shown(1);
  const auto cells = p.op(Opcode::Cells2, {k({5, 5, 0, 0}), k({0.05f, 0, 0, 0}), k({0.7f, 0, 0, 0})});
  shown(2);
  const auto warped = p.op(Opcode::Warp, {disc, noise, k({0.05f, 0, 0, 0})});
  shown(3);
  const auto lifted = p.op(Opcode::Levels, {cells, k({0, 0, 0, 0}), k({0.3f, 0.3f, 0.3f, 0.3f}), k({1, 1, 1, 1}),
                                            k({0, 0, 0, 0}), k({1, 1, 1, 1})});
  shown(4);
  // The alpha input is a constant 1 and not 0, so the merged picture keeps four components.
  const auto tinted = p.op(Opcode::MergeRgba, {warped, lifted, noise, k({1, 1, 1, 1})});
  shown(5);
  const auto turned = p.op(Opcode::Transform2d, {tinted, k({0, 0, 0, 0}), k({0.1f, 0, 0, 0}), k({1.5f, 1.5f, 0, 0}),
                                                 k({0.125f, 0, 0, 0}), k({0, 0, 0, 1})});
  shown(6);
  const auto normal = p.op(Opcode::HeightToNormal, {warped, k({4, 0, 0, 0})});
  shown(7);
  p.store(turned, 0);
  p.store(normal, 1);

  PreviewSet previews(dev(), nodes.size());
  ExecTarget target;
  target.previews   = &previews;
  // Node 6 marks the transform whose value is stored as channel 0, so the output kept under its
  // address can be compared with the albedo at the end.
  target.outputNode = &nodes[6];
  ChannelSet out    = channels(128, 128);
  ASSERT_EQ(run(p.bc, out, target), MaterialExec::Done);
  // Each of the eight marked instructions must have left one preview, which also fills the set to
  // the capacity it was made with.
  EXPECT_EQ(previews.size(), nodes.size());

  std::filesystem::create_directories(ZORVA_RENDER_DIR);
  // Writes a texture as an 8-bit RGBA file. A one-component texture has its red repeated in green
  // and blue, so that it shows as grey and not as red.
  const auto save = [&](const Tempest::Texture2d& t, const std::string& name) {
    const auto      px = pixels(t);
    Tempest::Pixmap pm(t.w(), t.h(), Tempest::Pixmap::Format::RGBA);
    auto*           b = static_cast<uint8_t*>(pm.data());
    for(size_t i = 0; i < px.size(); ++i)
      for(size_t c = 0; c < 4; ++c) {
        // Opaque, so that a viewer shows the colours rather than the alpha (normals keep 0 there).
        const bool  grey = Tempest::componentCount(t.format()) == 1;
        const float v    = c == 3 ? 1.f : px[i][grey ? 0 : c];
        // Adding 0.5 before the cast rounds to the nearest step, as the cast alone cuts off: 0.5
        // becomes 128, not 127. The clamp keeps the value within a byte.
        b[i * 4 + c]     = uint8_t(std::clamp(v, 0.f, 1.f) * 255.f + 0.5f);
      }
    pm.save((std::filesystem::path(ZORVA_RENDER_DIR) / name).string());
  };
  save(out[0][0].texture(), "exec_albedo.png");
  save(out[0][1].texture(), "exec_normal.png");
  save(previews.atlas(0).texture(), "exec_previews.png");
  // The albedo is the output node's value.
  EXPECT_EQ(pixels((*previews.output(uint64_t(reinterpret_cast<uintptr_t>(&nodes[6]))))[0][0].texture()),
            pixels(out[0][0].texture()));
}

}
