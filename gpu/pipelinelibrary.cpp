/*
 * Builds the renderer's fixed pipelines in a single constructor run, turning embedded shader blobs
 * into members that later passes only read. The work funnels through a few loaders: load fetches a
 * blob by its full file name, loadRenderPipeline pairs a vertex and a fragment program with a
 * render state, and the pass-set and merge-set loaders derive a group of names from one base name.
 * The blend states come from small static functions, so pipelines that share a blend rule share
 * its definition. A global atomic pointer makes the library reachable through instance() and is
 * reset when construction fails or the registered library is destroyed. buildStrokePipelines
 * relies on the constructor having finished.
 */
#include "gpu/pipelinelibrary.h"

#include "gpu/embeddedshaders.h"

#include <atomic>
#include <cstdio>

namespace {

// Does not own the library. It is null before the first construction, after a failed one and after
// the registered library is destroyed; constructing another library overwrites it. It is atomic so
// that threads can read it through instance() without a lock.
std::atomic<PipelineLibrary*> registered{nullptr};

// Expects the complete file name with its stage suffix, such as "readpixel.comp.sprv"; callers
// that start from a base name append the suffix first.
Tempest::Shader load(Tempest::Device& device, const char* fileName) {
  const auto blob = EmbeddedShaders::get(fileName);
  return device.embeddedShader(blob.data, size_t(blob.size));
}

}

