// The interface data that Resources loads: every file the program reads is built into data/
// as RGBA, at the sizes and in the shapes its users rely on, and a missing or broken file stops
// start-up with its name.

#include "gpu/resources.h"

#include "platform/image/pixmap.h"
#include "tests/app/tempdir.h"
#include "tests/gpu/hdrfile.h"
#include "tests/platform/gfx/gpufixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace Tempest;

namespace {

const std::string DataDir = std::string(ZORVA_BIN_DIR) + "/" + Resources::DefaultDataDir;

struct Texel {
    int r, g, b, a;
};

Texel at(const Pixmap& p, uint32_t x, uint32_t y) {
  const auto* d = static_cast<const uint8_t*>(p.data()) + (size_t(y) * p.w() + x) * 4;
  return Texel{d[0], d[1], d[2], d[3]};
}

Pixmap picture(const std::string& file) { return Pixmap(DataDir + "/" + file); }

// The side of an icon: the tiles of the asset browser are 64 px, the logo 256 px.
uint32_t iconSide(const std::string& file) {
  static const std::set<std::string> tiles = {"ic/file_project.png", "ic/folder_large.png", "ic/mesh.png",
                                              "ic/file_large.png", "ic/smaterial.png"};
  if(file == "ic/logo.png")
    return 256;
  return tiles.count(file) != 0 ? 64 : 32;
}

class InterfaceDataTest : public ZorvaTest::GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      smallSky = (dir / "small.hdr").string();
      ZorvaTest::writeHdr(smallSky, 8, 4, std::vector<float>(8 * 4 * 3, 0.25f));
    }

    Resources::Setup setup(const std::string& dataDir = DataDir) const {
      Resources::Setup s;
      s.dataDir         = dataDir;
      s.environmentPath = smallSky;
      return s;
    }

    // The data folder copied, without `missing` and with `broken` overwritten by junk.
    std::string copiedData(const std::string& missing, const std::string& broken = {}) {
      const auto copy = dir / "data";
      std::filesystem::copy(DataDir, copy, std::filesystem::copy_options::recursive);
      if(!missing.empty())
        std::filesystem::remove(copy / missing);
      if(!broken.empty())
        std::ofstream(copy / broken, std::ios::binary | std::ios::trunc) << "\x89PNG not really";
      return copy.string();
    }

    TempDir     dir;
    std::string smallSky;
};

}

