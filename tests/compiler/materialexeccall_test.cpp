// Calls of other graphs (op 31) and the result cache, with functions compiled from nodes and
// delivered to the items of a temporary project.

#include "designer/funcargnode.h"
#include "designer/funcnode.h"
#include "designer/funcreturn.h"
#include "designer/mathnode.h"
#include "designer/pbroutnode.h"
#include "designer/shapenode.h"
#include "designer/texturenode.h"
#include "designer/type.h"
#include "designer/umathnode.h"
#include "designer/vecnode.h"
#include "platform/gfx/faultinjection.h"
#include "tests/compiler/materialexecfixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace Designer;
using Tempest::TextureFormat;
using ZorvaTest::GraphBuilder;

Argument argument(const Type* type, const char* name, uint32_t id) {
  Argument a;
  a.type   = type;
  a.name   = name;
  a.uniqId = id;
  return a;
}

class ExecCall : public ZorvaTest::ProjectGraphExecTest {
  protected:
    // A function of `count` texture arguments returning their sum, doubled and made absolute.
    void sumFunction(GraphBuilder& f, size_t count) {
      for(size_t i = 0; i < count; ++i)
        f.g.arguments.push_back(argument(&Types::texture, i == 0 ? "a" : "b", uint32_t(i + 1)));
      auto& ret       = f.add<FuncReturn>();
      auto& abs       = f.add<AbsNode>();
      auto& mul       = f.add<MulNode>();
      auto& two       = f.add<Vec1Node>();
      two.value       = {2, 2, 2, 2};
      const Node* sum = &f.add<FuncArgNode>(uint64_t(0));
      for(size_t i = 1; i < count; ++i) {
        auto& add = f.add<AddNode>();
        f.connect(*sum, 0, add, 0);
        f.connect(f.add<FuncArgNode>(uint64_t(i)), 0, add, 1);
        sum = &add;
      }
      f.connect(*sum, 0, mul, 0);
      f.connect(two, 0, mul, 1);
      f.connect(mul, 0, abs, 0);
      f.connect(abs, 0, ret, 0);
    }
};

TEST_F(ExecCall, AFunctionCallingItselfFailsAtTheDepthLimit) {
  const ProjectItem f = item("nodes/f.nfn");
  GraphBuilder      fn;
  auto&             ret  = fn.add<FuncReturn>();
  auto&             self = fn.add<FuncNode>(f);
  fn.connect(self, 0, ret, 0);
  deliver(f, fn, 8);

  GraphBuilder m;
  auto&        o    = m.add<PbrOutNode>();
  auto&        call = m.add<FuncNode>(f);
  m.connect(call, 0, o, 0);
  EXPECT_EQ(run(m.compile(8, 8), 8, 8), MaterialExec::Failed);
  // The executor is usable afterwards: nothing of the nested calls is left behind.
  GraphBuilder plain;
  plain.add<PbrOutNode>();
  EXPECT_EQ(run(plain.compile(8, 8), 8, 8), MaterialExec::Done);
  // The function's program names its own item; drop it so that the item can go.
  deliverBytecode(f, MaterialBytecode{});
}

TEST_F(ExecCall, AnArgumentCountThatChangedAnswersTryAgain) {
  const ProjectItem f = item("nodes/f.nfn");
  GraphBuilder      one;
  sumFunction(one, 1);
  deliver(f, one, 16);
  GraphBuilder m;
  auto&        o    = m.add<PbrOutNode>();
  auto&        call = m.add<FuncNode>(f);
  auto&        s    = m.add<ShapeNode>();
  s.pattern         = 1;
  call.collectArguments(one.g);
  m.connect(s, 0, call, 0);
  m.connect(call, 0, o, 0);
  const auto bc = m.compile(16, 16);
  EXPECT_EQ(run(bc, 16, 16), MaterialExec::Done);
  GraphBuilder two;
  sumFunction(two, 2);
  deliver(f, two, 16);
  EXPECT_EQ(run(bc, 16, 16), MaterialExec::TryAgain);
  EXPECT_EQ(run(bc, 16, 16), MaterialExec::TryAgain);
}