// The pointer is published before the loads, so instance() can already return this object while
// its pipeline members are still empty. Inside the body, device is the parameter, while the
// loaders use the member reference, which is bound before the body starts; both name the same
// device.
PipelineLibrary::PipelineLibrary(Tempest::Device& device) : device(device) {
  registered = this;
  try {
    // The irradiance slices have to accumulate in their target, hence the additive state; the
    // resolve and the table overwrite what they cover.
    irradiance         = loadRenderPipeline("irradiance", "node", additive());
    irradiance_resolve = loadRenderPipeline("irradiance_resolve", "node", plain());
    brdf               = loadRenderPipeline("brdf", "node", plain());

    // The render state belongs to the brush version: both v0 programs are laid over by alpha, both
    // v1 programs are summed. Each brush also has its own vertex program, unlike the full-screen
    // kernels that share "node".
    brush_uv_v0 = loadRenderPipeline("brush_uv_v0", "brush_uv_v0", alpha());
    brush_3d_v0 = loadRenderPipeline("brush_3d_v0", "brush_3d_v0", alpha());
    brush_uv_v1 = loadRenderPipeline("brush_uv_v1", "brush_uv_v1", additive());
    brush_3d_v1 = loadRenderPipeline("brush_3d_v1", "brush_3d_v1", additive());
    fill        = loadRenderPipeline("fill", "fill", additive());

    bake_position = loadRenderPipeline("bake_position", "bake_position", plain());
    bake_normal   = loadRenderPipeline("bake_normal", "bake_normal", plain());
    bake_id_cl    = loadRenderPipeline("bake_id_cl", "bake_id_cl", plain());
    // The geometry shader feature is tested although no geometry stage is loaded: it stands for
    // the ability to read the primitive number in a fragment program. Without it these three
    // members keep their default state, so users must check before drawing with them.
    if(device.properties().geometryShader) {
      bake_ray_surface = loadRenderPipeline("bake_ray_surface", "bake_ray_surface", plain());
      bake_thickness   = loadRenderPipeline("bake_thickness", "node", plain());
      bake_bent_ao     = loadRenderPipeline("bake_bent_ao", "node", plain());
    }

    // Compute programs take no vertex stage or render state, so they bypass loadRenderPipeline and
    // give their full file name.
    readpixel = device.pipeline(load(device, "readpixel.comp.sprv"));
    red_range = device.pipeline(load(device, "red_range.comp.sprv"));

    // The state and the flag must agree. The plain set combines layers inside the program, while
    // the other two pass true to get the "_u" programs and leave the combination to the blend
    // state. Pairing a blending state with the self-blending programs would combine with the
    // target twice.
    merge      = loadMergeSet(plain(), false);
    mergeAlpha = loadMergeSet(over(), true);
    mergeAdd   = loadMergeSet(additive(), true);

    apply_brush_pipe  = loadRenderPipeline("apply_brush_pipe", "node", plain());
    apply_mask_pipe   = loadRenderPipeline("apply_mask_pipe", "node", plain());
    cancel_paint_pipe = loadRenderPipeline("cancel_paint_pipe", "node", plain());

    imm_pipe               = loadRenderPipeline("imm_pipe", "node", plain());
    uv_pipe                = loadRenderPipeline("uv_pipe", "node", plain());
    tex_pipe               = loadRenderPipeline("tex_pipe", "node", plain());
    set_alpha_pipe         = loadRenderPipeline("set_alpha_pipe", "node", plain());
    flipnormals_pipe       = loadRenderPipeline("flipnormals_pipe", "node", plain());
    add_pipe               = loadRenderPipeline("add_pipe", "node", plain());
    sub_pipe               = loadRenderPipeline("sub_pipe", "node", plain());
    mul_pipe               = loadRenderPipeline("mul_pipe", "node", plain());
    div_pipe               = loadRenderPipeline("div_pipe", "node", plain());
    dot_pipe               = loadRenderPipeline("dot_pipe", "node", plain());
    diff_pipe              = loadRenderPipeline("diff_pipe", "node", plain());
    nor_pipe               = loadRenderPipeline("nor_pipe", "node", plain());
    sqrt_pipe              = loadRenderPipeline("sqrt_pipe", "node", plain());
    all_pipe               = loadRenderPipeline("all_pipe", "node", plain());
    any_pipe               = loadRenderPipeline("any_pipe", "node", plain());
    fract_pipe             = loadRenderPipeline("fract_pipe", "node", plain());
    floor_pipe             = loadRenderPipeline("floor_pipe", "node", plain());
    ceil_pipe              = loadRenderPipeline("ceil_pipe", "node", plain());
    cos_pipe               = loadRenderPipeline("cos_pipe", "node", plain());
    sin_pipe               = loadRenderPipeline("sin_pipe", "node", plain());
    abs_pipe               = loadRenderPipeline("abs_pipe", "node", plain());
    add_f_pipe             = loadRenderPipeline("add_f_pipe", "node", plain());
    sub_tf_pipe            = loadRenderPipeline("sub_tf_pipe", "node", plain());
    sub_ft_pipe            = loadRenderPipeline("sub_ft_pipe", "node", plain());
    mul_f_pipe             = loadRenderPipeline("mul_f_pipe", "node", plain());
    div_tf_pipe            = loadRenderPipeline("div_tf_pipe", "node", plain());
    div_ft_pipe            = loadRenderPipeline("div_ft_pipe", "node", plain());
    dot_f_pipe             = loadRenderPipeline("dot_f_pipe", "node", plain());
    diff_f_pipe            = loadRenderPipeline("diff_f_pipe", "node", plain());
    eq_pipe                = loadRenderPipeline("eq_pipe", "node", plain());
    eq_f_pipe              = loadRenderPipeline("eq_f_pipe", "node", plain());
    neq_pipe               = loadRenderPipeline("neq_pipe", "node", plain());
    neq_f_pipe             = loadRenderPipeline("neq_f_pipe", "node", plain());
    less_pipe              = loadRenderPipeline("less_pipe", "node", plain());
    less_tf_pipe           = loadRenderPipeline("less_tf_pipe", "node", plain());
    leq_pipe               = loadRenderPipeline("leq_pipe", "node", plain());
    leq_tf_pipe            = loadRenderPipeline("leq_tf_pipe", "node", plain());
    greater_tf_pipe        = loadRenderPipeline("greater_tf_pipe", "node", plain());
    geq_tf_pipe            = loadRenderPipeline("geq_tf_pipe", "node", plain());
    split_r_pipe           = loadRenderPipeline("split_r_pipe", "node", plain());
    split_g_pipe           = loadRenderPipeline("split_g_pipe", "node", plain());
    split_b_pipe           = loadRenderPipeline("split_b_pipe", "node", plain());
    split_a_pipe           = loadRenderPipeline("split_a_pipe", "node", plain());
    merge_rgba_pipe        = loadRenderPipeline("merge_rgba_pipe", "node", plain());
    blur_pipe              = loadRenderPipeline("blur_pipe", "node", plain());
    slopeblur_pipe         = loadRenderPipeline("slopeblur_pipe", "node", plain());
    slopemin_pipe          = loadRenderPipeline("slopemin_pipe", "node", plain());
    slopemax_pipe          = loadRenderPipeline("slopemax_pipe", "node", plain());
    perlin_pipe            = loadRenderPipeline("perlin_pipe", "node", plain());
    simplex_pipe           = loadRenderPipeline("simplex_pipe", "node", plain());
    wnoise_pipe            = loadRenderPipeline("wnoise_pipe", "node", plain());
    bnoise_pipe            = loadRenderPipeline("bnoise_pipe", "node", plain());
    anoise_pipe            = loadRenderPipeline("anoise_pipe", "node", plain());
    h2n_pipe               = loadRenderPipeline("h2n_pipe", "node", plain());
    d2n_pipe               = loadRenderPipeline("d2n_pipe", "node", plain());
    dwarp_pipe             = loadRenderPipeline("dwarp_pipe", "node", plain());
    dwarp_nu_pipe          = loadRenderPipeline("dwarp_nu_pipe", "node", plain());
    warp_pipe              = loadRenderPipeline("warp_pipe", "node", plain());
    levels_pipe            = loadRenderPipeline("levels_pipe", "node", plain());
    levels_nu_pipe         = loadRenderPipeline("levels_nu_pipe", "node", plain());
    cells1_pipe            = loadRenderPipeline("cells1_pipe", "node", plain());
    cells2_pipe            = loadRenderPipeline("cells2_pipe", "node", plain());
    cells3_pipe            = loadRenderPipeline("cells3_pipe", "node", plain());
    crystal1_pipe          = loadRenderPipeline("crystal1_pipe", "node", plain());
    square_pipe            = loadRenderPipeline("square_pipe", "node", plain());
    disc_pipe              = loadRenderPipeline("disc_pipe", "node", plain());
    paraboloid_pipe        = loadRenderPipeline("paraboloid_pipe", "node", plain());
    bell_pipe              = loadRenderPipeline("bell_pipe", "node", plain());
    gauss_pipe             = loadRenderPipeline("gauss_pipe", "node", plain());
    thorn_pipe             = loadRenderPipeline("thorn_pipe", "node", plain());
    pyramid_pipe           = loadRenderPipeline("pyramid_pipe", "node", plain());
    transform_pipe         = loadRenderPipeline("transform_pipe", "node", plain());
    cartesian_2_polar_pipe = loadRenderPipeline("cartesian_2_polar_pipe", "node", plain());
    polar_2_cartesian_pipe = loadRenderPipeline("polar_2_cartesian_pipe", "node", plain());

    // Sixteen pipelines come from four program pairs, because a row changes only the render state.
    // For example, row 2 with n = 3 loads the "tiling_pipe3" programs with the subtracting state
    // into tiling[2][2].
    for(int row = 0; row < 4; ++row)
      for(int n = 1; n <= 4; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "tiling_pipe%d", n);
        tiling[row][n - 1] = loadRenderPipeline(name, name, tilingState(row));
      }

    dilation_v0_pipe = loadRenderPipeline("dilation_v0_pipe", "node", plain());
    dilation_v1_pipe = loadRenderPipeline("dilation_v1_pipe", "node", plain());

    curvature_pipe    = loadRenderPipeline("curvature_pipe", "node", plain());
    gradient_lin_pipe = loadRenderPipeline("gradient_lin_pipe", "node", plain());
    gradient_map_pipe = loadRenderPipeline("gradient_map_pipe", "node", plain());
    mirror_pipe       = loadRenderPipeline("mirror_pipe", "node", plain());
    randf_pipe        = loadRenderPipeline("randf_pipe", "node", plain());
    rand_rgba_pipe    = loadRenderPipeline("rand_rgba_pipe", "node", plain());
    fract_noise_pipe  = loadRenderPipeline("fract_noise_pipe", "node", plain());
    polygon_pipe      = loadRenderPipeline("polygon_pipe", "node", plain());

    // A pass set holds several pipelines under one base name, so these two go through loadPassSet,
    // while the distance finish between them is a single full-screen pass.
    dist_pipe       = loadPassSet("dist_pipe");
    dist_finit_pipe = loadRenderPipeline("dist_finit_pipe", "node", plain());
    fill_pipe       = loadPassSet("fill_pipe");

    fill_to_size_pipe = loadRenderPipeline("fill_to_size_pipe", "node", plain());
    fill_to_grad_pipe = loadRenderPipeline("fill_to_grad_pipe", "node", plain());
    fill_to_pos_pipe  = loadRenderPipeline("fill_to_pos_pipe", "node", plain());
    fill_to_clr_pipe  = loadRenderPipeline("fill_to_clr_pipe", "node", plain());
    fill_to_rnd_pipe  = loadRenderPipeline("fill_to_rnd_pipe", "node", plain());
    // The name carries the number of source images and the index is one less: n = 3 loads
    // "fill_map3_pipe" into fill_map_pipe[2].
    for(int n = 1; n <= 4; ++n) {
      char name[32];
      std::snprintf(name, sizeof(name), "fill_map%d_pipe", n);
      fill_map_pipe[n - 1] = loadRenderPipeline(name, "node", plain());
    }

    mix_pipe         = loadRenderPipeline("mix_pipe", "node", plain());
    stack_above_pipe = loadRenderPipeline("stack_above_pipe", "node", plain());
    // Unlike its neighbours this one adds to the target, so what the target holds beforehand is
    // part of the result.
    premul_pipe      = loadRenderPipeline("premul_pipe", "node", additive());
    type_deduce_pipe = device.pipeline(load(device, "type_deduce_pipe.comp.sprv"));
  } catch(...) {
    // The destructor does not run for an object whose constructor throws, so the pointer has to be
    // cleared here; otherwise instance() would hand out a destroyed library. The exception then
    // continues to the creator.
    registered = nullptr;
    throw;
  }
}

