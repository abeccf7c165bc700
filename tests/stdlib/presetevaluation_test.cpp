// The installed presets and smart masks run through the executor on 16 x 16 inputs, against
// their formulas; the blend graph against the blend table, instruction by instruction.

#include "app/foundation/contentptr.h"
#include "app/foundation/itemcontent.h"
#include "app/foundation/itemstorage.h"
#include "compiler/materialexec.h"
#include "compiler/nodegraphcompiler.h"
#include "designer/nodegraph.h"
#include "gpu/channelset.h"
#include "paint/paintmesh.h"
#include "platform/core/file.h"
#include "platform/image/pixmap.h"
#include "tests/app/itemfixture.h"
#include "tests/gpu/execfixture.h"
#include "tests/stdlib/stdlibfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using StdLibTest::Installed;

constexpr uint32_t N = 16;
using Texel          = std::array<float, 4>;
using Texels         = std::vector<Texel>;

// The texture coordinates of texel i, at its centre.
float uOf(size_t i) { return (float(i % N) + 0.5f) / float(N); }
float vOf(size_t i) { return (float(i / N) + 0.5f) / float(N); }

class PresetEvaluation : public ZorvaTest::GpuExecTest {
  protected:
    void SetUp() override {
      GpuExecTest::SetUp();
      if(IsSkipped())
        return;
      mexec = std::make_unique<MaterialExec>(*ctx);
    }
    void TearDown() override {
      mexec.reset();
      images.clear();
      GpuExecTest::TearDown();
    }

    // An image item holding the texels, as a loaded image would; at most four per test.
    Variant image(const Texels& px, uint32_t n = N) {
      ProjectItem item = project.item("images/in" + std::to_string(images.size()) + ".png");
      ItemContent r;
      r.image = ContentPtr<Tempest::Texture2d>::make(dev().texture(Tempest::TextureFormat::RGBA32F, n, n, px.data()));
      item.storageRef().applyImage(std::move(r), item.storageRef().lastWriteTime());
      images.push_back(item);
      return Variant(item);
    }

    Designer::MaterialBytecode compile(const std::string& path, uint32_t n = N) {
      Tempest::RFile      file(Installed / path);
      Designer::NodeGraph graph(file);
      int32_t             status = -1;
      auto                bc     = Designer::NodeGraphCompiler::compile(graph, {n, n, 8}, status, &dev());
      EXPECT_EQ(status, Designer::NodeGraphCompiler::Compiled) << path;
      return bc;
    }

    // Channel 0 of one run at 16 bits per component, as floats.
    Texels run(const Designer::MaterialBytecode& bc, const std::vector<Variant>& args, uint32_t n = N,
               const ExecTarget& target = {}) {
      ChannelSet    out(1, PixelFormat{int32_t(n), int32_t(n), 16, 4, false});
      const int32_t status = mexec->exec(bc, out, target, args.data(), args.size());
      EXPECT_EQ(status, MaterialExec::Done);
      const Tempest::Texture2d result = out[0].texture(0);
      if(result.isEmpty()) {
        ADD_FAILURE() << "channel 0 was not written";
        return Texels(n * n);
      }
      RenderTarget f(dev(), Tempest::TextureFormat::RGBA32F, n, n);
      exec->copyTexture(f, result);
      const auto bytes = dev().readTexels(f.texture());
      Texels     px(n * n);
      std::memcpy(px.data(), bytes.data(), px.size() * sizeof(Texel));
      return px;
    }

    Texels run(const std::string& path, const std::vector<Variant>& args) { return run(compile(path), args); }

    void expectRed(const Texels& got, const std::function<float(size_t)>& want, float tolerance = 1e-3f) {
      ASSERT_EQ(got.size(), size_t(N * N));
      for(size_t i = 0; i < got.size(); ++i)
        ASSERT_NEAR(got[i][0], want(i), tolerance) << "texel " << i % N << "," << i / N;
    }

