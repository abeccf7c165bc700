// The composition program of a layer stack, checked instruction by instruction. Registers
// print with their value class: i implicit, k vector constant, t texture, c constant colour.

#include "app/itemcontent.h"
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
  return cls[v.valueClass < 5 ? v.valueClass : 0] + std::to_string(v.reg);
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
    std::string s = std::to_string(ins.op);
    int         last = -1;
    for(int i = 0; i < 8; ++i)
      if(!ins.operands[i].isNone())
        last = i;
    for(int i = 0; i <= last; ++i)
      s += ' ' + reg(ins.operands[i]);
    if(ins.imm != 0 && ins.op != 71)
      s += " #" + std::to_string(ins.imm);
    if(ins.op == 3 || ins.op == 31)
      s += " @" + std::to_string(ins.item);
    if(ins.op == 2 || ins.op == 3 || ins.op == 71)
      s += ' ' + vec(ins.imm4);
    out.push_back(s);
  }
  return out;
}

// The stores of a stack that wrote nothing: each channel's default made just before it is
// stored, the first in register `first`.
std::vector<std::string> untouchedFrom(int first, size_t fromChannel = 0) {
  static const char* values[] = {"(0.65098,0.65098,0.65098,1)", "(0.5,0.5,1,1)", "(0,0,0,1)", "(1,1,1,1)",
                                 "(1,1,1,1)", "(0.501961,0.501961,0.501961,0.501961)", "(0,0,0,1)"};
  std::vector<std::string> out;
  for(size_t c = fromChannel; c < 7; ++c) {
    const std::string r = "c" + std::to_string(first++);
    out.push_back("2 " + r + " " + values[c]);
    out.push_back("1 " + r + (c == 0 ? "" : " #" + std::to_string(c)));
  }
  return out;
}

const std::vector<std::string> untouched = untouchedFrom(2);

std::unique_ptr<Paint::PaintMaskEffect> paintMask(uint8_t blend, float opacity) {
  auto m     = std::make_unique<Paint::PaintMaskEffect>(1, 1);
  m->blend   = blend;
  m->opacity = opacity;
  return m;
}

