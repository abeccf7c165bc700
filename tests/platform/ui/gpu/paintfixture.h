#pragma once

// Renders vector images on the test device and reads the pixels back.

#include "tests/platform/gfx/gpufixture.h"

#include "platform/image/pixmap.h"
#include "platform/ui/textureatlas.h"
#include "platform/ui/vectorimage.h"

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace ZorvaTest {

using Rgba = std::array<int, 4>;

class PaintGpuTest : public GpuTest {
  protected:
    void SetUp() override {
      GpuTest::SetUp();
      if(IsSkipped())
        return;
      atlas = std::make_unique<Tempest::TextureAtlas>(dev());
    }

    void TearDown() override {
      atlas.reset();
      GpuTest::TearDown();
    }

    // The image drawn over a target of its size cleared to `clear`, as 8-bit RGBA.
    Tempest::Pixmap render(const Tempest::VectorImage& img, Tempest::ClearColor clear = {0.f, 0.f, 0.f, 1.f}) {
      auto target = dev().attachment(Tempest::TextureFormat::RGBA8, uint32_t(img.w()), uint32_t(img.h()));
      Tempest::VectorImage::Mesh mesh(dev());
      mesh.update(img);
      run([&](Tempest::Encoder<Tempest::CommandBuffer>& enc) {
        enc.setFramebuffer({Tempest::ColorTarget(target, clear)});
        mesh.draw(enc);
        enc.setFramebuffer({});
      });
      return dev().readPixels(target);
    }

    static Rgba px(const Tempest::Pixmap& p, int x, int y) {
      const auto* d = static_cast<const uint8_t*>(p.data()) + (size_t(y) * p.w() + size_t(x)) * 4;
      return Rgba{d[0], d[1], d[2], d[3]};
    }

    // Kept in the build folder for a person to look at.
    static std::string keep(const Tempest::Pixmap& p, const std::string& name) {
      std::filesystem::create_directories(ZORVA_RENDER_DIR);
      const std::string path = std::string(ZORVA_RENDER_DIR) + "/" + name + ".png";
      p.save(path);
      return path;
    }

    std::unique_ptr<Tempest::TextureAtlas> atlas;
};

}
