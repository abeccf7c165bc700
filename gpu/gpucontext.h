#pragma once

#include "gpu/attachmentformats.h"
#include "gpu/drawstates.h"
#include "gpu/pipelinelibrary.h"
#include "platform/gfx/device.h"

#include <cstddef>
#include <type_traits>

// What every GPU pass reaches without owning it: the device, the fixed pipelines, this device's
// attachment formats, the full-screen quad and the 1x1 fallback textures. Built once per device
// and immutable afterwards but for the record of the states drawn in, so any thread may read it.
// The application's resource holder owns one; tests and tools that need no interface assets
// build their own.
class GpuContext {
  public:
    // The vertex record of the quads and of every mesh draw: 72 bytes of floats in this order.
    struct Vertex {
        float position[3];
        float uv[2];
        float normal[3];
        float bitangent[3];
        float tangent[3];
        float color[4];
    };

    // Builds the pipeline library (which registers itself), the fallback textures, the attachment
    // formats and the quad, in that order. Device errors and missing programs propagate.
    explicit GpuContext(Tempest::Device& device);

    GpuContext(const GpuContext&)            = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    Tempest::Device& device;
    PipelineLibrary  pipelines;
    // RGBA8 (255, 255, 255, 255), (127, 127, 127, 255), (0, 0, 0, 0) and the flat normal
    // (127, 127, 255, 0).
    Tempest::Texture2d fallbackWhite;
    Tempest::Texture2d fallbackGrey;
    Tempest::Texture2d fallbackBlack;
    Tempest::Texture2d fallbackNormal;
    // RGBA8 (128, 128, 128, 255): the displacement texel that leaves a surface where it is.
    Tempest::Texture2d restDisplacement;
    AttachmentFormats  attachmentFormats;
    // Six vertices, two triangles covering clip space; uv (0, 0) at (-1, -1), (1, 1) at (1, 1).
    Tempest::VertexBuffer<Vertex> quad;
    // The states the passes of every GpuExec on this device have drawn in.
    mutable DrawStates drawStates;
};

static_assert(sizeof(GpuContext::Vertex) == 72 && std::is_trivially_copyable_v<GpuContext::Vertex>);
static_assert(offsetof(GpuContext::Vertex, uv) == 12 && offsetof(GpuContext::Vertex, normal) == 20 &&
              offsetof(GpuContext::Vertex, bitangent) == 32 && offsetof(GpuContext::Vertex, tangent) == 44 &&
              offsetof(GpuContext::Vertex, color) == 56);