    // Keeps the red channel, enlarged to 128 x 128, to be looked at.
    static void keepPng(const Texels& px, uint32_t n, const std::string& name) {
      const uint32_t  z = 128 / n;
      Tempest::Pixmap p(n * z, n * z, Tempest::Pixmap::Format::RGBA);
      auto*           o = static_cast<uint8_t*>(p.data());
      for(uint32_t y = 0; y < n * z; ++y)
        for(uint32_t x = 0; x < n * z; ++x) {
          const auto g = uint8_t(std::clamp(px[(y / z) * n + x / z][0], 0.f, 1.f) * 255.f + 0.5f);
          uint8_t*   t = o + (size_t(y) * n * z + x) * 4;
          t[0] = t[1] = t[2] = g;
          t[3]               = 255;
        }
      p.save(name);
    }

    // Grey ramps: across the rows, and along them in the other direction.
    static Texels ramp(bool alongRows) {
      Texels px(N * N);
      for(size_t i = 0; i < px.size(); ++i) {
        const float v = alongRows ? float(i % N) / float(N - 1) : float(N - 1 - i / N) / float(N - 1);
        px[i]         = {v, v, v, 1};
      }
      return px;
    }

    // Items are filled on the thread that made the workspace, as the loader's results are.
    ItemFixture::TestProject      project{{"images/in0.png", "images/in1.png", "images/in2.png", "images/in3.png"}};
    std::unique_ptr<MaterialExec> mexec;
    std::vector<ProjectItem>      images;
};

}

TEST_F(PresetEvaluation, FiltersFollowTheirFormulas) {
  const Texels  src = ramp(true);
  const Variant in  = image(src);
  const auto    s   = [&](size_t i) { return src[i][0]; };

  expectRed(run("nodes/invert.nmsk", {in}), [&](size_t i) { return 1.f - s(i); });
  expectRed(run("nodes/histogram_scan.nmsk", {in, Variant(0.4f), Variant(0.3f)}),
            [&](size_t i) { return std::clamp((s(i) - 0.4f) * (1.f + 19.f * 0.3f) + 0.5f, 0.f, 1.f); });
  expectRed(run("nodes/histogram_range.nmsk", {in, Variant(0.6f), Variant(0.3f)}),
            [&](size_t i) { return std::clamp((s(i) - 0.5f) * 0.6f + 0.3f, 0.f, 1.f); });
  expectRed(run("nodes/clamp.nfn", {in, Variant(0.3f), Variant(0.7f)}),
            [&](size_t i) { return std::clamp(s(i), 0.3f, 0.7f); });

  Texels colour(N * N);
  for(size_t i = 0; i < colour.size(); ++i)
    colour[i] = {uOf(i), vOf(i), float((i * 7) % N) / float(N), 1};
  const Variant coloured = image(colour);
  expectRed(run("nodes/luminance.nmat", {coloured}),
            [&](size_t i) { return 0.2126f * colour[i][0] + 0.7152f * colour[i][1] + 0.0722f * colour[i][2]; });
  expectRed(run("masks/map.nmsk", {coloured}), [&](size_t i) { return colour[i][0]; });

  // Constant results come back as solid 8-bit colours.
  const float solid = 1.f / 255.f + 1e-4f;
  expectRed(
      run("masks/solid.nmsk", {Variant(0.35f)}), [](size_t) { return 0.35f; }, solid);
  // Alone, a mask sees a white layer mask.
  expectRed(
      run("masks/invert.nmsk", {}), [](size_t) { return 0.f; }, solid);
  expectRed(
      run("masks/clamp.nmsk", {Variant(0.2f), Variant(0.7f)}), [](size_t) { return 0.7f; }, solid);
}

