// The composition program of a layer stack, checked instruction by instruction. Registers
// print with their value class: i implicit, k vector constant, t texture, c constant colour.

#include "app/foundation/itemcontent.h"
#include "designer/nodegraph.h"
#include "designer/type.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layerstackbuilder.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/textureset.h"
#include "tests/app/itemfixture.h"
#include "tests/paint/layerfixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Designer::MaterialBytecode;

std::string reg(const MaterialBytecode::Value& v) {
  static const char cls[] = "-iktc";
  const auto        c     = uint8_t(v.valueClass);
  return cls[c < 5 ? c : 0] + std::to_string(v.reg);
}

std::string vec(const Vec4& v) {
  char buf[96];
  std::snprintf(buf, sizeof(buf), "(%g,%g,%g,%g)", v.x, v.y, v.z, v.w);
  return buf;
}

// "op r0 r1 ..." up to the last operand present, then "#imm", "@item" and the vector
// immediate where the opcode has them.
std::vector<std::string> listing(const MaterialBytecode& code) {
  std::vector<std::string> out;
  for(const auto& ins : code.code) {
    std::string s    = Designer::opcodeName(ins.op);
    int         last = -1;
    for(int i = 0; i < 8; ++i)
      if(!ins.operands[i].isNone())
        last = i;
    for(int i = 0; i <= last; ++i)
      s += ' ' + reg(ins.operands[i]);
    if(ins.imm != 0 && ins.op != Designer::Opcode::EffectTexture)
      s += " #" + std::to_string(ins.imm);
    if(ins.op == Designer::Opcode::Image || ins.op == Designer::Opcode::Call)
      s += " @" + std::to_string(ins.item);
    if(ins.op == Designer::Opcode::Constant || ins.op == Designer::Opcode::Image ||
       ins.op == Designer::Opcode::EffectTexture)
      s += ' ' + vec(ins.imm4);
    out.push_back(s);
  }
  return out;
}

// The stores of a stack that wrote nothing: each channel's default made just before it is
// stored, the first in register `first`.
std::vector<std::string> untouchedFrom(int first, size_t fromChannel = 0) {
  static const char* values[] = {
      "(0.65098,0.65098,0.65098,1)",           "(0.5,0.5,1,1)", "(0,0,0,1)", "(1,1,1,1)", "(1,1,1,1)",
      "(0.501961,0.501961,0.501961,0.501961)", "(0,0,0,1)"};
  std::vector<std::string> out;
  for(size_t c = fromChannel; c < 7; ++c) {
    const std::string r = "c" + std::to_string(first++);
    out.push_back("constant " + r + " " + values[c]);
    out.push_back("store_output " + r + (c == 0 ? "" : " #" + std::to_string(c)));
  }
  return out;
}

const std::vector<std::string> untouched = untouchedFrom(2);

std::unique_ptr<Paint::PaintMaskEffect> paintMask(LayerBlend blend, float opacity) {
  auto m     = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  m->blend   = blend;
  m->opacity = opacity;
  return m;
}