TEST_F(ExecCall, OneRegisterPassedTwiceIsBorrowedByBoth) {
  const ProjectItem f = item("nodes/f.nfn");
  GraphBuilder      two;
  sumFunction(two, 2);
  deliver(f, two, 32);
  GraphBuilder m;
  auto&        o     = m.add<PbrOutNode>();
  auto&        call  = m.add<FuncNode>(f);
  auto&        shape = m.add<ShapeNode>();
  auto&        tenth = m.add<MulNode>();
  auto&        k     = m.add<Vec1Node>();
  shape.pattern      = 1;
  k.value            = {0.1f, 0.1f, 0.1f, 0.1f};
  m.connect(shape, 0, tenth, 0);
  m.connect(k, 0, tenth, 1);
  call.collectArguments(two.g);
  m.connect(tenth, 0, call, 0);
  m.connect(tenth, 0, call, 1);
  m.connect(call, 0, o, 0);
  ASSERT_EQ(run(m.compile(32, 32), 32, 32), MaterialExec::Done);
  const auto sum = channel(0);

  GraphBuilder plain;
  auto&        po = plain.add<PbrOutNode>();
  auto&        ps = plain.add<ShapeNode>();
  ps.pattern      = 1;
  plain.connect(ps, 0, po, 0);
  ASSERT_EQ(run(plain.compile(32, 32), 32, 32), MaterialExec::Done);
  const auto shapeOnly = channel(0);
  // (s / 10 + s / 10) * 2; had one argument lost the texture, half of it.
  EXPECT_EQ(ZorvaTest::mismatches(
                sum, 32, 32,
                [&](uint32_t x, uint32_t y) {
                  const float v = 0.4f * shapeOnly[y * 32 + x][0];
                  return GpuExec::Vec4{v, v, v, 1};
                },
                1.f / 255),
            "");
}

// The one-pass shortcut needs power-of-two textures; the interpreted call runs one pass per
// instruction. Both compute the same.
TEST_F(ExecCall, PipelineShortcutTakesPowerOfTwoTexturesOnly) {
  const ProjectItem f   = item("nodes/f.nfn");
  const ProjectItem img = item("img/a.png");
  // abs(x * 2) + 0.125: three passes when interpreted.
  GraphBuilder one;
  one.g.arguments.push_back(argument(&Types::texture, "x", 1));
  {
    auto& ret = one.add<FuncReturn>();
    auto& add = one.add<AddNode>();
    auto& abs = one.add<AbsNode>();
    auto& mul = one.add<MulNode>();
    auto& two = one.add<Vec1Node>();
    auto& off = one.add<Vec1Node>();
    two.value = {2, 2, 2, 2};
    off.value = {0.125f, 0.125f, 0.125f, 0.125f};
    one.connect(one.add<FuncArgNode>(uint64_t(0)), 0, mul, 0);
    one.connect(two, 0, mul, 1);
    one.connect(mul, 0, abs, 0);
    one.connect(abs, 0, add, 0);
    one.connect(off, 0, add, 1);
    one.connect(add, 0, ret, 0);
  }
  deliver(f, one, 64, true);

  struct Case {
      uint32_t size;
      bool     onePass;
  };
  for(const Case c : {Case{256, true}, Case{300, false}}) {
    SCOPED_TRACE(c.size);
    // Ramps, which the copies on the way (anisotropic on the software device, so not always
    // texel for texel) keep away from the edges.
    ZorvaTest::Image image{c.size, c.size, {}};
    for(uint32_t y = 0; y < c.size; ++y)
      for(uint32_t x = 0; x < c.size; ++x)
        image.px.push_back({0.4f * float(x) / float(c.size), 0.4f * float(y) / float(c.size), 0.2f, 0.3f});
    deliverImage(img, image);
    GraphBuilder m;
    auto&        o    = m.add<PbrOutNode>();
    auto&        call = m.add<FuncNode>(f);
    auto&        tex  = m.add<TextureNode>(img);
    call.collectArguments(one.g);
    m.connect(tex, 0, call, 0);
    m.connect(call, 0, o, 0);
    const auto bc = m.compile(c.size, c.size);

    // The callee's passes: the run's submissions less those of the caller alone.
    GraphBuilder bare;
    auto&        bo = bare.add<PbrOutNode>();
    bare.connect(bare.add<TextureNode>(img), 0, bo, 0);
    const auto bareBc = bare.compile(c.size, c.size);
    uint64_t   before = mexec->submissions();
    ASSERT_EQ(run(bareBc, c.size, c.size), MaterialExec::Done);
    const uint64_t alone = mexec->submissions() - before;
    before               = mexec->submissions();
    ASSERT_EQ(run(bc, c.size, c.size), MaterialExec::Done);
    const uint64_t withCall = mexec->submissions() - before;
    // The fragment pass has a command buffer of its own; at most a conversion of its result
    // into the format it found goes through the exec's.
    if(c.onePass)
      EXPECT_LE(withCall, alone + 1);
    else
      EXPECT_EQ(withCall, alone + 3);

    const auto px = channel(0);
    EXPECT_EQ(ZorvaTest::mismatches(
                  px, c.size, c.size,
                  [&](uint32_t x, uint32_t y) {
                    const auto s = image.px[y * c.size + x];
                    return GpuExec::Vec4{2 * s[0] + 0.125f, 2 * s[1] + 0.125f, 2 * s[2] + 0.125f, 2 * s[3] + 0.125f};
                  },
                  2.f / 255,
                  [&](uint32_t x, uint32_t y) { return x < 3 || y < 3 || x + 3 >= c.size || y + 3 >= c.size; }),
              "");
  }
}

