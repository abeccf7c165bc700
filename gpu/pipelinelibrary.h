#pragma once

#include "platform/gfx/device.h"

// The fixed render and compute pipelines of the GPU passes, one member per GPU operation, built
// once from the embedded programs and read by every thread afterwards. A missing program or a
// device error during construction propagates.
class PipelineLibrary {
  public:
    // An iterative pass: initialise, one propagation step, one step that reports change (only
    // on devices whose fragment programs can write storage buffers) and a compute program that
    // reports change without writing.
    struct PassSet {
        Tempest::RenderPipeline  p0;
        Tempest::RenderPipeline  p1;
        Tempest::RenderPipeline  p2;
        Tempest::ComputePipeline p2Compute;
    };

    // The three projections of a layer merge, sharing one render state: a painted texture
    // full screen, a UV-transformed texture full screen, and a tri-planar projection drawn
    // over the mesh.
    struct MergeSet {
        Tempest::RenderPipeline paint;
        Tempest::RenderPipeline uv;
        Tempest::RenderPipeline tri;
    };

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
    // Colour laid over by source alpha, and the coverage that results: a + (1 - a) * d.a.
    static Tempest::RenderState over();
    // The state of a tile-sampler row (see tiling).
    static Tempest::RenderState tilingState(int row);

    // "<vert>.vert.sprv" and "<frag>.frag.sprv" as a triangle pipeline.
    Tempest::RenderPipeline loadRenderPipeline(const char* frag, const char* vert, const Tempest::RenderState& state);
    // A fragment program of the iterative pass sets over "fill_pipe.vert.sprv", plain state.
    Tempest::RenderPipeline loadFillPipeline(const char* frag);
    // "<name>_p0", "_p1", "_p2" over the fill vertex program and "<name>_p2.comp.sprv".
    PassSet loadPassSet(const char* name);
    // "merge_paint_pipe", "merge_pipe_uv" and "merge_pipe_tri", or their "_u" variants that
    // leave the combination to the render state.
    MergeSet loadMergeSet(const Tempest::RenderState& state, bool unblended);

    // Makes, on the calling thread, the pipelines the first passes of a stroke draw with, for the
    // formats they draw into: the dabs, the fill and their clear into stroke textures of
    // `strokeFormat`; a stroke laid over painted images (RGBA8), or over a mask of
    // `strokeFormat`; the dilation of a recomposed region into the composition's channels. The
    // driver compiles a pipeline at its first use for a format, which would otherwise fall on
    // the press and the stroke's first step.
    void buildStrokePipelines(Tempest::TextureFormat strokeFormat) const;

    // Stroke drawing: the segment brush of legacy strokes (laid over by alpha) and the dab
    // brush (added up), in UV space and on the mesh; the fill tool's triangles.
    Tempest::RenderPipeline brush_uv_v0;
    Tempest::RenderPipeline brush_uv_v1;
    Tempest::RenderPipeline brush_3d_v0;
    Tempest::RenderPipeline brush_3d_v1;
    Tempest::RenderPipeline fill;

    // Environment lighting: irradiance slices (added up), their mean, and the BRDF table.
    Tempest::RenderPipeline irradiance;
    Tempest::RenderPipeline irradiance_resolve;
    Tempest::RenderPipeline brdf;

    // Mesh-map bakes drawn over the mesh in UV layout: position, normal and ID colour
    // rasterised, thickness and ambient occlusion traced through the bounding-volume tree from
    // the surface points that bake_ray_surface rasterises. Those three stay empty on a device
    // whose fragment programs cannot read the primitive number; the traced bakes then only
    // clear the target.
    Tempest::RenderPipeline bake_position;
    Tempest::RenderPipeline bake_normal;
    Tempest::RenderPipeline bake_id_cl;
    Tempest::RenderPipeline bake_ray_surface;
    Tempest::RenderPipeline bake_thickness;
    Tempest::RenderPipeline bake_bent_ao;

    Tempest::ComputePipeline readpixel;
    Tempest::ComputePipeline red_range;

    // Layer merges: blended by the programs into a cleared target, laid over the target by
    // alpha (its coverage growing as the blended merge's does), and added to it.
    MergeSet merge;
    MergeSet mergeAlpha;
    MergeSet mergeAdd;

    // A finished stroke laid over a painted channel or a mask, and the eraser.
    Tempest::RenderPipeline apply_brush_pipe;
    Tempest::RenderPipeline apply_mask_pipe;
    Tempest::RenderPipeline cancel_paint_pipe;