PipelineLibrary::~PipelineLibrary() {
  // compare_exchange_strong needs a modifiable variable for the expected value, since it writes
  // the current one back on a mismatch. The exchange clears the pointer only if it still names
  // this object, so destroying an older library leaves a newer registration alone.
  PipelineLibrary* self = this;
  registered.compare_exchange_strong(self, nullptr);
}

// Callers must handle null and must not delete the result; loading the pointer does not keep the
// library alive.
PipelineLibrary* PipelineLibrary::instance() { return registered.load(); }

Tempest::RenderState PipelineLibrary::plain() { return Tempest::RenderState(); }

// Colour becomes source * a + target * (1 - a). With source 0.8, a = 0.25 and target 0.4 that is
// 0.2 + 0.3 = 0.5.
Tempest::RenderState PipelineLibrary::alpha() {
  Tempest::RenderState s;
  s.setBlendSource(Tempest::RenderState::BlendMode::SrcAlpha);
  s.setBlendDest(Tempest::RenderState::BlendMode::OneMinusSrcAlpha);
  return s;
}

// Alpha gets its own factors so that coverage grows correctly: 0.5 laid over 0.5 gives 0.5 + 0.5 *
// 0.5 = 0.75. If the source alpha were weighted by itself as the colour is, the result would be
// 0.25 + 0.25 = 0.5.
Tempest::RenderState PipelineLibrary::over() {
  Tempest::RenderState s = alpha();
  s.setAlphaBlend(Tempest::RenderState::BlendMode::One, Tempest::RenderState::BlendMode::OneMinusSrcAlpha);
  return s;
}

