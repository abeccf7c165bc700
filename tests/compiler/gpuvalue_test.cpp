// Executor values and the register file: value tags and their sizes, the release schedule,
// textures made from constants, constants read from textures, result targets and mip slots.

#include "compiler/gpuvalue.h"
#include "compiler/materialexec.h"
#include "tests/gpu/execfixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>

namespace {

using Designer::MaterialBytecode;
using Designer::ValueId;
using Vec4 = GpuValue::Vec4;

// Ids made here differ in the register number alone; the class and the middle field are the same
// for every operand in these tests.
ValueId reg(uint16_t r) { return ValueId{Designer::ValueClass::Vector, 0, r}; }

TEST(GpuValueTags, ConstantsAndEmptyValues) {
  // NaN is neither below nor above any number, so a check built from < and > alone would take it
  // for a match. The two NaN rows demand false from both queries.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
      const char* name;
      bool        set;
      Vec4        c;
      bool        zero;
      bool        one;
  };
  // Minus zero compares equal to zero and so counts as zero. A mix of zeros and ones is neither,
  // because all four components must agree.
  const Case cases[] = {
      {"empty", false, {}, false, false},
      {"zero", true, {0, 0, 0, 0}, true, false},
      {"negative zero", true, {0, 0, 0, -0.0f}, true, false},
      {"ones", true, {1, 1, 1, 1}, false, true},
      {"mixed", true, {0, 1, 0, 1}, false, false},
      {"NaN among zeros", true, {0, nan, 0, 0}, false, false},
      {"NaN among ones", true, {1, 1, nan, 1}, false, false},
  };
  for(const auto& c : cases) {
    GpuValue v;
    // The empty row skips the setter, which is what tells a value without contents from one that
    // holds four zeros: the first must not report zero.
    if(c.set)
      v.setConstant(c.c);
    EXPECT_EQ(v.isZero(), c.zero) << c.name;
    EXPECT_EQ(v.isOne(), c.one) << c.name;
    EXPECT_EQ(v.width(), 1u) << c.name;
    EXPECT_EQ(v.height(), 1u) << c.name;
    EXPECT_EQ(v.tag(), c.set ? GpuValue::Constant : GpuValue::Empty) << c.name;
  }
}

// A bytecode of instructions with the given operand registers (result first).
MaterialBytecode program(std::initializer_list<std::initializer_list<uint16_t>> code) {
  // An instruction's index is its position in the outer list, and last uses are counted in these
  // indices. Each inner list fills the operand slots from 0, so {3, 2} writes register 3 and reads
  // register 2.
  MaterialBytecode bc;
  for(const auto& regs : code) {
    auto& ins   = bc.code.emplace_back();
    ins.op      = Designer::Opcode::Constant;
    size_t slot = 0;
    for(uint16_t r : regs)
      ins.operands[slot++] = reg(r);
  }
  return bc;
}

// The lookup is a free function with no access to the fixture, so it finds the target through this
// pointer. It is set between SetUp and TearDown and does not own what it points to.
const RenderTarget* sharedColor = nullptr;

// The comparison is exact, and any other colour gives null, which leaves the executor to make a
// texture of its own.
const RenderTarget* lookupTransparent(const std::array<float, 4>& c) {
  return c == std::array<float, 4>{0, 0, 0, 0} ? sharedColor : nullptr;
}

class Registers : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      ZorvaTest::GpuExecTest::SetUp();
      // A skip inside the base SetUp returns from that function alone; without this check the
      // lines below would still run on a fixture that was not set up.
      if(IsSkipped())
        return;
      transparent = RenderTarget(dev(), Tempest::TextureFormat::RGBA8, 1, 1);
      exec->clear(transparent, {0, 0, 0, 0});
      sharedColor = &transparent;
      mexec       = std::make_unique<MaterialExec>(*ctx, lookupTransparent);
    }
    void TearDown() override {
      // The executor goes first because its lookup hands out a pointer to the transparent target.
      // The target follows, and the base class is torn down last.
      mexec.reset();
      sharedColor = nullptr;
      transparent = RenderTarget();
      ZorvaTest::GpuExecTest::TearDown();
    }

    void expectColor(const Tempest::Texture2d& t, const Vec4& want, float tol, const char* what) {
      // One pixel is enough, since each texture passed in is either a single texel or cleared to
      // one colour.
      const Vec4 got = exec->readPixel(t);
      for(int i = 0; i < 4; ++i)
        EXPECT_NEAR(got[i], want[i], tol) << what << " component " << i;
    }

    RenderTarget                  transparent;
    std::unique_ptr<MaterialExec> mexec;
};