    // Per-pixel kernels of the node graphs, and the core passes (image, coordinates, copies).
    Tempest::RenderPipeline imm_pipe;
    Tempest::RenderPipeline uv_pipe;
    Tempest::RenderPipeline tex_pipe;
    Tempest::RenderPipeline set_alpha_pipe;
    Tempest::RenderPipeline flipnormals_pipe;
    Tempest::RenderPipeline add_pipe;
    Tempest::RenderPipeline sub_pipe;
    Tempest::RenderPipeline mul_pipe;
    Tempest::RenderPipeline div_pipe;
    Tempest::RenderPipeline dot_pipe;
    Tempest::RenderPipeline diff_pipe;
    Tempest::RenderPipeline nor_pipe;
    Tempest::RenderPipeline sqrt_pipe;
    Tempest::RenderPipeline all_pipe;
    Tempest::RenderPipeline any_pipe;
    Tempest::RenderPipeline fract_pipe;
    Tempest::RenderPipeline floor_pipe;
    Tempest::RenderPipeline ceil_pipe;
    Tempest::RenderPipeline cos_pipe;
    Tempest::RenderPipeline sin_pipe;
    Tempest::RenderPipeline abs_pipe;
    Tempest::RenderPipeline add_f_pipe;
    Tempest::RenderPipeline sub_tf_pipe;
    Tempest::RenderPipeline sub_ft_pipe;
    Tempest::RenderPipeline mul_f_pipe;
    Tempest::RenderPipeline div_tf_pipe;
    Tempest::RenderPipeline div_ft_pipe;
    Tempest::RenderPipeline dot_f_pipe;
    Tempest::RenderPipeline diff_f_pipe;
    Tempest::RenderPipeline eq_pipe;
    Tempest::RenderPipeline eq_f_pipe;
    Tempest::RenderPipeline neq_pipe;
    Tempest::RenderPipeline neq_f_pipe;
    Tempest::RenderPipeline less_pipe;
    Tempest::RenderPipeline less_tf_pipe;
    Tempest::RenderPipeline leq_pipe;
    Tempest::RenderPipeline leq_tf_pipe;
    Tempest::RenderPipeline greater_tf_pipe;
    Tempest::RenderPipeline geq_tf_pipe;
    Tempest::RenderPipeline split_r_pipe;
    Tempest::RenderPipeline split_g_pipe;
    Tempest::RenderPipeline split_b_pipe;
    Tempest::RenderPipeline split_a_pipe;
    Tempest::RenderPipeline merge_rgba_pipe;
    Tempest::RenderPipeline blur_pipe;
    Tempest::RenderPipeline slopeblur_pipe;
    Tempest::RenderPipeline slopemin_pipe;
    Tempest::RenderPipeline slopemax_pipe;
    Tempest::RenderPipeline perlin_pipe;
    Tempest::RenderPipeline simplex_pipe;
    Tempest::RenderPipeline wnoise_pipe;
    Tempest::RenderPipeline bnoise_pipe;
    Tempest::RenderPipeline anoise_pipe;
    Tempest::RenderPipeline h2n_pipe;
    Tempest::RenderPipeline d2n_pipe;
    Tempest::RenderPipeline dwarp_pipe;
    Tempest::RenderPipeline dwarp_nu_pipe;
    Tempest::RenderPipeline warp_pipe;
    Tempest::RenderPipeline levels_pipe;
    Tempest::RenderPipeline levels_nu_pipe;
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
    Tempest::RenderPipeline transform_pipe;
    Tempest::RenderPipeline cartesian_2_polar_pipe;
    Tempest::RenderPipeline polar_2_cartesian_pipe;

    // The tile sampler: [blend][pattern inputs - 1]. Blend 0 lays the cells over the target by
    // their alpha, 1 adds them, 2 subtracts them from it, 3 keeps the maximum.
    Tempest::RenderPipeline tiling[4][4];

    // Dilation: within a few pixels, and from the nearest-seed search.
    Tempest::RenderPipeline dilation_v0_pipe;
    Tempest::RenderPipeline dilation_v1_pipe;

    // Further kernels and generators.
    Tempest::RenderPipeline curvature_pipe;
    Tempest::RenderPipeline gradient_lin_pipe;
    Tempest::RenderPipeline gradient_map_pipe;
    Tempest::RenderPipeline mirror_pipe;
    Tempest::RenderPipeline randf_pipe;
    Tempest::RenderPipeline rand_rgba_pipe;
    Tempest::RenderPipeline fract_noise_pipe;
    Tempest::RenderPipeline polygon_pipe;

    // The nearest-seed search, its distance field, and the island search.
    PassSet                 dist_pipe;
    Tempest::RenderPipeline dist_finit_pipe;
    PassSet                 fill_pipe;

    // Values derived from the island boxes of a converged island search: the box's size,
    // a ramp across it, its centre, the colour at its centre, a random value per island, and one
    // of 1 to 4 source images per island (fill_map_pipe[count - 1]).
    Tempest::RenderPipeline fill_to_size_pipe;
    Tempest::RenderPipeline fill_to_grad_pipe;
    Tempest::RenderPipeline fill_to_pos_pipe;
    Tempest::RenderPipeline fill_to_clr_pipe;
    Tempest::RenderPipeline fill_to_rnd_pipe;
    Tempest::RenderPipeline fill_map_pipe[4];

    // Blending: mix_pipe replaces the target, premul_pipe adds to it.
    Tempest::RenderPipeline mix_pipe;
    Tempest::RenderPipeline premul_pipe;
    // What the layers above a point of a stack make of its value there.
    Tempest::RenderPipeline stack_above_pipe;

    // Finds the format a compiled program's result needs.
    Tempest::ComputePipeline type_deduce_pipe;

  private:
    Tempest::Device& device;
};
