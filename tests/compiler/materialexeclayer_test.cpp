// Layer stacks composed end to end: the program of a texture set's layers, run by the executor
// against a paint document, read back against the colours the layers should give.

#include "designer/pbroutnode.h"
#include "designer/vecnode.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layerstackbuilder.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/compiler/materialexecfixture.h"
#include "tests/compiler/program.h"
#include "tests/paint/layerfixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using Tempest::TextureFormat;
using Vec4f = GpuExec::Vec4;

// Side length of each run and of each painted texture made here, so paint targets and output match
// texel for texel.
constexpr uint32_t Size = 32;

// An empty folder layer with default opacity and no mask; tests add children through
// folder()->children.
Paint::Layer folder() {
  auto         f = std::make_unique<Paint::FolderEffect>();
  Paint::Layer l;
  l.addEffect(std::move(f));
  return l;
}

// 1 makes a mask that lets its layer through, 0 one that hides it.
std::unique_ptr<Paint::PaintMaskEffect> mask(uint8_t white) {
  return std::make_unique<Paint::PaintMaskEffect>(1, white);
}

const float Grey = 166.f / 255; // the albedo of an empty stack

// a over b at opacity t.
Vec4f over(const Vec4f& b, const Vec4f& a, float t) {
  // Alpha is fixed at 1 whatever the inputs hold. Red over grey at 0.5 gives red 0.651 + 0.349 *
  // 0.5 = 0.825 and green 0.651 * 0.5 = 0.325.
  return {b[0] + (a[0] - b[0]) * t, b[1] + (a[1] - b[1]) * t, b[2] + (a[2] - b[2]) * t, 1};
}

// Tests put layers into the one texture set, compose() turns them into a program and runs it
// against target, and channel() reads the result back from out. The program is kept in a member,
// so a test can change the document or target and run the same program again without rebuilding
// it.
class ExecLayers : public ZorvaTest::ProjectGraphExecTest {
  protected:
    void SetUp() override {
      ProjectGraphExecTest::SetUp();
      // A skip in the base returns only from the base's SetUp, so it has to be checked again here.
      if(IsSkipped())
        return;
      doc.textureSets.emplace_back();
      // target holds the address of doc, not of a set, so it stays right when a test replaces the
      // texture sets.
      target.paintMesh = &doc;
    }

    // Looked up anew on each call, because the table test clears and refills textureSets between
    // cases.
    Paint::TextureSet& set() { return doc.textureSets[0]; }

    // Composes the set's stack and runs it; the program's status and the run's answer.
    int32_t compose() {
      // Starts at a value other than 0, so a builder that leaves the status untouched fails the
      // check below.
      int32_t status = -1;
      program        = Paint::LayerStackBuilder::forLayerStack(set(), status);
      EXPECT_EQ(status, 0);
      return run(program, Size, Size, target);
    }

    // A painted material whose albedo is `color` everywhere.
    std::unique_ptr<Paint::PaintMaterialEffect> paintedMaterial(const Vec4f& color) {
      // The set has one entry, and only its channel 0 is created and cleared, so the effect paints
      // nothing but albedo.
      auto m     = std::make_unique<Paint::PaintMaterialEffect>(1);
      m->targets = ChannelSet(1, PixelFormat{int32_t(Size), int32_t(Size), 8, 4, false});
      m->targets[0].ensure(dev(), 0, TextureFormat::RGBA8, Size, Size);
      exec->clear(m->targets[0][0], color);
      return m;
    }

    Paint::PaintMesh           doc;
    ExecTarget                 target;
    Designer::MaterialBytecode program;
};