std::vector<std::string> storesOf(const std::vector<std::string>& regs) {
  std::vector<std::string> out;
  for(size_t c = 0; c < regs.size(); ++c)
    out.push_back("1 " + regs[c] + (c == 0 ? "" : " #" + std::to_string(c)));
  return out;
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for(const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A fill layer writing only the channels listed, in colour `color`.
Paint::Layer fillLayer(std::initializer_list<size_t> channels, const Vec4& color) {
  auto fill = std::make_unique<Paint::FillEffect>();
  fill->hide.fill(1);
  for(size_t c : channels) {
    fill->hide[c]  = 0;
    fill->color[c] = color;
  }
  Paint::Layer l;
  l.addEffect(std::move(fill));
  return l;
}

MaterialBytecode build(const Paint::TextureSet& set, int32_t expectedStatus = 0) {
  int32_t status = -1;
  auto    code   = Paint::LayerStackBuilder::forLayerStack(set, status);
  EXPECT_EQ(status, expectedStatus);
  return code;
}

struct Case {
  const char*                              name;
  std::function<void(Paint::TextureSet&)>  setUp;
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
         {"2 t2 (0.75,0.75,0.75,1)", "2 t3 (0.5,0.5,1,1)", "2 t4 (1,1,1,1)", "2 t5 (0,0,0,1)",
          "2 t6 (1,1,1,1)", "2 t7 (0.5,0.5,0.5,1)", "2 t8 (0,0,0,1)"},
         {"2 c9 (0.65098,0.65098,0.65098,1)", "2 k10 (0,1,0,0)", "2 c12 (0.5,0.5,1,1)", "2 c14 (0,0,0,1)",
          "2 c16 (1,1,1,1)", "2 c18 (1,1,1,1)", "2 c20 (0.501961,0.501961,0.501961,0.501961)",
          "2 c22 (0,0,0,1)"},
         {"2 c24 (1,1,1,1)", "2 k25 (0,0,0,0)", "2 k26 (1,1,0,0)"},
         {"72 c24 k25 k26 k25 k25 k25 k25 #7", "0 t11 c9 t2 k10", "0 t13 c12 t3 k10 #1",
          "0 t15 c14 t4 k10 #2", "0 t17 c16 t5 k10 #3", "0 t19 c18 t6 k10 #4", "0 t21 c20 t7 k10 #5",
          "0 t23 c22 t8 k10 #6"},
         storesOf({"t11", "t13", "t15", "t17", "t19", "t21", "t23"}),
       });
     }},
    {"hidden layers emit nothing; per-channel mode and opacity",
     [red](Paint::TextureSet& s) {
       Paint::Layer hidden = fillLayer({0, 1, 2}, red);
       hidden.hidden       = 1;
       Paint::Layer shown  = fillLayer({0}, red);
       shown.channels[0]   = {3, 0.25f};
       s.layers.push_back(std::move(hidden));
       s.layers.push_back(std::move(shown));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"2 t2 (1,0,0,1)", "2 c3 (0.65098,0.65098,0.65098,1)", "2 k4 (3,0.25,0,0)", "2 c6 (1,1,1,1)",
          "2 k7 (0,0,0,0)", "2 k8 (1,1,0,0)", "72 c6 k7 k8 k7 k7 k7 k7 #1", "0 t5 c3 t2 k4"},
         {"1 t5", "2 c9 (0.5,0.5,1,1)", "1 c9 #1", "2 c10 (0,0,0,1)", "1 c10 #2", "2 c11 (1,1,1,1)", "1 c11 #3",
          "2 c12 (1,1,1,1)", "1 c12 #4", "2 c13 (0.501961,0.501961,0.501961,0.501961)", "1 c13 #5",
          "2 c14 (0,0,0,1)", "1 c14 #6"},
       });
     }},
    {"folder with a mask and its own opacity",
     [red](Paint::TextureSet& s) {
       Paint::Layer f = LayerFixture::folder("F", {});
       f.folder()->children.push_back(fillLayer({0}, red));
       f.channels[0].opacity = 0.5f;
       f.addMask(paintMask(0, 1));
       s.layers.push_back(std::move(f));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"71 t2 (0,0,0,0)", "2 t3 (1,0,0,1)", "2 c4 (0.65098,0.65098,0.65098,1)", "2 k5 (0,0.5,0,0)",
          "73 t2 #1", "0 t6 c4 t3 k5", "1 t6"},
         untouchedFrom(7, 1),
       });
     }},
    {"pass-through folder: children blend into the enclosing stack",
     [red](Paint::TextureSet& s) {
       Paint::Layer f     = LayerFixture::folder("F", {});
       Paint::Layer child = fillLayer({0}, red);
       child.channels[0].opacity = 0.5f;
       f.folder()->children.push_back(std::move(child));
       s.layers.push_back(std::move(f));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"2 t2 (1,0,0,1)", "2 c3 (0.65098,0.65098,0.65098,1)", "2 k4 (0,0.5,0,0)", "2 c6 (1,1,1,1)",
          "2 k7 (0,0,0,0)", "2 k8 (1,1,0,0)", "72 c6 k7 k8 k7 k7 k7 k7 #1", "0 t5 c3 t2 k4", "1 t5"},
         untouchedFrom(9, 1),
       });
     }},
    {"child masks combine with the folder mask",
     [red](Paint::TextureSet& s) {
       Paint::Layer child = fillLayer({0}, red);
       child.addMask(paintMask(0, 1));
       Paint::Layer f = LayerFixture::folder("F", {});
       f.folder()->children.push_back(std::move(child));
       f.addMask(paintMask(0, 1));
       s.layers.push_back(std::move(f));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"71 t2 (0,0,0,0)", "71 t3 (0,0,0,0)", "6 t4 t2 t3", "2 t5 (1,0,0,1)",
          "2 c6 (0.65098,0.65098,0.65098,1)", "2 k7 (0,1,0,0)", "2 k9 (0,0,0,0)", "2 k10 (1,1,0,0)",
          "72 t4 k9 k10 k9 k9 k9 k9 #1", "0 t8 c6 t5 k7", "1 t8"},
         untouchedFrom(11, 1),
       });
     }},
    {"add mask at half opacity over a mask below",
     [red](Paint::TextureSet& s) {
       Paint::Layer l = fillLayer({0}, red);
       l.addMask(paintMask(1, 0.5f));
       l.addMask(paintMask(0, 1));
       s.layers.push_back(std::move(l));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"71 t2 (0,0,0,0)", "71 t3 (0,0,0,0)", "4 t4 t3 t2 #1", "2 k5 (0.5,0.5,0.5,0.5)", "75 t6 t4 t2 k5 #1",
          "2 t7 (1,0,0,1)", "2 c8 (0.65098,0.65098,0.65098,1)", "2 k9 (0,1,0,0)", "2 k11 (0,0,0,0)",
          "2 k12 (1,1,0,0)", "72 t6 k11 k12 k11 k11 k11 k11 #1", "0 t10 c8 t7 k9", "1 t10"},
         untouchedFrom(13, 1),
       });
     }},
    {"masks without effects; a zero-opacity mask counts only while no mask is set",
     [](Paint::TextureSet& s) {
       Paint::Layer l;
       l.addMask(paintMask(1, 0));
       l.addMask(paintMask(0, 0));
       s.layers.push_back(std::move(l));
     },
     [](const Paint::TextureSet&) { return concat({{"71 t2 (0,0,0,0)"}, untouchedFrom(3)}); }},
    {"max mask calls the blend graph",
     [](Paint::TextureSet& s) {
       Paint::Layer l;
       l.addMask(paintMask(5, 0.5f));
       l.addMask(paintMask(0, 1));
       s.layers.push_back(std::move(l));
     },
     [](const Paint::TextureSet&) {
       return concat({
         {"71 t2 (0,0,0,0)", "71 t3 (0,0,0,0)", "2 k4 (5,5,5,5)", "2 k5 (0.5,0.5,0.5,0.5)", "31 t6 #4 @0",
          "0 t2", "0 i1", "0 k4", "0 t3 #1", "0 t2 #2", "0 k5 #3"},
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
       return std::vector<std::string>{
         "71 t2 (0,0,0,0)", "71 t3 (0,0,0,2)", "71 t4 (0,0,0,3)", "71 t5 (0,0,0,5)", "74 t6 t5",
         "2 c7 (0.65098,0.65098,0.65098,1)", "2 k8 (0,1,0,0)", "2 c10 (0.5,0.5,1,1)", "2 c12 (0,0,0,1)",
         "2 c14 (1,1,1,1)", "2 c16 (0.501961,0.501961,0.501961,0.501961)", "2 c18 (1,1,1,1)", "73 c18 #5",
         "0 t9 c7 t2 k8", "0 t11 c10 t6 k8 #1", "0 t13 c12 t3 k8 #2", "0 t15 c14 t4 k8 #3", "0 t17 c16 t5 k8 #5",
         "1 t9", "1 t11 #1", "1 t13 #2", "1 t15 #3", "2 c19 (1,1,1,1)", "1 c19 #4", "1 t17 #5",
         "2 c20 (0,0,0,1)", "1 c20 #6"};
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
         {"3 t2 @0 (0.5,0.5,1,1)", "60 t3 t2", "2 c4 (0.5,0.5,1,1)", "2 k5 (0,1,0,0)", "2 c7 (1,1,1,1)",
          "2 k8 (0,0,0,0)", "2 k9 (1,1,0,0)", "72 c7 k8 k9 k8 k8 k8 k8 #1", "0 t6 c4 t3 k5 #1",
          "2 t10 (0.5,0.75,1,1)", "72 c7 k8 k9 k8 k8 k8 k8 #1", "0 t11 t6 t10 k5 #1"},
         {"2 c12 (0.65098,0.65098,0.65098,1)", "1 c12", "1 t11 #1"},
         untouchedFrom(13, 2),
       });
     }},
    {"a fill hiding every channel leaves the stack alone",
     [](Paint::TextureSet& s) { s.layers.push_back(fillLayer({}, {})); },
     [](const Paint::TextureSet&) {
       return untouched;
     }},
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
  EXPECT_EQ(listing(code), concat({
    {"3 t2 @0 (0,0,0,0)", "2 k3 (0.25,0.25,0.25,0.25)", "2 k4 (0,0,0,0)", "31 t5 -0 t6 #3 @1", "0 i0", "0 i1",
     "0 t2", "0 k3 #1", "0 k4 #2"},
    {"2 c7 (0.65098,0.65098,0.65098,1)", "2 k8 (0,1,0,0)", "2 c10 (0,0,0,1)", "2 c12 (1,1,1,1)", "2 k13 (0,0,0,0)",
     "2 k14 (1,1,0,0)", "72 c12 k13 k14 k13 k13 k13 k13 #2", "0 t9 c7 t5 k8", "0 t11 c10 t6 k8 #2"},
    {"1 t9", "2 c15 (0.5,0.5,1,1)", "1 c15 #1", "1 t11 #2"},
    untouchedFrom(16, 3),
  }));
  ASSERT_EQ(code.items.size(), 2u);
  EXPECT_TRUE(code.items[0] == project.item("images/a.png"));
  EXPECT_TRUE(code.items[1] == material);
  EXPECT_EQ(code.code[3].source, e);
}