// Both factors are One, so the source is added at full strength and its alpha does not weight the
// colour.
Tempest::RenderState PipelineLibrary::additive() {
  Tempest::RenderState s;
  s.setBlendSource(Tempest::RenderState::BlendMode::One);
  s.setBlendDest(Tempest::RenderState::BlendMode::One);
  return s;
}

// Rows 2 and 3 start from the additive state to have blending on with unit factors, then change
// only the operation.
Tempest::RenderState PipelineLibrary::tilingState(int row) {
  switch(row) {
  case 0:
    return alpha();
  case 1:
    return additive();
  case 2: {
    Tempest::RenderState s = additive();
    // Reverse subtraction takes the source from the target: a target of 0.7 and a cell of 0.2
    // leave 0.5. The ordinary subtraction would give the opposite sign.
    s.setBlendOp(Tempest::RenderState::BlendOp::ReverseSubtract);
    return s;
  }
  // Row 3 lands here, as would any number outside 0 to 2.
  default: {
    Tempest::RenderState s = additive();
    s.setBlendOp(Tempest::RenderState::BlendOp::Max);
    return s;
  }
  }
}

// The fragment name comes first and the vertex name second: ("blur_pipe", "node") loads
// "node.vert.sprv" and "blur_pipe.frag.sprv". The suffix takes 10 of the 64 bytes and the
// terminator one, so a base name may have up to 53 characters; snprintf would cut a longer one and
// the lookup would then use the wrong name.
Tempest::RenderPipeline PipelineLibrary::loadRenderPipeline(const char* frag, const char* vert,
                                                            const Tempest::RenderState& state) {
  char vs[64];
  char fs[64];
  std::snprintf(vs, sizeof(vs), "%s.vert.sprv", vert);
  std::snprintf(fs, sizeof(fs), "%s.frag.sprv", frag);
  return device.pipeline(Tempest::Topology::Triangles, state, load(device, vs), load(device, fs));
}