// The first layer in the list is the top one: half-opaque blue pushed before red gives {0.5, 0,
// 0.5}, while the other order would give plain red.
TEST_F(ExecLayers, StacksComposeToTheirColours) {
  const Vec4 red{1, 0, 0, 1};
  const Vec4 blue{0, 0, 1, 1};
  struct Case {
      const char*           name;
      // Called from the loop once the set is empty; adding the layers while the table is being
      // filled would pile all cases into one stack.
      std::function<void()> build;
      size_t                channel;
      Vec4f                 expected;
  };
  const Case cases[] = {
      {"fill", [&] { set().layers.push_back(LayerFixture::fillLayer({0}, red)); }, 0, {1, 0, 0, 1}},
      {"hidden layer",
       [&] {
         Paint::Layer l = LayerFixture::fillLayer({0}, red);
         l.hidden       = 1;
         set().layers.push_back(std::move(l));
       },
       0,
       {Grey, Grey, Grey, 1}},
      {"normal layers stacked",
       [&] {
         set().layers.push_back(LayerFixture::fillLayer({0}, blue, 0.5f));
         set().layers.push_back(LayerFixture::fillLayer({0}, red));
       },
       // Drawn onto the red in place: the stack stays opaque.
       0,
       {0.5f, 0, 0.5f, 1}},
      {"added layer",
       [&] {
         set().layers.push_back(LayerFixture::fillLayer({0}, Vec4{0, 0, 0.5f, 1}, 1.f, LayerBlend::Add));
         set().layers.push_back(LayerFixture::fillLayer({0}, red));
       },
       0,
       {1, 0, 0.5f, 1}},
      {"folder with a white mask at half opacity",
       [&] {
         Paint::Layer f = folder();
         f.folder()->children.push_back(LayerFixture::fillLayer({0}, red));
         // The child is fully opaque, so the half can come only from blending the folder's result:
         // red ends at 0.825, green and blue at 0.325.
         f.channels[0].opacity = 0.5f;
         f.addMask(mask(1));
         set().layers.push_back(std::move(f));
       },
       0, over({Grey, Grey, Grey, 1}, {1, 0, 0, 1}, 0.5f)},
      {"folder with a black mask",
       [&] {
         Paint::Layer f = folder();
         f.folder()->children.push_back(LayerFixture::fillLayer({0}, red));
         f.channels[0].opacity = 0.5f;
         // The black mask wins over the opacity of 0.5, so the grey comes through unchanged.
         f.addMask(mask(0));
         set().layers.push_back(std::move(f));
       },
       0,
       {Grey, Grey, Grey, 1}},
      {"pass-through folder",
       [&] {
         Paint::Layer f = folder();
         // Here the opacity is the child's and the folder has neither mask nor opacity of its own,
         // yet the colour must equal that of the half-opaque folder above.
         f.folder()->children.push_back(LayerFixture::fillLayer({0}, red, 0.5f));
         set().layers.push_back(std::move(f));
       },
       0, over({Grey, Grey, Grey, 1}, {1, 0, 0, 1}, 0.5f)},
      {"painted material",
       [&] {
         Paint::Layer l;
         l.addEffect(paintedMaterial({0, 1, 0, 1}));
         set().layers.push_back(std::move(l));
       },
       0,
       {0, 1, 0, 1}},
      {"node layer",
       [&] {
         ZorvaTest::GraphBuilder g;
         // The references stay valid while more nodes are added, as the graph holds each node
         // through a unique_ptr. Both nodes must be in the graph before connect(), which stores
         // their indices.
         auto&                   o = g.add<Designer::PbrOutNode>();
         auto&                   v = g.add<Designer::Vec4Node>();
         v.value                   = {0, 0, 1, 1};
         g.connect(v, 0, o, 0);
         const ProjectItem m = item("nodes/m.nmat");
         // The item gets its graph and compiled program before the layer that names it is composed
         // and run.
         deliver(m, g, Size);
         Paint::Layer l;
         l.addEffect(std::make_unique<Paint::NodeMaterialEffect>(m));
         set().layers.push_back(std::move(l));
       },
       0,
       {0, 0, 1, 1}},
      {"fill with DirectX normals",
       [&] {
         Paint::Layer l = LayerFixture::fillLayer({1}, Vec4{0.5f, 0.25f, 1, 1});
         // DirectX normals have the green axis reversed, so 0.25 must come out as 1 - 0.25 = 0.75
         // while red and blue stay.
         static_cast<Paint::FillEffect&>(*l.effects[0]).directXNormals = 1;
         set().layers.push_back(std::move(l));
       },
       1,
       {0.5f, 0.75f, 1, 1}},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc.textureSets.clear();
    doc.textureSets.emplace_back();
    c.build();
    // A failed run ends the whole test, so later cases are not tried; the trace names the case
    // that stopped it.
    ASSERT_EQ(compose(), MaterialExec::Done);
    // Constant layers over constant defaults compose to one texel.
    const auto   px = channel(c.channel);
    // For a full-size result this is row 16, column 5, index 16 * 32 + 5 = 517; a one-texel result
    // has only index 0.
    const size_t at = px.size() == 1 ? 0 : (Size / 2) * Size + 5;
    for(size_t k = 0; k < 4; ++k) {
      if(c.expected[k] >= 0) {
        // Two steps of an 8-bit channel leave room for rounding in both the blend and the stored
        // result.
        EXPECT_NEAR(px[at][k], c.expected[k], 2.f / 255) << "component " << k;
      }
    }
  }
}

