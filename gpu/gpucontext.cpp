/*
 * Builds what the passes on one device share: five one-texel textures and a quad of two triangles,
 * uploaded once while the context is constructed.
 */
#include "gpu/gpucontext.h"

#include <array>
#include <cstdint>

namespace {

Tempest::Texture2d onePixel(Tempest::Device& device, std::array<uint8_t, 4> rgba) {
  return device.texture(Tempest::TextureFormat::RGBA8, 1, 1, rgba.data());
}

Tempest::VertexBuffer<GpuContext::Vertex> makeQuad(Tempest::Device& device) {
  const float        corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  // Zeroed as a whole, because the loop fills in x, y and uv alone: z, the normal, the tangents
  // and the colour stay 0.
  GpuContext::Vertex v[6]          = {};
  for(size_t i = 0; i < 6; ++i) {
    v[i].position[0] = corners[i][0];
    v[i].position[1] = corners[i][1];
    // Maps -1..1 to 0..1, so the corner (1, -1) gets uv (1, 0).
    v[i].uv[0]       = (corners[i][0] + 1) / 2;
    v[i].uv[1]       = (corners[i][1] + 1) / 2;
  }
  return device.vbo(v, 6);
}

}

GpuContext::GpuContext(Tempest::Device& device)
  : device(device), pipelines(device), fallbackWhite(onePixel(device, {255, 255, 255, 255})),
    fallbackGrey(onePixel(device, {127, 127, 127, 255})), fallbackBlack(onePixel(device, {0, 0, 0, 0})),
    fallbackNormal(onePixel(device, {127, 127, 255, 0})), restDisplacement(onePixel(device, {128, 128, 128, 255})),
    attachmentFormats(AttachmentFormats::forDevice(device.properties())), quad(makeQuad(device)) {}