TEST_F(Registers, ScheduleOrdersLastUsesAndSkipsUnnamedRegisters) {
  // Registers 0 and 1 are never named; 2 and 3 are last named by instruction 2, 4 and 5 by 3.
  const auto bc   = program({{2}, {3, 2}, {4, 2, 3}, {5, 4}});
  auto&      file = mexec->startRegisters(bc);
  // The file is sized by the highest register named, 5, plus one. The unnamed registers 0 and 1
  // take up room in it but get no entry in the schedule.
  ASSERT_EQ(file.registers.size(), 6u);
  ASSERT_EQ(file.releaseSchedule.size(), 4u);
  const uint64_t lastUse[6] = {0, 0, 2, 2, 3, 3};
  for(size_t i = 0; i < file.releaseSchedule.size(); ++i) {
    const auto& e = file.releaseSchedule[i];
    // The bounds are asserted, not just expected, because the register number indexes lastUse
    // below. The first two elements of that array are fillers that this check keeps from being
    // read.
    ASSERT_GE(e.reg, 2u) << i;
    ASSERT_LT(e.reg, 6u) << i;
    EXPECT_EQ(e.lastUse, lastUse[e.reg]) << "register " << e.reg;
    // Entries must not go down in last use. Registers that share one, such as 2 and 3, may come in
    // either order.
    if(i > 0) {
      EXPECT_LE(file.releaseSchedule[i - 1].lastUse, e.lastUse) << i;
    }
  }
  for(const auto& v : file.registers)
    EXPECT_EQ(v.tag(), GpuValue::Empty);

  const auto empty = program({{}, {}});
  EXPECT_TRUE(mexec->startRegisters(empty).releaseSchedule.empty());
  EXPECT_TRUE(mexec->registerFile()->registers.empty());
}

TEST_F(Registers, ReleaseAfterAJumpEmptiesRegistersOfTheSkippedStretch) {
  // Instruction 0 jumps to 3; registers 3 and 4 live only in the skipped instructions 1 and 2.
  const auto bc   = program({{2}, {3, 2}, {4, 3}, {5, 2}});
  auto&      file = mexec->startRegisters(bc);
  for(uint16_t r = 2; r <= 5; ++r)
    *mexec->constantResult(reg(r)) = float(r);
  // A jump leaves pc one before its target, so this release stands at instruction 2. Registers 3
  // and 4 are last named there and go, while 2 and 5 are still named by instruction 3 and stay.
  file.pc = 3 - 1;
  file.release();
  EXPECT_EQ(file.registers[2].tag(), GpuValue::Constant);
  EXPECT_EQ(file.registers[3].tag(), GpuValue::Empty);
  EXPECT_EQ(file.registers[4].tag(), GpuValue::Empty);
  EXPECT_EQ(file.registers[5].tag(), GpuValue::Constant);
  file.pc = 3;
  file.release();
  EXPECT_EQ(file.registers[2].tag(), GpuValue::Empty);
  EXPECT_EQ(file.registers[5].tag(), GpuValue::Empty);
}

TEST_F(Registers, ConstantsBecomeSharedOrCachedTextures) {
  GpuValue empty;
  EXPECT_EQ(empty.toTexture(*mexec), transparent.texture());
  EXPECT_EQ(empty.tag(), GpuValue::Empty);

  // The second colour has components outside 0 to 1, so the cached texture needs a format that
  // does not clamp; in a plain 8-bit one, -2 would come back as 0 and 3.5 as 1.
  const Vec4 colors[] = {{0.25f, 0.5f, 0.75f, 1.0f}, {-2.0f, 3.5f, 0.0f, 1.0f}, {1, 1, 1, 1}};
  for(const auto& c : colors) {
    GpuValue v;
    v.setConstant(c);
    const Tempest::Texture2d& t = v.toTexture(*mexec);
    EXPECT_NE(t, transparent.texture());
    EXPECT_EQ(v.tag(), GpuValue::Constant);
    expectColor(t, c, 1.0f / 255.0f, "cached colour");
    EXPECT_EQ(v.toTexture(*mexec), t) << "the cached texture is built once";
    EXPECT_EQ(v.width(), 1u);
  }

  // Without a table every constant gets its own texture, even a transparent one.
  MaterialExec plain(*ctx);
  GpuValue     zero;
  zero.setConstant({0, 0, 0, 0});
  EXPECT_NE(zero.toTexture(plain), transparent.texture());
  expectColor(zero.toTexture(plain), {0, 0, 0, 0}, 0, "transparent without a table");
}