std::vector<std::string> storesOf(const std::vector<std::string>& regs) {
  std::vector<std::string> out;
  for(size_t c = 0; c < regs.size(); ++c)
    out.push_back("store_output " + regs[c] + (c == 0 ? "" : " #" + std::to_string(c)));
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for(const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

MaterialBytecode build(const Paint::TextureSet& set, int32_t expectedStatus = 0) {
  int32_t status = -1;
  auto    code   = Paint::LayerStackBuilder::forLayerStack(set, status);
  EXPECT_EQ(status, expectedStatus);
  return code;
}

struct Case {
    const char*                                                       name;
    std::function<void(Paint::TextureSet&)>                           setUp;
    std::function<std::vector<std::string>(const Paint::TextureSet&)> expected;
};

TEST(LayerStackProgram, EmissionSequences) {
  const Vec4 red{1, 0, 0, 1};
  const Case cases[] = {
      {"empty stack", [](Paint::TextureSet&) {}, [](const Paint::TextureSet&) { return untouched; }},
      {"one default fill layer",
       [](Paint::TextureSet& s) {
         Paint::Layer l;
         l.addEffect(std::make_unique<Paint::FillEffect>());
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"constant t2 (0.75,0.75,0.75,1)", "constant t3 (0.5,0.5,1,1)", "constant t4 (1,1,1,1)",
              "constant t5 (0,0,0,1)", "constant t6 (1,1,1,1)", "constant t7 (0.5,0.5,0.5,1)", "constant t8 (0,0,0,1)"},
             {"constant c9 (0.65098,0.65098,0.65098,1)", "constant k10 (0,1,0,0)", "constant c12 (0.5,0.5,1,1)",
              "constant c14 (0,0,0,1)", "constant c16 (1,1,1,1)", "constant c18 (1,1,1,1)",
              "constant c20 (0.501961,0.501961,0.501961,0.501961)", "constant c22 (0,0,0,1)"},
             {"constant c24 (1,1,1,1)", "constant k25 (0,0,0,0)", "constant k26 (1,1,0,0)"},
             {"merge_layer_projected c24 k25 k26 k25 k25 k25 k25 #7", "nop t11 c9 t2 k10", "nop t13 c12 t3 k10 #1",
              "nop t15 c14 t4 k10 #2", "nop t17 c16 t5 k10 #3", "nop t19 c18 t6 k10 #4", "nop t21 c20 t7 k10 #5",
              "nop t23 c22 t8 k10 #6"},
             storesOf({"t11", "t13", "t15", "t17", "t19", "t21", "t23"}),
         });
       }},
      {"hidden layers emit nothing; per-channel mode and opacity",
       [red](Paint::TextureSet& s) {
         Paint::Layer hidden = LayerFixture::fillLayer({0, 1, 2}, red);
         hidden.hidden       = 1;
         Paint::Layer shown  = LayerFixture::fillLayer({0}, red);
         shown.channels[0]   = {LayerBlend::Multiply, 0.25f};
         s.layers.push_back(std::move(hidden));
         s.layers.push_back(std::move(shown));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"constant t2 (1,0,0,1)", "constant c3 (0.65098,0.65098,0.65098,1)", "constant k4 (3,0.25,0,0)",
              "constant c6 (1,1,1,1)", "constant k7 (0,0,0,0)", "constant k8 (1,1,0,0)",
              "merge_layer_projected c6 k7 k8 k7 k7 k7 k7 #1", "nop t5 c3 t2 k4"},
             {"store_output t5", "constant c9 (0.5,0.5,1,1)", "store_output c9 #1", "constant c10 (0,0,0,1)",
              "store_output c10 #2", "constant c11 (1,1,1,1)", "store_output c11 #3", "constant c12 (1,1,1,1)",
              "store_output c12 #4", "constant c13 (0.501961,0.501961,0.501961,0.501961)", "store_output c13 #5",
              "constant c14 (0,0,0,1)", "store_output c14 #6"},
         });
       }},
      {"folder with a mask and its own opacity",
       [red](Paint::TextureSet& s) {
         Paint::Layer f = LayerFixture::folder("F", {});
         f.folder()->children.push_back(LayerFixture::fillLayer({0}, red));
         f.channels[0].opacity = 0.5f;
         f.addMask(paintMask(LayerBlend::Normal, 1));
         s.layers.push_back(std::move(f));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"effect_texture t2 (0,0,0,0)", "constant t3 (1,0,0,1)", "constant c4 (0.65098,0.65098,0.65098,1)",
              "constant k5 (0,0.5,0,0)", "merge_layer_painted t2 #1", "nop t6 c4 t3 k5", "store_output t6"},
             untouchedFrom(7, 1),
         });
       }},
      {"pass-through folder: children blend into the enclosing stack",
       [red](Paint::TextureSet& s) {
         Paint::Layer f            = LayerFixture::folder("F", {});
         Paint::Layer child        = LayerFixture::fillLayer({0}, red);
         child.channels[0].opacity = 0.5f;
         f.folder()->children.push_back(std::move(child));
         s.layers.push_back(std::move(f));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"constant t2 (1,0,0,1)", "constant c3 (0.65098,0.65098,0.65098,1)", "constant k4 (0,0.5,0,0)",
              "constant c6 (1,1,1,1)", "constant k7 (0,0,0,0)", "constant k8 (1,1,0,0)",
              "merge_layer_projected c6 k7 k8 k7 k7 k7 k7 #1", "nop t5 c3 t2 k4", "store_output t5"},
             untouchedFrom(9, 1),
         });
       }},
      {"child masks combine with the folder mask",
       [red](Paint::TextureSet& s) {
         Paint::Layer child = LayerFixture::fillLayer({0}, red);
         child.addMask(paintMask(LayerBlend::Normal, 1));
         Paint::Layer f = LayerFixture::folder("F", {});
         f.folder()->children.push_back(std::move(child));
         f.addMask(paintMask(LayerBlend::Normal, 1));
         s.layers.push_back(std::move(f));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"effect_texture t2 (0,0,0,0)", "effect_texture t3 (0,0,0,0)", "mul t4 t2 t3", "constant t5 (1,0,0,1)",
              "constant c6 (0.65098,0.65098,0.65098,1)", "constant k7 (0,1,0,0)", "constant k9 (0,0,0,0)",
              "constant k10 (1,1,0,0)", "merge_layer_projected t4 k9 k10 k9 k9 k9 k9 #1", "nop t8 c6 t5 k7",
              "store_output t8"},
             untouchedFrom(11, 1),
         });
       }},
      {"add mask at half opacity over a mask below",
       [red](Paint::TextureSet& s) {
         Paint::Layer l = LayerFixture::fillLayer({0}, red);
         l.addMask(paintMask(LayerBlend::Add, 0.5f));
         l.addMask(paintMask(LayerBlend::Normal, 1));
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"effect_texture t2 (0,0,0,0)", "effect_texture t3 (0,0,0,0)", "add t4 t3 t2 #1",
              "constant k5 (0.5,0.5,0.5,0.5)", "mix t6 t4 t2 k5 #1", "constant t7 (1,0,0,1)",
              "constant c8 (0.65098,0.65098,0.65098,1)", "constant k9 (0,1,0,0)", "constant k11 (0,0,0,0)",
              "constant k12 (1,1,0,0)", "merge_layer_projected t6 k11 k12 k11 k11 k11 k11 #1", "nop t10 c8 t7 k9",
              "store_output t10"},
             untouchedFrom(13, 1),
         });
       }},
      {"masks without effects; a zero-opacity mask counts only while no mask is set",
       [](Paint::TextureSet& s) {
         Paint::Layer l;
         l.addMask(paintMask(LayerBlend::Add, 0));
         l.addMask(paintMask(LayerBlend::Normal, 0));
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return concat({{"effect_texture t2 (0,0,0,0)"}, untouchedFrom(3)});
       }},
      {"max mask calls the blend graph",
       [](Paint::TextureSet& s) {
         Paint::Layer l;
         l.addMask(paintMask(LayerBlend::Max, 0.5f));
         l.addMask(paintMask(LayerBlend::Normal, 1));
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"effect_texture t2 (0,0,0,0)", "effect_texture t3 (0,0,0,0)", "constant k4 (5,5,5,5)",
              "constant k5 (0.5,0.5,0.5,0.5)", "call t6 #4 @0", "nop t2", "nop i1", "nop k4", "nop t3 #1", "nop t2 #2",
              "nop k5 #3"},
             untouchedFrom(7),
         });
       }},
      {"painted material writes albedo, metallic, roughness, displacement and its normal",
       [](Paint::TextureSet& s) {
         Paint::Layer l;
         l.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return std::vector<std::string>{"effect_texture t2 (0,0,0,0)",
                                         "effect_texture t3 (0,0,0,2)",
                                         "effect_texture t4 (0,0,0,3)",
                                         "effect_texture t5 (0,0,0,5)",
                                         "displacement_to_normal t6 t5",
                                         "constant c7 (0.65098,0.65098,0.65098,1)",
                                         "constant k8 (0,1,0,0)",
                                         "constant c10 (0.5,0.5,1,1)",
                                         "constant c12 (0,0,0,1)",
                                         "constant c14 (1,1,1,1)",
                                         "constant c16 (0.501961,0.501961,0.501961,0.501961)",
                                         "constant c18 (1,1,1,1)",
                                         "merge_layer_painted c18 #5",
                                         "nop t9 c7 t2 k8",
                                         "nop t11 c10 t6 k8 #1",
                                         "nop t13 c12 t3 k8 #2",
                                         "nop t15 c14 t4 k8 #3",
                                         "nop t17 c16 t5 k8 #5",
                                         "store_output t9",
                                         "store_output t11 #1",
                                         "store_output t13 #2",
                                         "store_output t15 #3",
                                         "constant c19 (1,1,1,1)",
                                         "store_output c19 #4",
                                         "store_output t17 #5",
                                         "constant c20 (0,0,0,1)",
                                         "store_output c20 #6"};
       }},
      {"DirectX normals: the colour's green is flipped, an image is flipped by op 60",
       [](Paint::TextureSet& s) {
         auto fill = std::make_unique<Paint::FillEffect>();
         fill->hide.fill(1);
         fill->hide[1]        = 0;
         fill->color[1]       = {0.5f, 0.25f, 1, 1};
         fill->directXNormals = 1;
         Paint::Layer l;
         l.addEffect(std::move(fill));
         auto image = std::make_unique<Paint::FillEffect>();
         image->hide.fill(1);
         image->hide[1]        = 0;
         image->useImage[1]    = 1;
         image->directXNormals = 1;
         l.addEffect(std::move(image));
         s.layers.push_back(std::move(l));
       },
       [](const Paint::TextureSet&) {
         return concat({
             {"image t2 @0 (0.5,0.5,1,1)", "flip_normals t3 t2", "constant c4 (0.5,0.5,1,1)", "constant k5 (0,1,0,0)",
              "constant c7 (1,1,1,1)", "constant k8 (0,0,0,0)", "constant k9 (1,1,0,0)",
              "merge_layer_projected c7 k8 k9 k8 k8 k8 k8 #1", "nop t6 c4 t3 k5 #1", "constant t10 (0.5,0.75,1,1)",
              "merge_layer_projected c7 k8 k9 k8 k8 k8 k8 #1", "nop t11 t6 t10 k5 #1"},
             {"constant c12 (0.65098,0.65098,0.65098,1)", "store_output c12", "store_output t11 #1"},
             untouchedFrom(13, 2),
         });
       }},
      {"a fill hiding every channel leaves the stack alone",
       [](Paint::TextureSet& s) { s.layers.push_back(LayerFixture::fillLayer({}, {})); },
       [](const Paint::TextureSet&) { return untouched; }},
  };

  for(const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Paint::TextureSet set;
    c.setUp(set);
    const auto code = build(set);
    EXPECT_EQ(listing(code), c.expected(set));
  }
}

}

