#pragma once

#include "platform/gfx/device.h"

// The fixed render and compute pipelines of the GPU passes, one member per GPU operation, built
// once from the embedded programs and read by every thread afterwards. A missing program or a
// device error during construction propagates.
class PipelineLibrary {
  public:
    explicit PipelineLibrary(Tempest::Device& device);
    ~PipelineLibrary();

    PipelineLibrary(const PipelineLibrary&)            = delete;
    PipelineLibrary& operator=(const PipelineLibrary&) = delete;

    // The registered library: set when construction starts, cleared when it is destroyed.
    static PipelineLibrary* instance();

    // Render states of the table: no blending; blending by source alpha; adding. No depth test,
    // no culling in any of them.
    static Tempest::RenderState plain();
    static Tempest::RenderState alpha();
    static Tempest::RenderState additive();

    // "<vert>.vert.sprv" and "<frag>.frag.sprv" as a triangle pipeline.
    Tempest::RenderPipeline loadRenderPipeline(const char* frag, const char* vert, const Tempest::RenderState& state);
    // A fragment program of the iterative pass sets over "fill_pipe.vert.sprv", plain state.
    Tempest::RenderPipeline loadFillPipeline(const char* frag);

    Tempest::ComputePipeline readpixel;

    // Node-kernel members serving the core passes.
    Tempest::RenderPipeline imm_pipe;
    Tempest::RenderPipeline uv_pipe;
    Tempest::RenderPipeline tex_pipe;
    Tempest::RenderPipeline set_alpha_pipe;

  private:
    Tempest::Device& device;
};
