#include "gpu/pipelinelibrary.h"

#include "gpu/embeddedshaders.h"

#include <atomic>
#include <cstdio>

namespace {

std::atomic<PipelineLibrary*> registered{nullptr};

Tempest::Shader load(Tempest::Device& device, const char* fileName) {
  const auto blob = EmbeddedShaders::get(fileName);
  return device.shader(blob.data, size_t(blob.size));
}

}

PipelineLibrary::PipelineLibrary(Tempest::Device& device) : device(device) {
  registered = this;
  try {
    readpixel = device.pipeline(load(device, "readpixel.comp.sprv"));

    imm_pipe       = loadRenderPipeline("imm_pipe", "node", plain());
    uv_pipe        = loadRenderPipeline("uv_pipe", "node", plain());
    tex_pipe       = loadRenderPipeline("tex_pipe", "node", plain());
    set_alpha_pipe = loadRenderPipeline("set_alpha_pipe", "node", plain());

    perlin_pipe      = loadRenderPipeline("perlin_pipe", "node", plain());
    simplex_pipe     = loadRenderPipeline("simplex_pipe", "node", plain());
    wnoise_pipe      = loadRenderPipeline("wnoise_pipe", "node", plain());
    bnoise_pipe      = loadRenderPipeline("bnoise_pipe", "node", plain());
    anoise_pipe      = loadRenderPipeline("anoise_pipe", "node", plain());
    cells1_pipe      = loadRenderPipeline("cells1_pipe", "node", plain());
    cells2_pipe      = loadRenderPipeline("cells2_pipe", "node", plain());
    cells3_pipe      = loadRenderPipeline("cells3_pipe", "node", plain());
    crystal1_pipe    = loadRenderPipeline("crystal1_pipe", "node", plain());
    square_pipe      = loadRenderPipeline("square_pipe", "node", plain());
    disc_pipe        = loadRenderPipeline("disc_pipe", "node", plain());
    paraboloid_pipe  = loadRenderPipeline("paraboloid_pipe", "node", plain());
    bell_pipe        = loadRenderPipeline("bell_pipe", "node", plain());
    gauss_pipe       = loadRenderPipeline("gauss_pipe", "node", plain());
    thorn_pipe       = loadRenderPipeline("thorn_pipe", "node", plain());
    pyramid_pipe     = loadRenderPipeline("pyramid_pipe", "node", plain());
    randf_pipe       = loadRenderPipeline("randf_pipe", "node", plain());
    rand_rgba_pipe   = loadRenderPipeline("rand_rgba_pipe", "node", plain());
    fract_noise_pipe = loadRenderPipeline("fract_noise_pipe", "node", plain());
    polygon_pipe     = loadRenderPipeline("polygon_pipe", "node", plain());
  }
  catch(...) {
    registered = nullptr;
    throw;
  }
}

PipelineLibrary::~PipelineLibrary() {
  PipelineLibrary* self = this;
  registered.compare_exchange_strong(self, nullptr);
}

PipelineLibrary* PipelineLibrary::instance() {
  return registered.load();
}

Tempest::RenderState PipelineLibrary::plain() {
  return Tempest::RenderState();
}

Tempest::RenderState PipelineLibrary::alpha() {
  Tempest::RenderState s;
  s.setBlendSource(Tempest::RenderState::BlendMode::SrcAlpha);
  s.setBlendDest(Tempest::RenderState::BlendMode::OneMinusSrcAlpha);
  return s;
}

Tempest::RenderState PipelineLibrary::additive() {
  Tempest::RenderState s;
  s.setBlendSource(Tempest::RenderState::BlendMode::One);
  s.setBlendDest(Tempest::RenderState::BlendMode::One);
  return s;
}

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