TEST_F(Registers, AChangedValueNeverHandsBackItsOldTexture) {
  const auto bc = program({{2}, {3, 2}});
  mexec->startRegisters(bc);
  const Vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1}, green{0, 1, 0, 1};

  // A register that held a texture becomes a constant.
  RenderTarget& t = mexec->targetFor(reg(2), Tempest::TextureFormat::RGBA8, 2, 2);
  // Red differs from every colour set later until the last step, so a stale texture shows up as a
  // wrong pixel.
  mexec->clear(t, red);
  GpuValue& v = mexec->value(reg(2));
  v.setConstant(blue);
  expectColor(v.toTexture(*mexec), blue, 1.0f / 255.0f, "texture, then a constant");
  EXPECT_EQ(v.width(), 1u);

  // The constant is rewritten in place after its 1x1 was made.
  float* c = mexec->constantResult(reg(2));
  // This write goes past the setter, so the value gets no call at the moment it changes. The next
  // toTexture must still not return the blue texel made above.
  std::copy(green.begin(), green.end(), c);
  expectColor(v.toTexture(*mexec), green, 1.0f / 255.0f, "constant written through the result pointer");

  // A new constant through the setter.
  v.setConstant(red);
  expectColor(v.toTexture(*mexec), red, 1.0f / 255.0f, "constant set again");
}

TEST_F(Registers, TextureRegistersReadAsConstantsKeepTheirTag) {
  const auto bc = program({{2}, {3, 2}});
  mexec->startRegisters(bc);
  // A float format holds -1 and 2 unclamped, which lets the read-back be compared for equality.
  RenderTarget& t = mexec->targetFor(reg(2), Tempest::TextureFormat::RGBA32F, 4, 2);
  mexec->clear(t, {0.5f, -1.0f, 2.0f, 0.25f});
  GpuValue& v = mexec->value(reg(2));
  EXPECT_EQ(v.width(), 4u);
  EXPECT_EQ(v.height(), 2u);
  EXPECT_FALSE(v.isZero());
  // Reading gives a copy of the colour and leaves the register as it was: it still owns its
  // texture and hands out the same one.
  const Vec4 c = v.toConstant(*mexec);
  EXPECT_EQ(c, (Vec4{0.5f, -1.0f, 2.0f, 0.25f}));
  EXPECT_EQ(v.tag(), GpuValue::Owned);
  EXPECT_EQ(v.toTexture(*mexec), t.texture());

  // A later call reads again.
  mexec->clear(t, {0, 0, 0, 0});
  // Had the first read been remembered, this would still give the old colour.
  EXPECT_EQ(v.toConstant(*mexec), (Vec4{0, 0, 0, 0}));
  EXPECT_FALSE(v.isZero()) << "a texture of zeros is not the constant zero";

  GpuValue borrowed;
  borrowed.setTexture(&mexec->whiteTexture());
  EXPECT_EQ(borrowed.toConstant(*mexec)[0], 1.0f);
  EXPECT_EQ(borrowed.tag(), GpuValue::Borrowed);
  GpuValue black;
  black.setTexture(&mexec->blackTexture());
  EXPECT_EQ(black.toConstant(*mexec)[0], 0.0f);
}