TEST_F(ExecCall, AOnePixelResultIsInterpretedAndComesBackAsAConstant) {
  const ProjectItem f = item("nodes/f.nfn");
  GraphBuilder      fn;
  auto&             ret = fn.add<FuncReturn>();
  auto&             mul = fn.add<MulNode>();
  auto&             a   = fn.add<Vec1Node>();
  a.value               = {0.25f, 0.25f, 0.25f, 0.25f};
  fn.connect(a, 0, mul, 0);
  fn.connect(a, 0, mul, 1);
  fn.connect(mul, 0, ret, 0);
  deliver(f, fn, 64, true);

  GraphBuilder m;
  auto&        o    = m.add<PbrOutNode>();
  auto&        call = m.add<FuncNode>(f);
  m.connect(call, 0, o, 0);
  ASSERT_EQ(run(m.compile(64, 64), 64, 64), MaterialExec::Done);
  EXPECT_EQ(out[0][0].w(), 1u);
  EXPECT_NEAR(channel(0)[0][0], 0.0625f, 1.f / 255);
}

// Top-level calls with constant arguments go through the cache; a second run finds the
// outputs and runs nothing of the callee. Calls inside the callee never use it.
TEST_F(ExecCall, EqualConstantsReuseTheCachedOutputsAndNestedCallsAreNotCached) {
  const ProjectItem f     = item("nodes/f.nfn");
  const ProjectItem g     = item("nodes/g.nfn");
  const ProjectItem paint = item("meshes/p.dmat");
  cache->setCurrentItem(paint);

  // g draws a disc; f returns g's result times its argument.
  GraphBuilder gb;
  {
    auto& ret = gb.add<FuncReturn>();
    auto& s   = gb.add<ShapeNode>();
    s.pattern = 1;
    gb.connect(s, 0, ret, 0);
  }
  deliver(g, gb, 32);
  GraphBuilder fb;
  fb.g.arguments.push_back(argument(&Types::vec1, "k", 1));
  {
    auto& ret  = fb.add<FuncReturn>();
    auto& mul  = fb.add<MulNode>();
    auto& call = fb.add<FuncNode>(g);
    fb.connect(call, 0, mul, 0);
    fb.connect(fb.add<FuncArgNode>(uint64_t(0)), 0, mul, 1);
    fb.connect(mul, 0, ret, 0);
  }
  deliver(f, fb, 32);

  GraphBuilder m;
  auto&        o    = m.add<PbrOutNode>();
  auto&        call = m.add<FuncNode>(f);
  call.collectArguments(fb.g);
  call.setProperty(0, Variant(0.5f));
  m.connect(call, 0, o, 0);
  const auto bc = m.compile(32, 32);

  ExecTarget target;
  target.paintItem = paint;
  uint64_t before  = mexec->submissions();
  ASSERT_EQ(run(bc, 32, 32, target), MaterialExec::Done);
  const uint64_t first = mexec->submissions() - before;
  const auto     px    = channel(0);
  EXPECT_EQ(cache->size(), 1u) << "only the top-level call is cached";

  before = mexec->submissions();
  ASSERT_EQ(run(bc, 32, 32, target), MaterialExec::Done);
  const uint64_t second = mexec->submissions() - before;
  // The callee drew a disc and multiplied it: two passes the second run does not make.
  EXPECT_EQ(first - second, 2u);
  EXPECT_EQ(channel(0), px);
  EXPECT_EQ(cache->size(), 1u);

  // A new revision of the callee computes again.
  deliver(f, fb, 32);
  before = mexec->submissions();
  ASSERT_EQ(run(bc, 32, 32, target), MaterialExec::Done);
  EXPECT_EQ(mexec->submissions() - before, first);
}

