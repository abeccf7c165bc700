#pragma once

// A device with the GPU context and a render-target pool for drawing strokes, meshes with
// their GPU buffers, and read-back helpers.

#include "app/foundation/serialize.h"
#include "gpu/gpucontext.h"
#include "gpu/rendertargetpool.h"
#include "paint/brushexec.h"
#include "paint/mesh.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"
#include "tests/gpu/execfixture.h"
#include "tests/paint/meshfixture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ZorvaTest {

class BrushTest : public GpuExecTest {
  protected:
    // The mesh as a document file stores it, loaded back: tiles, bounds and GPU buffers built.
    Mesh loaded(const Mesh& m) {
      const auto         bytes = MeshFixture::block(m, 20);
      Tempest::MemReader mem(bytes);
      Serialize::Reader  in(mem);
      in.version = 20;
      Mesh out;
      out.load(in, dev());
      return out;
    }

    // Squares in the z = 0 plane over UV tile (0, 0), one chunk per material, normal +z;
    // positions equal texture coordinates, so the bounds are the unit square.
    Mesh squares(size_t materials) {
      Mesh m;
      m.name = "squares";
      m.materials.resize(materials);
      for(size_t mat = 0; mat < materials; ++mat) {
        m.materials[mat].name  = "Square " + std::to_string(mat);
        m.materials[mat].tiles = {{0, 0}};
        auto& ch               = m.chunks.emplace_back();
        ch.material            = mat;
        auto v                 = [](float u, float w) {
          MeshVertex r = MeshFixture::vertex(u, w, 0, u, w);
          r.normal[2]  = 1;
          return r;
        };
        MeshFixture::addTriangle(ch, v(0, 0), v(1, 0), v(1, 1));
        MeshFixture::addTriangle(ch, v(0, 0), v(1, 1), v(0, 1));
      }
      return loaded(m);
    }

    // The texels of a 32-bit float RGBA texture, or the first component of an R8 one.
    std::vector<float> redOf(const Tempest::Texture2d& t) {
      const auto         bytes = dev().readTexels(t);
      std::vector<float> out(size_t(t.w()) * t.h());
      for(size_t i = 0; i < out.size(); ++i) {
        if(t.format() == Tempest::TextureFormat::RGBA32F)
          std::memcpy(&out[i], bytes.data() + i * 16, 4);
        else if(t.format() == Tempest::TextureFormat::RGBA8)
          out[i] = bytes[i * 4] / 255.f;
        else
          out[i] = bytes[i] / 255.f;
      }
      return out;
    }

    // Keeps the image in the working folder for whoever looks at the test's output next.
    void keepPng(const Tempest::Texture2d& t, const std::string& name) {
      const auto      v = redOf(t);
      Tempest::Pixmap p(t.w(), t.h(), Tempest::Pixmap::Format::RGBA);
      auto*           px = static_cast<uint8_t*>(p.data());
      for(size_t i = 0; i < v.size(); ++i) {
        const uint8_t g = uint8_t(std::clamp(v[i], 0.f, 1.f) * 255.f + 0.5f);
        px[i * 4 + 0] = px[i * 4 + 1] = px[i * 4 + 2] = g;
        px[i * 4 + 3]                                 = 255;
      }
      p.save(name);
    }

    Tempest::Attachment floatTarget(uint32_t w, uint32_t h) {
      auto a = dev().attachment(Tempest::TextureFormat::RGBA32F, w, h);
      exec->clear(a, {0, 0, 0, 0});
      return a;
    }
};

}