TEST_F(Registers, TargetsAreReusedOnlyWhenFormatAndSizeMatch) {
  const auto bc = program({{2}, {3}});
  mexec->startRegisters(bc);
  const auto    fmt = Tempest::TextureFormat::RGBA8;
  RenderTarget& a   = mexec->targetFor(reg(2), fmt, 8, 8);
  // The handle is copied because later calls may replace the target that the reference stands for.
  const auto    t   = a.texture();
  struct Case {
      const char*            name;
      Tempest::TextureFormat format;
      uint32_t               w, h;
      bool                   reused;
  };
  // Each row is compared with the target left by the row before, so the sizes run 8x8, 4x8, 4x2
  // and each later row changes just one property.
  const Case cases[] = {
      {"same", fmt, 8, 8, true},
      {"other width", fmt, 4, 8, false},
      {"other height", fmt, 4, 2, false},
      {"other format", Tempest::TextureFormat::RGBA32F, 4, 2, false},
  };
  Tempest::Texture2d previous = t;
  for(const auto& c : cases) {
    RenderTarget& r = mexec->targetFor(reg(2), c.format, c.w, c.h);
    EXPECT_EQ(r.texture() == previous, c.reused) << c.name;
    EXPECT_EQ(r.w(), c.w) << c.name;
    EXPECT_EQ(r.format(), c.format) << c.name;
    previous = r.texture();
  }

  // A constant's cached 1x1 texture is never taken as a result target.
  GpuValue& k = mexec->value(reg(3));
  k.setConstant({0.3f, 0.6f, 0.1f, 1});
  const auto    cached = k.toTexture(*mexec);
  // The requested format is derived from the same constant, so even a request that suits the
  // cached texel must get a different texture.
  PixelFormat   pf     = PixelFormat::fromColor(k.constantValue());
  RenderTarget& r      = mexec->targetForFormat(reg(3), pf);
  EXPECT_NE(r.texture(), cached);
  EXPECT_EQ(k.tag(), GpuValue::Owned);

  // A constant result keeps an existing constant and zeroes anything else.
  float* p = mexec->constantResult(reg(3));
  // The register owned a texture until this call, so its new constant starts from zeros. The 7
  // written next must survive the following call, which finds a constant already there.
  EXPECT_EQ(mexec->value(reg(3)).constantValue(), (Vec4{0, 0, 0, 0}));
  p[0] = 7;
  EXPECT_EQ(mexec->constantResult(reg(3))[0], 7.0f);
}

TEST_F(Registers, DyingTexturesMoveToTheirDestination) {
  // Register 2 is last used by instruction 1, register 3 by instruction 2.
  const auto    bc   = program({{2}, {3, 2}, {4, 3}});
  auto&         file = mexec->startRegisters(bc);
  RenderTarget& t    = mexec->targetFor(reg(2), Tempest::TextureFormat::RGBA8, 2, 2);
  const auto    tex  = t.texture();
  file.pc            = 0;
  // A register dies where pc equals its last use, and register 2 is still read by instruction 1.
  EXPECT_FALSE(file.diesHere(reg(2)));
  file.pc = 1;
  EXPECT_TRUE(file.diesHere(reg(2)));
  EXPECT_FALSE(file.diesHere(reg(3))) << "not a texture";
  mexec->moveRegister(reg(3), reg(2));
  EXPECT_EQ(file.registers[3].tag(), GpuValue::Owned);
  EXPECT_EQ(file.registers[3].texture(), tex);
  EXPECT_FALSE(file.diesHere(reg(2))) << "a moved-from register owns nothing";
  // With pc at 1 this releases register 2. Its texture has already moved to register 3 and must
  // not go with it.
  file.release();
  EXPECT_EQ(file.registers[3].texture(), tex) << "the destination outlives the source";

  // A borrowed texture never dies here: it is not the register's to hand on.
  file.registers[4].setTexture(&mexec->whiteTexture());
  file.pc = 2;
  // Instruction 2 is the last to name register 4, so the timing fits and the borrowed tag alone
  // makes the answer false.
  EXPECT_FALSE(file.diesHere(reg(4)));
}

TEST_F(Registers, MipSlotsAreKeptForTexturesOfTheSameShape) {
  RenderTarget src(dev(), Tempest::TextureFormat::RGBA8, 16, 16);
  exec->clear(src, {0.25f, 0.5f, 1.0f, 1.0f});
  RenderTarget& a     = mexec->mipCopy(1, src.texture());
  const auto    first = a.texture();
  EXPECT_GT(a.texture().mipCount(), 1u);
  expectColor(a.texture(), {0.25f, 0.5f, 1.0f, 1.0f}, 1.5f / 255.0f, "slot contents");
  // Same slot and same shape: the second call must fill the texture it already has.
  EXPECT_EQ(mexec->mipCopy(1, src.texture()).texture(), first);

  // Only the width differs from the first source, which is enough for slot 1 to be made anew.
  RenderTarget other(dev(), Tempest::TextureFormat::RGBA8, 8, 16);
  exec->clear(other, {1, 0, 0, 1});
  RenderTarget& b = mexec->mipCopy(1, other.texture());
  EXPECT_NE(b.texture(), first);
  EXPECT_EQ(b.w(), 8u);
  expectColor(b.texture(), {1, 0, 0, 1}, 1.5f / 255.0f, "replaced slot");
  // A slot number past the end throws; no slot is added for it.
  EXPECT_THROW(mexec->mipCopy(4, src.texture()), std::out_of_range);
}

}
