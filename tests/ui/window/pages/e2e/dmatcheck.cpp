// dmat-check: reads a paint-mesh file as the program does and prints what it holds, for the
// end-to-end test of the start dialog. Exits with 1 when the file does not read back.
//
//   dmat-check <file.dmat>

#include "paint/paintmesh.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  if(argc != 2) {
    std::fprintf(stderr, "usage: dmat-check <file.dmat>\n");
    return 2;
  }
  try {
    Tempest::VulkanApi api;
    Tempest::Device    device(api);
    Paint::PaintMesh   doc;
    doc.load(argv[1], device, {});
    std::printf("texture sets=%zu", doc.textureSets.size());
    for(const auto& set : doc.textureSets)
      std::printf(" [%dx%d layers=%zu first=\"%s\"]", set.format.width, set.format.height, set.layers.size(),
                  set.layers.empty() ? "" : set.layers[0].name.c_str());
    std::printf("\n");
    return doc.textureSets.empty() || doc.mesh.isEmpty() ? 1 : 0;
  } catch(const std::exception& e) {
    std::fprintf(stderr, "dmat-check: %s\n", e.what());
    return 1;
  }
}
