#pragma once

// The paint mesh the paint-editor benchmarks compose: one square whose set of side² holds
// painted materials and fills in alternate layers.

#include "paint/filleffect.h"
#include "paint/layer.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "tests/ui/widgets/meshfixtures.h"

#include <functional>
#include <memory>
#include <string>

namespace ZorvaBench {

// Layer i is a painted material when i % 2 == paintedParity, else a fill of fillColor(i).
inline Paint::PaintMesh layeredSquare(Tempest::Device& device, uint32_t side, size_t layers, size_t paintedParity,
                                      const std::function<Vec4(size_t)>& fillColor) {
  Paint::PaintMesh doc(ZorvaTest::makeMesh(device, {ZorvaTest::square()}));
  auto&            set = doc.textureSets[0];
  set.format.width     = int32_t(side);
  set.format.height    = int32_t(side);
  set.layers.clear();
  for(size_t i = 0; i < layers; ++i) {
    auto& layer = set.layers.emplace_back();
    layer.name  = "Layer " + std::to_string(i);
    if(i % 2 == paintedParity) {
      layer.addEffect(std::make_unique<Paint::PaintMaterialEffect>(1));
    } else {
      auto fill      = std::make_unique<Paint::FillEffect>();
      fill->color[0] = fillColor(i);
      layer.addEffect(std::move(fill));
    }
  }
  return doc;
}

}