TEST_F(ExecLayers, AnAlbedoLayerWritesOneChannelInEightBits) {
  // A colour beyond 1 would need floats; the stack keeps 8 bits.
  set().layers.push_back(LayerFixture::fillLayer({0}, Vec4{2, 0.5f, 0, 1}));
  ASSERT_EQ(compose(), MaterialExec::Done);
  EXPECT_EQ(out[0][0].format(), TextureFormat::RGBA8);
  // An 8-bit normalized channel holds at most 1, so the 2 reads back as 1. 0.5 falls between two
  // 8-bit steps, hence the wider tolerance below.
  EXPECT_NEAR(channel(0)[0][0], 1.f, 1e-3f);
  EXPECT_NEAR(channel(0)[0][1], 0.5f, 1.f / 255);
}

TEST_F(ExecLayers, ThePaintedEffectReadsTheStrokeCopy) {
  Paint::Layer l;
  l.addEffect(paintedMaterial({0, 1, 0, 1}));
  // Taken before the layer is moved into the set; the effect itself stays at the same address, as
  // only the pointer that owns it moves.
  const Paint::Effect* effect = l.effects[0].get();
  set().layers.push_back(std::move(l));

  std::array<RenderTarget, 7> stroke;
  for(auto& t : stroke) {
    t = RenderTarget(dev(), TextureFormat::RGBA8, Size, Size);
    // Magenta differs from the document's green in both red and green, so one texel tells which
    // source was read.
    exec->clear(t, {1, 0, 1, 1});
  }
  target.paintedEffect  = effect;
  // A plain pointer to the local array, which therefore has to outlive both runs below.
  target.strokeChannels = stroke.data();
  ASSERT_EQ(compose(), MaterialExec::Done);
  EXPECT_NEAR(channel(0)[7][1], 0.f, 1e-3f);
  EXPECT_NEAR(channel(0)[7][0], 1.f, 1e-3f);

  // Another effect being painted: the document's own target.
  const auto other     = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  target.paintedEffect = other.get();
  // The stroke textures are still set and the program is the same; only the effect named as
  // painted differs, so the green returns.
  ASSERT_EQ(run(program, Size, Size, target), MaterialExec::Done);
  EXPECT_NEAR(channel(0)[7][1], 1.f, 1e-3f);
}

TEST_F(ExecLayers, AnEffectRemovedSinceTheProgramWasBuiltReadsBlack) {
  Paint::Layer l = LayerFixture::fillLayer({0}, Vec4{1, 0, 0, 1});
  l.addMask(mask(1));
  set().layers.push_back(std::move(l));
  ASSERT_EQ(compose(), MaterialExec::Done);
  EXPECT_NEAR(channel(0)[0][1], 0.f, 2.f / 255) << "the white mask lets the red through";

  // The program still names the mask, which is gone: nothing of the layer shows.
  std::vector<std::unique_ptr<Paint::Effect>> none;
  set().layers[0].swapMasks(none);
  // Calling compose() here would build a program without the mask; running the stored one keeps
  // the reference to the removed effect.
  ASSERT_EQ(run(program, Size, Size, target), MaterialExec::Done);
  EXPECT_NEAR(channel(0)[0][1], Grey, 2.f / 255);
}

}

