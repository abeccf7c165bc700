// dmat-check: reads a paint-mesh file as the program does and prints what it holds, for the
// end-to-end tests: a summary line of the texture sets, then one line per layer in the order the
// layer panel shows them (folders before their children) with the strokes recorded in its
// painted effects and masks, its depth, whether it is hidden, whether its mask stack is on and
// how many masks it holds, then the sizes of its strokes and the albedo colour of its first
// fill, when it has them. Exits with 1 when the file does not read back.
//
//   dmat-check <file.dmat>

#include "paint/filleffect.h"
#include "paint/foldereffect.h"
#include "paint/painteffect.h"
#include "paint/paintmesh.h"
#include "platform/gfx/device.h"
#include "platform/image/pixmap.h"
#include "platform/gfx/vulkanapi.h"

#include <cstdio>
#include <string>
#include <exception>

namespace {

void printLayers(size_t set, const std::vector<Paint::Layer>& layers, int depth) {
  for(const auto& layer : layers) {
    size_t                   strokes = 0;
    std::string              sizes;
    const Paint::FillEffect* fill = nullptr;
    for(const auto& e : layer.effects)
      if(fill == nullptr)
        fill = dynamic_cast<const Paint::FillEffect*>(e.get());
    for(const auto* list : {&layer.effects, &layer.masks})
      for(const auto& e : *list)
        if(const auto* painted = dynamic_cast<const Paint::PaintEffect*>(e.get())) {
          strokes += painted->strokes.size();
          for(const auto& stroke : painted->strokes)
            sizes += (sizes.empty() ? "" : ",") + std::to_string(int(stroke.size));
        }
    std::printf("set %zu layer \"%s\" strokes=%zu depth=%d hidden=%d mask_stack=%d masks=%zu", set, layer.name.c_str(),
                strokes, depth, int(layer.hidden), int(layer.maskEnabled), layer.masks.size());
    if(!sizes.empty())
      std::printf(" sizes=%s", sizes.c_str());
    if(fill != nullptr) {
      const auto& c = fill->color[0];
      std::printf(" albedo=%.3f,%.3f,%.3f,%.3f", c.x, c.y, c.z, c.w);
    }
    std::printf("\n");
    if(const Paint::FolderEffect* f = layer.folder())
      printLayers(set, f->children, depth + 1);
  }
}

}

int main(int argc, char** argv) {
  if(argc != 2) {
    std::fprintf(stderr, "usage: dmat-check <file.dmat>\n");
    return 2;
  }
  try {
    Tempest::VulkanApi api;
    Tempest::Device    device(api);
    Paint::PaintMesh   doc;
    // Painted images only need a target of their size here: their pixels are not looked at.
    const Paint::TargetUpload upload = [&device](const Tempest::Pixmap& image, bool) {
      return RenderTarget(device, Tempest::TextureFormat::RGBA8, image.w(), image.h());
    };
    doc.load(argv[1], device, upload);
    std::printf("texture sets=%zu", doc.textureSets.size());
    for(const auto& set : doc.textureSets)
      std::printf(" [%dx%d layers=%zu first=\"%s\"]", set.format.width, set.format.height, set.layers.size(),
                  set.layers.empty() ? "" : set.layers[0].name.c_str());
    std::printf("\n");
    for(size_t i = 0; i < doc.textureSets.size(); ++i)
      printLayers(i, doc.textureSets[i].layers, 0);
    return doc.textureSets.empty() || doc.mesh.isEmpty() ? 1 : 0;
  } catch(const std::exception& e) {
    std::fprintf(stderr, "dmat-check: %s\n", e.what());
    return 1;
  }
}