TEST_F(LayerStackNodeEffects, MaskCallTakesTheMaskBelowAndOwnsTheLayerPreview) {
  auto mask     = std::make_unique<Paint::NodeMaskEffect>(material);
  mask->setArgument(1, Variant(Vec4{0, 1, 0, 1}));
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addMask(std::move(mask));
  l.addMask(paintMask(0, 1));
  const Paint::Layer* layer = nullptr;
  set.layers.push_back(std::move(l));
  layer = &set.layers[0];

  const auto code = build(set);
  EXPECT_EQ(listing(code), concat({
    {"71 t2 (0,0,0,0)", "2 k3 (0,1,0,1)", "2 k4 (0.25,0.25,0.25,0.25)", "2 k5 (1,2,0,0)", "31 t6 -0 t7 #3 @0",
     "0 t2", "0 i1", "0 k3", "0 k4 #1", "0 k5 #2"},
    untouchedFrom(8),
  }));
  EXPECT_EQ(code.code[4].source, layer);
}

TEST_F(LayerStackNodeEffects, BlendModesWithoutAnOpcodeCallTheLibraryGraph) {
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addMask(paintMask(9, 1));
  l.addMask(paintMask(0, 1));
  set.layers.push_back(std::move(l));
  const auto code = build(set);
  ASSERT_EQ(code.items.size(), 1u);
  EXPECT_TRUE(code.items[0] == project.item("nodes/blend.nmat"));
  EXPECT_EQ(code.code[4].op, 31);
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
      Paint::Layer      l = fillLayer({0}, {1, 1, 1, 1});
      if(asMask)
        l.addMask(std::make_unique<Paint::NodeMaskEffect>(c.item));
      else
        l.addEffect(std::make_unique<Paint::NodeMaterialEffect>(c.item));
      set.layers.push_back(std::move(l));
      const auto code = build(set, c.status);
      for(const auto& ins : code.code)
        EXPECT_NE(ins.op, 1) << "a program cut short stores nothing";
    }
  }
}

TEST(LayerStackProgram, PaintedEffectsAreNamedByTheirObject) {
  Paint::TextureSet set;
  Paint::Layer      l;
  l.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
  l.addMask(paintMask(0, 1));
  const Paint::Effect* material = l.effects[0].get();
  const Paint::Effect* mask     = l.masks[0].get();
  set.layers.push_back(std::move(l));
  const auto code = build(set);
  ASSERT_GE(code.code.size(), 5u);
  EXPECT_EQ(code.code[0].imm, reinterpret_cast<uintptr_t>(mask));
  for(size_t i = 1; i < 5; ++i)
    EXPECT_EQ(code.code[i].imm, reinterpret_cast<uintptr_t>(material)) << i;
  EXPECT_EQ(code.resultKind, 1);
  EXPECT_EQ(code.targetFormat, 8);
  EXPECT_EQ(code.channelsWritten, (std::array<uint8_t, 7>{1, 1, 1, 1, 1, 1, 1}));
}

}