namespace {

// When a merge draws onto the texture below instead of into a new target: only a normal blend
// over an owned texture that dies here and already has the merged format.
TEST_F(ExecLayers, MergesWorkInPlaceOnlyOnADyingTextureOfTheMergedFormat) {
  using Designer::Opcode;
  struct Case {
      const char* name;
      // Goes into the first component of the blend operand: 0 for a normal blend, 1 for an added
      // one.
      float       mode;
      bool        constantBelow;
      uint8_t     runBits;
      bool        inPlace;
  };
  const Case cases[] = {
      {"normal over a dying texture", 0, false, 8, true},
      {"add over a dying texture", 1, false, 8, false},
      {"normal over a channel default", 0, true, 8, false},
      {"normal over a 16-bit texture", 0, false, 16, false},
  };
  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZorvaTest::Program p;
    const auto         below = c.constantBelow ? p.constant({0.5f, 0.5f, 0.5f, 1}) : p.op(Opcode::TexCoord, {});
    const auto         layer = p.op(Opcode::TexCoord, {});
    const auto         blend = p.constant({c.mode, 1, 0, 0});
    const auto         m     = p.constant({1, 1, 1, 1});
    // The merge takes two instructions: this head carries the mask, and the Nop after it is a
    // record with the result, the texture below, the layer and the blend.
    auto&              head  = p.raw(Opcode::MergeLayerPainted, 1);
    head.operands[0]         = m;
    // The result's register is numbered by hand, since these raw instructions are filled in
    // operand by operand.
    const auto result        = ZorvaTest::Program::Value{Designer::ValueClass::Texture, 0, p.next++};
    auto&      rec           = p.raw(Opcode::Nop, 0);
    rec.operands[0]          = result;
    rec.operands[1]          = below;
    rec.operands[2]          = layer;
    rec.operands[3]          = blend;
    p.store(result);

    MaterialExec::RunTarget  runTarget;
    MaterialExec::RunContext rc;
    runTarget.target = target;
    rc.target        = &runTarget;
    rc.runFormat     = PixelFormat{int32_t(Size), int32_t(Size), c.runBits, 4, false};
    auto& file       = mexec->startRegisters(p.bc);
    // Instructions 0 to 3 make the inputs, 4 is the head, 5 its record and 6 the store. The test
    // sets pc itself because it calls execInstruction directly.
    for(file.pc = 0; file.pc < 4; ++file.pc)
      ASSERT_EQ(mexec->execInstruction(rc, p.bc.code[file.pc], nullptr), MaterialExec::Done);
    // Taken before the merge, since a merge in place leaves the register empty.
    const Tempest::Texture2d before = mexec->value(below).toTexture(*mexec);
    file.pc                         = 5; // the run loop has taken the record with the head
    ASSERT_EQ(mexec->execInstruction(rc, p.bc.code[4], &p.bc.code[5]), MaterialExec::Done);

    const GpuValue& r = mexec->value(result);
    ASSERT_EQ(r.tag(), GpuValue::Owned);
    // Equal handles mean the merge drew onto the texture below; a new target would have another
    // handle.
    EXPECT_EQ(r.texture() == before, c.inPlace);
    EXPECT_EQ(r.target().format(), TextureFormat::RGBA8) << "merged channels keep 8 bits";
    EXPECT_EQ(mexec->value(below).tag() == GpuValue::Empty, c.inPlace) << "the texture moved out of its register";
  }
}

}

namespace {

// Op 71 names painted effects only; any other effect of the document reads as nothing painted.
TEST_F(ExecLayers, AnEffectOfAnotherKindReadsBlack) {
  set().layers.push_back(LayerFixture::fillLayer({0}, Vec4{1, 1, 1, 1}));
  ZorvaTest::Program p;
  const auto         r =
      p.op(Designer::Opcode::EffectTexture, {}, reinterpret_cast<uintptr_t>(set().layers[0].effects[0].get()));
  MaterialExec::RunTarget  runTarget;
  MaterialExec::RunContext rc;
  runTarget.target = target;
  rc.target        = &runTarget;
  rc.runFormat     = PixelFormat{int32_t(Size), int32_t(Size), 8, 4, false};
  mexec->startRegisters(p.bc);
  ASSERT_EQ(mexec->execInstruction(rc, p.bc.code[0], nullptr), MaterialExec::Done);
  ASSERT_EQ(mexec->value(r).tag(), GpuValue::Borrowed);
  // Addresses are compared, so the result must be the executor's own black texture and not a black
  // copy.
  EXPECT_EQ(&mexec->value(r).texture(), &mexec->blackTexture());
}

}
