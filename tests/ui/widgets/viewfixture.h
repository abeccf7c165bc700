#pragma once

// The view pipelines drawn at 64 x 64 on the test device: a colour target (8-bit or float), a
// depth buffer, mesh buffers made from the mesh fixtures, channel sets filled with one colour
// per channel, and the pictures kept in the render folder.

#include "tests/ui/widgets/meshfixtures.h"
#include "tests/ui/widgets/pixelcount.h"
#include "tests/ui/widgets/widgetfixture.h"

#include "gpu/channelset.h"
#include "paint/scene3d.h"
#include "platform/gfx/texelconversion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

namespace ZorvaTest {

class ViewTest : public WidgetTest {
  protected:
    static constexpr uint32_t Size = 64;

    struct Target {
        Tempest::Attachment color;
        Tempest::ZBuffer    depth;
    };

    Target target(Tempest::TextureFormat f = Tempest::TextureFormat::RGBA8, uint32_t w = Size, uint32_t h = Size) {
      return Target{dev().attachment(f, w, h), dev().zbuffer(Tempest::TextureFormat::Depth32F, w, h)};
    }

    // Clears the target and records `draw` into it.
    void drawInto(Target& t, const std::function<void(Tempest::Encoder<Tempest::CommandBuffer>&)>& draw,
                  Tempest::ClearColor clear = {0, 0, 0, 1}) {
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({Tempest::ColorTarget(t.color, clear)}, Tempest::DepthTarget(t.depth, 1.f));
        draw(enc);
        enc.setFramebuffer({});
      });
    }

    struct GpuMesh {
        Tempest::VertexBuffer<MeshVertex> vbo;
        Tempest::IndexBuffer<uint32_t>    ibo;
    };
    GpuMesh upload(const MeshPart& p) { return GpuMesh{dev().vbo(p.vertices), dev().ibo(p.indices)}; }

    // A scene looking at the origin from (0, 0, -4), unzoomed, as the tests' camera.
    static void frontCamera(Scene3d& s) {
      s.setPerspective(Size, Size);
      s.setRotation(0, 0);
      s.setZoom(1);
    }

    void drawMesh(Target& t, Scene3d& scene, const Tempest::RenderPipeline& p, const GpuMesh& m,
                  uint8_t channel = Scene3d::AllChannels, Tempest::ClearColor clear = {0, 0, 0, 1}) {
      scene.updateUniforms(0, channel);
      drawInto(
          t,
          [&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
            scene.bindChunk(enc, 0, 0, 0, p);
            enc.draw(m.vbo, m.ibo);
          },
          clear);
    }

    // A target of one colour (8-bit components unless given another format).
    RenderTarget filled(std::array<float, 4> c, Tempest::TextureFormat f = Tempest::TextureFormat::RGBA8,
                        uint32_t size = 4) {
      RenderTarget rt(dev(), f, size, size);
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({Tempest::ColorTarget(rt.attachment(), Tempest::ClearColor{c[0], c[1], c[2], c[3]})});
        enc.setFramebuffer({});
      });
      return rt;
    }

    // A channel set of one group whose channels are the given targets (empty ones fall back).
    ChannelSet material(std::array<std::optional<std::array<float, 4>>, 7> colours,
                        Tempest::TextureFormat                             f = Tempest::TextureFormat::RGBA8) {
      ChannelSet set(1, PixelFormat());
      for(size_t i = 0; i < 7; ++i)
        if(colours[i])
          set[0].set(i, filled(*colours[i], f));
      return set;
    }

    // Texels as four floats each.
    std::vector<std::array<float, 4>> pixels(const Tempest::Attachment& a) {
      const auto                        raw = dev().readTexels(a.texture());
      std::vector<std::array<float, 4>> out(size_t(a.w()) * a.h());
      Tempest::convertTexels(a.format(), raw.data(), Tempest::TextureFormat::RGBA32F, out.data(), out.size());
      return out;
    }

    // The target as an 8-bit picture, kept under `name`.
    Tempest::Pixmap keepTarget(const Tempest::Attachment& a, const std::string& name) {
      const auto           px = pixels(a);
      std::vector<uint8_t> bytes(px.size() * 4);
      for(size_t i = 0; i < px.size(); ++i)
        for(int c = 0; c < 4; ++c) {
          const float v    = std::isfinite(px[i][c]) ? std::clamp(px[i][c], 0.f, 1.f) : 1.f;
          bytes[i * 4 + c] = uint8_t(std::lround(v * 255));
        }
      Tempest::Pixmap p(a.w(), a.h(), Tempest::Pixmap::Format::RGBA);
      std::memcpy(p.data(), bytes.data(), bytes.size());
      keep(p, name);
      return p;
    }

    static size_t covered(const std::vector<std::array<float, 4>>& px, std::array<float, 3> background = {0, 0, 0}) {
      return coveredPixels(px, background);
    }
};

}
