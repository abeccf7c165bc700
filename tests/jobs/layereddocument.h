#pragma once

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/paint/meshfixture.h"

#include <cstdint>
#include <memory>

// The sample mesh (a triangle in each of UV tiles (0, 0) and (1, 0)) with every texture set at
// size x size and without layers.
inline Paint::PaintMesh sampleWithoutLayers(int32_t size) {
  Paint::PaintMesh doc(MeshFixture::sample());
  for(auto& set : doc.textureSets) {
    set.format.width  = size;
    set.format.height = size;
    set.layers.clear();
  }
  return doc;
}

// A painted material whose paintable channels each hold one colour in every tile:
// (red, 0.3, step x channel, 0.5).
inline std::unique_ptr<Paint::PaintMaterialEffect> paintedMaterial(Tempest::Device& dev, GpuExec& exec, size_t tiles,
                                                                   int32_t size, float red, float step) {
  auto painted = std::make_unique<Paint::PaintMaterialEffect>(tiles);
  for(size_t t = 0; t < tiles; ++t)
    for(uint8_t c : TextureChannel::Paintable) {
      RenderTarget target(dev, Tempest::TextureFormat::RGBA8, uint32_t(size), uint32_t(size));
      exec.clear(target, {red, 0.3f, step * float(c), 0.5f});
      painted->targets[t].set(c, std::move(target));
    }
  return painted;
}