TEST_F(PresetEvaluation, GradientsAndCheckerFollowTheTextureCoordinates) {
  const float tiling = 2, rotation = 0.125f;
  const float c = std::cos(rotation * 6.2831853f), s = std::sin(rotation * 6.2831853f);
  const auto  rampAt = [&](size_t i) {
    const float t = ((uOf(i) - 0.5f) * c + (vOf(i) - 0.5f) * s + 0.5f) * tiling;
    return t - std::floor(t);
  };
  const Texels linear = run("nodes/gradient1.nmat", {Variant(tiling), Variant(rotation)});
  const Texels tri    = run("nodes/gradient2.nmat", {Variant(tiling), Variant(rotation)});
  keepPng(linear, N, "stdlib_gradient1.png");
  keepPng(tri, N, "stdlib_gradient2.png");
  for(size_t i = 0; i < N * N; ++i) {
    const float r = rampAt(i);
    // Where the ramp wraps, a rounding step may land on either side.
    if(r < 0.01f || r > 0.99f)
      continue;
    ASSERT_NEAR(linear[i][0], r, 2e-3f) << "texel " << i % N << "," << i / N;
    ASSERT_NEAR(tri[i][0], 1.f - std::abs(2.f * r - 1.f), 4e-3f) << "texel " << i % N << "," << i / N;
  }

  const Texels checker = run("nodes/checker.nmsk", {Variant(4.f)});
  keepPng(checker, N, "stdlib_checker.png");
  std::set<float> values;
  for(size_t i = 0; i < checker.size(); ++i) {
    values.insert(checker[i][0]);
    const int cell = int(std::floor(uOf(i) * 4)) + int(std::floor(vOf(i) * 4));
    ASSERT_EQ(checker[i][0], float(cell % 2)) << "texel " << i % N << "," << i / N;
  }
  EXPECT_EQ(values.size(), 2u);
}

TEST_F(PresetEvaluation, BlurSmearsAnEdgeInBothDirections) {
  // The radius is a fraction of the image (at most a twentieth of its side): 64 x 64 texels
  // leave room to see it. A white square in the middle of black.
  const uint32_t n = 64;
  Texels         square(n * n, Texel{0, 0, 0, 1});
  for(size_t i = 0; i < square.size(); ++i)
    if(i % n >= 16 && i % n < 48 && i / n >= 16 && i / n < 48)
      square[i] = {1, 1, 1, 1};
  const auto    bc    = compile("nodes/blur.nmat", n);
  const Variant in    = image(square, n);
  const Texels  still = run(bc, {in, Variant(0.f)}, n);
  for(size_t i = 0; i < still.size(); ++i)
    ASSERT_NEAR(still[i][0], square[i][0], 1.f / 255.f) << "texel " << i % n << "," << i / n;

  const Texels blurred = run(bc, {in, Variant(0.1f)}, n);
  keepPng(blurred, n, "stdlib_blur.png");
  // Just outside the square and just inside it, on each side, the edge is now soft; the
  // middle and the corners of the image keep their values.
  for(size_t i : {size_t(32 * n + 15), size_t(32 * n + 48), size_t(15 * n + 32), size_t(48 * n + 32),
                  size_t(32 * n + 16), size_t(32 * n + 47), size_t(16 * n + 32), size_t(47 * n + 32)}) {
    EXPECT_GT(blurred[i][0], 0.05f) << "texel " << i % n << "," << i / n;
    EXPECT_LT(blurred[i][0], 0.95f) << "texel " << i % n << "," << i / n;
  }
  EXPECT_NEAR(blurred[32 * n + 32][0], 1.f, 1.f / 255.f);
  EXPECT_NEAR(blurred[0][0], 0.f, 1.f / 255.f);
}

TEST_F(PresetEvaluation, GeneratorsTakeTheirArguments) {
  struct Case {
      const char*          path;
      std::vector<Variant> a, b; // two settings that must give different pictures
  };
  const Case cases[] = {
      {"nodes/crystal_1.nmat", {Variant(Vec2{4, 4}), Variant(0.5f)}, {Variant(Vec2{8, 8}), Variant(0.5f)}},
      {"masks/perlin.nmsk", {Variant(Vec2{4, 4}), Variant(0.f)}, {Variant(Vec2{8, 8}), Variant(0.f)}},
      {"masks/simplex.nmsk", {Variant(Vec2{4, 4}), Variant(0.f)}, {Variant(Vec2{4, 4}), Variant(1.f)}},
      {"masks/pattern.nmsk", {Variant(int32_t(0)), Variant(Vec2{2, 2})}, {Variant(int32_t(1)), Variant(Vec2{2, 2})}},
  };
  // At 64 x 64 the pictures show the patterns.
  const uint32_t n = 64;
  for(const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto   bc = compile(c.path, n);
    const Texels a  = run(bc, c.a, n);
    const Texels b  = run(bc, c.b, n);
    keepPng(a, n, "stdlib_" + std::filesystem::path(c.path).stem().string() + ".png");
    float lo = 1, hi = 0, change = 0;
    for(size_t i = 0; i < a.size(); ++i) {
      EXPECT_GE(a[i][0], 0.f);
      EXPECT_LE(a[i][0], 1.f);
      lo     = std::min(lo, a[i][0]);
      hi     = std::max(hi, a[i][0]);
      change = std::max(change, std::abs(a[i][0] - b[i][0]));
    }
    EXPECT_GT(hi - lo, 0.1f) << "a generator gave an almost flat picture";
    EXPECT_GT(change, 0.1f) << "the arguments do not reach the generator";
  }
}

