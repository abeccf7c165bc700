// libFuzzer target: a paint-mesh document read from arbitrary bytes on the software Vulkan
// driver. A short, malformed or unsupported file throws std::runtime_error; nothing may
// crash, hang or allocate what the data merely claims.

#include "gpu/rendertarget.h"
#include "paint/paintmesh.h"
#include "platform/core/iodevice.h"
#include "platform/gfx/device.h"
#include "platform/gfx/vulkanapi.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace {

Tempest::Device& device() {
  static Tempest::VulkanApi api;
  static Tempest::Device    dev(api);
  return dev;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Paint::TargetUpload upload = [](const Tempest::Pixmap& image, bool) {
    return RenderTarget(device(), Tempest::TextureFormat::RGBA8, image.w(), image.h());
  };
  Tempest::MemReader dev(data, size);
  Paint::PaintMesh   doc;
  try {
    doc.load(dev, device(), upload);
  } catch(const std::runtime_error&) {
  }
  return 0;
}
