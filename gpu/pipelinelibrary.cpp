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