TEST_F(PresetEvaluation, BlendRunsInstructionByInstructionAsTheTableSays) {
  // Every pair of five values, d = 0.5 exactly among them; s along the rows, d down them.
  const float values[] = {0.f, 0.2f, 0.5f, 0.7f, 1.f};
  Texels      src(N * N), dst(N * N);
  for(size_t i = 0; i < src.size(); ++i) {
    const float s = values[(i % N) % 5], d = values[(i / N) % 5];
    src[i] = {s, s, s, 1};
    dst[i] = {d, d, d, 1};
  }
  auto bc = compile("nodes/blend.nmat");
  // Without its pipeline the executor runs the program one instruction at a time.
  bc.pipeline.reset();
  const Variant s = image(src), d = image(dst);
  for(int mode : {4, 5, 6, 8, 9, 10}) {
    for(float opacity : {0.f, 0.4f, 1.f}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", opacity " + std::to_string(opacity));
      const Texels out = run(bc, {Variant(float(mode)), s, d, Variant(opacity)});
      expectRed(
          out, [&](size_t i) { return StdLibTest::blendedMask(mode, src[i][0], dst[i][0], opacity); }, 1.f / 255.f);
    }
  }
}

TEST_F(PresetEvaluation, ColorSelectionPicksOneIdColour) {
  // One quad over the tile: its left half red, its right half blue in the ID colours.
  Mesh m;
  m.name = "two colours";
  m.materials.resize(1);
  auto&      chunk = m.chunks.emplace_back();
  const auto quad  = [&](float u0, float u1, std::array<float, 3> colour) {
    const uint32_t first = uint32_t(chunk.vertices.size());
    for(auto [u, v] : {std::pair{u0, 0.f}, {u1, 0.f}, {u1, 1.f}, {u0, 1.f}}) {
      MeshVertex vx{};
      vx.position[0] = u;
      vx.position[1] = v;
      vx.normal[2]   = 1;
      vx.uv[0]       = u;
      vx.uv[1]       = v;
      std::copy(colour.begin(), colour.end(), vx.color);
      vx.color[3] = 1;
      chunk.vertices.push_back(vx);
    }
    for(uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
      chunk.indices.push_back(first + k);
  };
  quad(0.f, 0.5f, {1, 0, 0});
  quad(0.5f, 1.f, {0, 0, 1});
  chunk.drawIndices    = chunk.indices;
  m.materials[0].tiles = {{0, 0}};
  m.groupTrianglesByTile(0);
  m.collectVertexColors();
  m.computeChunkBounds();
  m.uploadBuffers(dev());
  Paint::PaintMesh doc(std::move(m));

  ExecTarget target;
  target.paintMesh  = &doc;
  target.textureSet = 0;
  target.tile       = 0;
  const auto   bc   = compile("masks/color_selection.nmsk", 32);
  const Texels red  = run(bc, {Variant(Vec3{1, 0, 0}), Variant(0.1f)}, 32, target);
  keepPng(red, 32, "stdlib_color_selection.png");
  const Texels blue = run(bc, {Variant(Vec3{0, 0, 1}), Variant(0.1f)}, 32, target);
  const Texels none = run(bc, {Variant(Vec3{0, 1, 0}), Variant(0.1f)}, 32, target);
  for(size_t i = 0; i < red.size(); ++i) {
    const size_t x = i % 32;
    // The columns beside the seam may be drawn by either half.
    if(x == 15 || x == 16)
      continue;
    ASSERT_EQ(red[i][0], x < 16 ? 1.f : 0.f) << "texel " << x << "," << i / 32;
    ASSERT_EQ(blue[i][0], x < 16 ? 0.f : 1.f) << "texel " << x << "," << i / 32;
    ASSERT_EQ(none[i][0], 0.f) << "texel " << x << "," << i / 32;
  }
}