namespace {

// A project with a compiled node material taking a texture, a scalar and a vec2, and writing
// albedo and metallic; the library's blend graph lies beside it.
class LayerStackNodeEffects : public ::testing::Test {
  protected:
    LayerStackNodeEffects() {
      ItemContent g;
      g.graph = ContentPtr<Designer::NodeGraph>::make();
      EXPECT_TRUE(material.storageRef().applyGraph(std::move(g), material.storageRef().lastWriteTime()));

      ItemContent r;
      r.bytecode = ContentPtr<MaterialBytecode>::make();
      auto& code = *r.bytecode;
      code.arguments.resize(3);
      code.arguments[0].type         = &Designer::Types::texture;
      code.arguments[0].uniqId       = 1;
      code.arguments[0].defaultValue = Variant(Vec4{1, 0, 0, 1});
      code.arguments[1].type         = &Designer::Types::vec1;
      code.arguments[1].uniqId       = 2;
      code.arguments[1].defaultValue = Variant(0.25f);
      code.arguments[2].type         = &Designer::Types::vec2;
      code.arguments[2].uniqId       = 3;
      code.arguments[2].defaultValue = Variant(Vec2{1, 2});
      code.channelsWritten           = {1, 0, 1, 0, 0, 0, 0};
      material.storageRef().applyBytecode(std::move(r), material.storageRef().revision());
    }