TEST_F(InterfaceDataTest, EveryFileIsBuiltAsRgbaAndLoaded) {
  const Resources res(dev(), setup());

  auto checkFile = [&](const std::string& file) {
    SCOPED_TRACE(file);
    const Pixmap p = picture(file);
    EXPECT_EQ(p.format(), Pixmap::Format::RGBA);
    return p;
  };
  for(const auto& f : Resources::imageFiles()) {
    const Pixmap p = checkFile(f.file);
    EXPECT_EQ((res.*f.member).w(), p.w()) << f.file;
    if(f.mipmapped)
      EXPECT_GT((res.*f.member).mipCount(), p.w() > 1 ? 1u : 0u) << f.file << " is uploaded with its mipmaps";
    else
      EXPECT_EQ((res.*f.member).mipCount(), 1u) << f.file;
  }
  for(const auto& f : Resources::brushAlphaFiles())
    EXPECT_EQ((res.*f.member).w(), checkFile(f.file).w()) << f.file;
  for(const auto& f : Resources::spriteFiles())
    EXPECT_EQ((res.*f.member).w(), checkFile(f.file).w()) << f.file;

  ASSERT_EQ(Resources::iconFiles().size(), 47u);
  for(const auto& f : Resources::iconFiles()) {
    SCOPED_TRACE(f.file);
    const Pixmap   p    = checkFile(f.file);
    const uint32_t side = iconSide(f.file);
    EXPECT_EQ(p.w(), side);
    EXPECT_EQ(p.h(), side);
    const Icon& icon = res.*f.member;
    for(const uint32_t s : {side, side / 2}) {
      const Sprite& spr = icon.sprite(int(s), int(s));
      EXPECT_EQ(spr.w(), s);
      EXPECT_EQ(spr.h(), s);
      EXPECT_EQ(icon.sprite(int(s), int(s), Icon::Disabled).w(), s);
    }
  }
  EXPECT_EQ(Resources::iconFiles().front().member, &Resources::close);
  EXPECT_EQ(Resources::iconFiles().back().member, &Resources::logo);

  EXPECT_EQ(res.font.pixelSize(), 18.f);
  EXPECT_EQ(res.nodeFont.pixelSize(), 16.f);
  EXPECT_EQ(res.smallFont.pixelSize(), 16.f);
  EXPECT_GT(res.font.textSize("Zorva").w, res.smallFont.textSize("Zorva").w);
  EXPECT_EQ(dev().readTexels(res.white), (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_EQ(res.palette[Resources::Accent], Color(0.9f, 0.35f, 0.07f, 1.f));
  EXPECT_EQ(res.palette[Resources::Panel], Color(0.15f, 0.15f, 0.15f, 1.f));
}

// The mip chains are made while the pictures decode, not blitted by the device: each level of
// every mipmapped picture within one step per channel of what the device's blits make.
TEST_F(InterfaceDataTest, MipmapsMadeOnTheProcessorMatchTheDevicesBlits) {
  const Resources res(dev(), setup());
  auto            compare = [&](const char* file, const Tempest::Texture2d& loaded) {
    SCOPED_TRACE(file);
    const Pixmap p       = picture(file);
    auto         blitted = dev().texture(TextureFormat::RGBA8, p.w(), p.h(), p.data(), true);
    ASSERT_EQ(loaded.mipCount(), blitted.mipCount());
    for(uint32_t mip = 0; mip < blitted.mipCount(); ++mip) {
      const auto a = dev().readTexels(blitted, mip), b = dev().readTexels(loaded, mip);
      ASSERT_EQ(a.size(), b.size());
      int worst = 0;
      for(size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
      EXPECT_LE(worst, 1) << "mip " << mip;
    }
  };
  for(const auto& f : Resources::imageFiles())
    if(f.mipmapped)
      compare(f.file, res.*f.member);
  for(const auto& f : Resources::brushAlphaFiles())
    compare(f.file, res.*f.member);
}

TEST_F(InterfaceDataTest, PicturesHaveTheShapesTheirUsersRelyOn) {
  // Nine-patches: their corners (at most half the picture) are filled, and the picture is large
  // enough for the node title bar's 22-pixel slices.
  for(const char* file :
      {"toolbar.png", "scroll.png", "slider.png", "text_edit.png", "rect.png", "rect_selected.png", "shadow.png"}) {
    SCOPED_TRACE(file);
    const Pixmap p = picture(file);
    EXPECT_EQ(p.w(), p.h());
    EXPECT_GE(p.w(), 16u);
    EXPECT_GT(at(p, p.w() / 2, p.h() / 2).a + at(p, 1, p.h() / 2).a, 0) << "empty nine-patch";
  }
  EXPECT_GE(picture("rect.png").h(), 22u);

  // The snapping cell: an opaque frame round a transparent cell, so tiles join seamlessly.
  const Pixmap snap = picture("snap.png");
  for(uint32_t i = 0; i < snap.w(); ++i) {
    EXPECT_EQ(at(snap, i, 0).a, 255) << i;
    EXPECT_EQ(at(snap, i, snap.h() - 1).a, 255) << i;
    EXPECT_EQ(at(snap, 0, i).a, 255) << i;
    EXPECT_EQ(at(snap, snap.w() - 1, i).a, 255) << i;
  }
  EXPECT_EQ(at(snap, snap.w() / 2, snap.h() / 2).a, 0);

  // The background grid repeats: its lines run along one edge of each pair only.
  const Pixmap grid = picture("grid.png");
  EXPECT_GT(at(grid, 0, grid.h() / 3).a, at(grid, grid.w() - 1, grid.h() / 3).a);
  EXPECT_GT(at(grid, grid.w() / 3, 0).a, at(grid, grid.w() / 3, grid.h() - 1).a);

  // The socket is a white disc, tinted by its users.
  const Pixmap socket = picture("socket.png");
  const Texel  centre = at(socket, socket.w() / 2, socket.h() / 2);
  EXPECT_EQ(centre.r + centre.g + centre.b + centre.a, 4 * 255);
  EXPECT_EQ(at(socket, 0, 0).a, 0);

  // The dial's indicator runs on the circle of radius 0.84375 of its half width: that circle is
  // drawn brighter than the face inside and outside it.
  const Pixmap dial   = picture("rotation_ctrl.png");
  const int    half   = int(dial.w() / 2);
  const int    radius = int(std::lround(0.84375 * half));
  const Texel  ring   = at(dial, uint32_t(half + radius), uint32_t(half));
  const Texel  face   = at(dial, uint32_t(half + radius - 5), uint32_t(half));
  EXPECT_GT(ring.r, face.r + 20);

  // The window background: 1920 x 1080, opaque and dark.
  const Pixmap back = picture("back.png");
  EXPECT_EQ(back.w(), 1920u);
  EXPECT_EQ(back.h(), 1080u);
  for(const auto& [x, y] : {std::pair{0u, 0u}, {960u, 540u}, {1919u, 1079u}}) {
    const Texel t = at(back, x, y);
    EXPECT_EQ(t.a, 255);
    EXPECT_LT(t.r + t.g + t.b, 3 * 64) << x << "," << y;
  }

  // The brush alphas: a soft disc (opaque centre, fading edge) and an arrow pointing up.
  const Pixmap disc = picture("alphas/default.png");
  EXPECT_GE(at(disc, disc.w() / 2, disc.h() / 2).a, 250);
  const int rim = at(disc, disc.w() / 2 + disc.w() * 45 / 100, disc.h() / 2).a;
  EXPECT_GT(rim, 0);
  EXPECT_LT(rim, 200);
  EXPECT_EQ(at(disc, 0, 0).a, 0);
  const Pixmap arrow = picture("alphas/arrow.png");
  EXPECT_GT(at(arrow, arrow.w() / 2, arrow.h() / 8).a, 128) << "tip";
  EXPECT_EQ(at(arrow, arrow.w() / 8, arrow.h() * 7 / 8).a, 0) << "beside the shaft";
}

TEST_F(InterfaceDataTest, MissingOrBrokenFileNamesItselfAndLeavesNoInstance) {
  struct Case {
      const char* missing;
      const char* broken;
      const char* named;
  };
  const Case cases[] = {
      {"ic/more.png", "", "ic/more.png"},
      {"", "snap.png", "snap.png"},
      {"alphas/arrow.png", "", "alphas/arrow.png"},
      {"font/Roboto-Bold.ttf", "", "font/Roboto-Bold.ttf"},
      {"", "scroll.png", "scroll.png"},
      // Decoded side by side, but the first in loading order is the one named.
      {"ic/more.png", "snap.png", "snap.png"},
      {"snap.png", "alphas/default.png", "snap.png"},
  };
  for(const auto& c : cases) {
    SCOPED_TRACE(c.named);
    const std::string data = copiedData(c.missing, c.broken);
    try {
      Resources res(dev(), setup(data));
      ADD_FAILURE() << "no error";
    } catch(const Resources::DataFileError& e) {
      EXPECT_EQ(e.path(), data + "/" + c.named);
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
    EXPECT_EQ(Resources::instance(), nullptr);
    std::filesystem::remove_all(data);
  }
}
