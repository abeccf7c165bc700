// The composition program of a layer stack, checked instruction by instruction. Registers
// print with their value class: i implicit, k vector constant, t texture, c constant colour.

#include "app/itemcontent.h"
#include "designer/type.h"
#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/layerstackbuilder.h"
#include "paint/nodeeffect.h"
#include "paint/painteffect.h"
#include "paint/textureset.h"
#include "tests/app/itemfixture.h"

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

// A channel left empty gets its default just before it is stored.
const std::vector<std::string> untouched = {
  "2 c2 (0.65098,0.65098,0.65098,1)", "1 c2", "2 c3 (0.5,0.5,1,1)", "1 c3 #1", "2 c4 (0,0,0,1)", "1 c4 #2",
  "2 c5 (1,1,1,1)", "1 c5 #3", "2 c6 (1,1,1,1)", "1 c6 #4", "2 c7 (0.501961,0.501961,0.501961,0.501961)",
  "1 c7 #5", "2 c8 (0,0,0,1)", "1 c8 #6",
};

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