    ItemFixture::TestProject project{{"nodes/m.nmat", "nodes/late.nmat", "nodes/blend.nmat", "images/a.png"}};
    ProjectItem              material = project.item("nodes/m.nmat");
};

TEST_F(LayerStackNodeEffects, ArgumentsBindByTypeAndTheCallFeedsTheMerge) {
  auto effect = std::make_unique<Paint::NodeMaterialEffect>(material);
  effect->setArgument(1, Variant(project.item("images/a.png")));
  effect->setArgument(3, Variant(7.f)); // not a vec2: passed as zeros
  const Paint::Effect* e = effect.get();
  Paint::TextureSet    set;
  Paint::Layer         l;
  l.addEffect(std::move(effect));
  set.layers.push_back(std::move(l));

  const auto code = build(set);
  EXPECT_EQ(listing(code),
            concat({
                {"image t2 @0 (0,0,0,0)", "constant k3 (0.25,0.25,0.25,0.25)", "constant k4 (0,0,0,0)",
                 "call t5 -0 t6 #3 @1", "nop i0", "nop i1", "nop t2", "nop k3 #1", "nop k4 #2"},
                {"constant c7 (0.65098,0.65098,0.65098,1)", "constant k8 (0,1,0,0)", "constant c10 (0,0,0,1)",
                 "constant c12 (1,1,1,1)", "constant k13 (0,0,0,0)", "constant k14 (1,1,0,0)",
                 "merge_layer_projected c12 k13 k14 k13 k13 k13 k13 #2", "nop t9 c7 t5 k8", "nop t11 c10 t6 k8 #2"},
                {"store_output t9", "constant c15 (0.5,0.5,1,1)", "store_output c15 #1", "store_output t11 #2"},
                untouchedFrom(16, 3),
            }));
  ASSERT_EQ(code.items.size(), 2u);
  EXPECT_TRUE(code.items[0] == project.item("images/a.png"));
  EXPECT_TRUE(code.items[1] == material);
  EXPECT_EQ(code.code[3].source, e);
}

TEST_F(LayerStackNodeEffects, MaskCallTakesTheMaskBelowAndOwnsTheLayerPreview) {
  auto mask = std::make_unique<Paint::NodeMaskEffect>(material);
  mask->setArgument(1, Variant(Vec4{0, 1, 0, 1}));
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addMask(std::move(mask));
  l.addMask(paintMask(LayerBlend::Normal, 1));
  const Paint::Layer* layer = nullptr;
  set.layers.push_back(std::move(l));
  layer = &set.layers[0];

  const auto code = build(set);
  EXPECT_EQ(listing(code), concat({
                               {"effect_texture t2 (0,0,0,0)", "constant k3 (0,1,0,1)",
                                "constant k4 (0.25,0.25,0.25,0.25)", "constant k5 (1,2,0,0)", "call t6 -0 t7 #3 @0",
                                "nop t2", "nop i1", "nop k3", "nop k4 #1", "nop k5 #2"},
                               untouchedFrom(8),
                           }));
  EXPECT_EQ(code.code[4].source, layer);
}

TEST_F(LayerStackNodeEffects, BlendModesWithoutAnOpcodeCallTheLibraryGraph) {
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addMask(paintMask(LayerBlend::Screen, 1));
  l.addMask(paintMask(LayerBlend::Normal, 1));
  set.layers.push_back(std::move(l));
  const auto code = build(set);
  ASSERT_EQ(code.items.size(), 1u);
  EXPECT_TRUE(code.items[0] == project.item("nodes/blend.nmat"));
  EXPECT_EQ(code.code[4].op, Designer::Opcode::Call);
  EXPECT_EQ(code.code[4].source, &set.layers[0]);
}

TEST_F(LayerStackNodeEffects, GraphsNotReadyOrFailedStopTheBuild) {
  const ProjectItem failed = project.item("images/a.png");
  failed.storageRef().setStatus(-1);
  const struct {
      const char* name;
      ProjectItem item;
      int32_t     status;
  } cases[] = {
      {"null item", ProjectItem(), 1},
      {"failed item", failed, 1},
      {"not compiled yet", project.item("nodes/late.nmat"), 2},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for(bool asMask : {false, true}) {
      Paint::TextureSet set;
      Paint::Layer      l = LayerFixture::fillLayer({0}, {1, 1, 1, 1});
      if(asMask)
        l.addMask(std::make_unique<Paint::NodeMaskEffect>(c.item));
      else
        l.addEffect(std::make_unique<Paint::NodeMaterialEffect>(c.item));
      set.layers.push_back(std::move(l));
      const auto code = build(set, c.status);
      for(const auto& ins : code.code)
        EXPECT_NE(ins.op, Designer::Opcode::StoreOutput) << "a program cut short stores nothing";
    }
  }
}

TEST(LayerStackProgram, PaintedEffectsAreNamedByTheirObject) {
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
  l.addMask(paintMask(LayerBlend::Normal, 1));
  const Paint::Effect* material = l.effects[0].get();
  const Paint::Effect* mask     = l.masks[0].get();
  set.layers.push_back(std::move(l));
  const auto code = build(set);
  ASSERT_GE(code.code.size(), 5u);
  EXPECT_EQ(code.code[0].imm, reinterpret_cast<uintptr_t>(mask));
  for(size_t i = 1; i < 5; ++i)
    EXPECT_EQ(code.code[i].imm, reinterpret_cast<uintptr_t>(material)) << i;
  EXPECT_EQ(code.resultKind, int16_t(Designer::NodeKind::PbrOut));
  EXPECT_EQ(code.targetFormat, uint8_t(Tempest::TextureFormat::RGBA16));
  EXPECT_EQ(code.channelsWritten, (std::array<uint8_t, 7>{1, 1, 1, 1, 1, 1, 1}));
}

}