Tempest::RenderPipeline PipelineLibrary::loadFillPipeline(const char* frag) {
  return loadRenderPipeline(frag, "fill_pipe", plain());
}

// Can be const because it only reads the pipeline members and works through the device reference.
// The formats must match those the stroke passes later draw into, since a pipeline is compiled per
// format.
void PipelineLibrary::buildStrokePipelines(Tempest::TextureFormat strokeFormat) const {
  using Tempest::TextureFormat;
  const TextureFormat stroke[] = {strokeFormat};
  // The list holds pointers so that the members themselves are built, not copies. The mask pass
  // belongs here, and not with the painted images below, because a mask shares the stroke's
  // format.
  for(const Tempest::RenderPipeline* p :
      {&brush_uv_v1, &brush_3d_v1, &brush_uv_v0, &brush_3d_v0, &fill, &imm_pipe, &apply_mask_pipe})
    device.buildPipeline(*p, stroke);
  const TextureFormat painted[] = {TextureFormat::RGBA8};
  device.buildPipeline(apply_brush_pipe, painted);
  device.buildPipeline(cancel_paint_pipe, painted);
  // The channels of 8- and 16-bit sets, colour and grey.
  for(TextureFormat f : {TextureFormat::R8, TextureFormat::RGBA8, TextureFormat::R16, TextureFormat::RGBA16}) {
    const TextureFormat channel[] = {f};
    device.buildPipeline(dilation_v0_pipe, channel);
  }
}

// Each name is formatted into the same buffer and loaded before the next one overwrites it. For
// "dist_pipe" the fragment programs are "dist_pipe_p0", "dist_pipe_p1" and, where supported,
// "dist_pipe_p2".
PipelineLibrary::PassSet PipelineLibrary::loadPassSet(const char* name) {
  char    buf[64];
  PassSet set;
  std::snprintf(buf, sizeof(buf), "%s_p0", name);
  set.p0 = loadFillPipeline(buf);
  std::snprintf(buf, sizeof(buf), "%s_p1", name);
  set.p1 = loadFillPipeline(buf);
  // The reporting step writes a storage buffer from a fragment program. On devices that cannot do
  // so p2 stays empty, while p2Compute below is loaded regardless of this feature.
  if(device.properties().fragmentStoresAndAtomics) {
    std::snprintf(buf, sizeof(buf), "%s_p2", name);
    set.p2 = loadFillPipeline(buf);
  }
  std::snprintf(buf, sizeof(buf), "%s_p2.comp.sprv", name);
  set.p2Compute = device.pipeline(load(device, buf));
  return set;
}

// The suffix goes on all three names. The tri-planar projection draws the mesh and so needs a
// vertex program of its own, found under the same suffixed name; the two full-screen projections
// share "node".
PipelineLibrary::MergeSet PipelineLibrary::loadMergeSet(const Tempest::RenderState& state, bool unblended) {
  const char* suffix = unblended ? "_u" : "";
  char        paint[64], uv[64], tri[64];
  std::snprintf(paint, sizeof(paint), "merge_paint_pipe%s", suffix);
  std::snprintf(uv, sizeof(uv), "merge_pipe_uv%s", suffix);
  std::snprintf(tri, sizeof(tri), "merge_pipe_tri%s", suffix);
  MergeSet set;
  set.paint = loadRenderPipeline(paint, "node", state);
  set.uv    = loadRenderPipeline(uv, "node", state);
  set.tri   = loadRenderPipeline(tri, tri, state);
  return set;
}