TEST_F(ExecCall, ACalleeThatThrowsGivesTheCallerItsRegistersBack) {
  const ProjectItem f = item("nodes/f.nfn");
  GraphBuilder      fn;
  {
    auto& ret = fn.add<FuncReturn>();
    auto& s   = fn.add<ShapeNode>();
    auto& abs = fn.add<AbsNode>();
    s.pattern = 1;
    fn.connect(s, 0, abs, 0);
    fn.connect(abs, 0, ret, 0);
  }
  deliver(f, fn, 8);
  GraphBuilder m;
  auto&        o    = m.add<PbrOutNode>();
  auto&        call = m.add<FuncNode>(f);
  m.connect(call, 0, o, 0);
  const auto bc = m.compile(88, 88);

  // The callee's first target cannot be made, not even after the pool and cache are emptied.
  Tempest::injectAllocationFailures(dev(), 8);
  EXPECT_ANY_THROW(run(bc, 88, 88));
  Tempest::injectAllocationFailures(dev(), 0);
  ASSERT_NE(mexec->registerFile(), nullptr);
  EXPECT_EQ(mexec->registerFile()->registers.size(), bc.registerCount());
  EXPECT_EQ(run(bc, 88, 88), MaterialExec::Done);
}

}

namespace {

// A run that fails after a cached call still hands its entries back to the cache.
TEST_F(ExecCall, AFailedRunCommitsItsEntries) {
  const ProjectItem f     = item("nodes/f.nfn");
  const ProjectItem g     = item("nodes/g.nfn");
  const ProjectItem paint = item("meshes/p.dmat");
  cache->setCurrentItem(paint);

  GraphBuilder fb;
  fb.g.arguments.push_back(argument(&Types::vec1, "k", 1));
  {
    auto& ret = fb.add<FuncReturn>();
    auto& s   = fb.add<ShapeNode>();
    auto& mul = fb.add<MulNode>();
    s.pattern = 1;
    fb.connect(s, 0, mul, 0);
    fb.connect(fb.add<FuncArgNode>(uint64_t(0)), 0, mul, 1);
    fb.connect(mul, 0, ret, 0);
  }
  deliver(f, fb, 16);
  GraphBuilder gb;
  {
    auto& ret = gb.add<FuncReturn>();
    gb.connect(gb.add<ShapeNode>(), 0, ret, 0);
  }
  deliver(g, gb, 16);

  GraphBuilder m;
  auto&        o     = m.add<PbrOutNode>();
  auto&        first = m.add<FuncNode>(f);
  auto&        then  = m.add<FuncNode>(g);
  first.collectArguments(fb.g);
  first.setProperty(0, Variant(0.5f));
  m.connect(first, 0, o, 0);
  m.connect(then, 0, o, 1);
  const auto bc = m.compile(16, 16);

  // The second function's item fails from now on.
  g.storageRef().setStatus(ItemContent::Failed);
  ExecTarget target;
  target.paintItem = paint;
  EXPECT_EQ(run(bc, 16, 16, target), MaterialExec::Failed);
  EXPECT_EQ(cache->size(), 1u);
}

}
