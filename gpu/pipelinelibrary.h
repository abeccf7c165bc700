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

    // Procedural generators, drawn without textures.
    Tempest::RenderPipeline perlin_pipe;
    Tempest::RenderPipeline simplex_pipe;
    Tempest::RenderPipeline wnoise_pipe;
    Tempest::RenderPipeline bnoise_pipe;
    Tempest::RenderPipeline anoise_pipe;
    Tempest::RenderPipeline cells1_pipe;
    Tempest::RenderPipeline cells2_pipe;
    Tempest::RenderPipeline cells3_pipe;
    Tempest::RenderPipeline crystal1_pipe;
    Tempest::RenderPipeline square_pipe;
    Tempest::RenderPipeline disc_pipe;
    Tempest::RenderPipeline paraboloid_pipe;
    Tempest::RenderPipeline bell_pipe;
    Tempest::RenderPipeline gauss_pipe;
    Tempest::RenderPipeline thorn_pipe;
    Tempest::RenderPipeline pyramid_pipe;
    Tempest::RenderPipeline randf_pipe;
    Tempest::RenderPipeline rand_rgba_pipe;
    Tempest::RenderPipeline fract_noise_pipe;
    Tempest::RenderPipeline polygon_pipe;

  private:
    Tempest::Device& device;
};
