#include "gpu/resources.h"

#include "gpu/gpuexec.h"

#include <atomic>

namespace {

std::atomic<Resources*> registered{nullptr};

Tempest::VertexBuffer<Resources::Vertex> makeSkyQuad(Tempest::Device& device) {
  const float      corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
  Resources::Vertex v[6]         = {};
  for(size_t i = 0; i < 6; ++i) {
    v[i].position[0] = corners[i][0];
    v[i].position[1] = corners[i][1];
  }
  return device.vbo(v, 6);
}

}

Resources::DataFileError::DataFileError(const std::string& path, const std::string& reason)
  : std::runtime_error("unable to load \"" + path + "\": " + reason), file(path) {}

Resources::Resources(Tempest::Device& device) : Resources(device, Setup()) {}

Resources::Resources(Tempest::Device& device, const Setup& setup) : GpuContext(device) {
  auto done = [&](Step s) {
    if(setup.stepDone)
      setup.stepDone(s);
  };
  done(Step::PipelinesBuilt);

  Resources* expected = nullptr;
  if(!registered.compare_exchange_strong(expected, this))
    throw std::logic_error("resources already built");
  done(Step::Registered);

  try {
    if(setup.capabilities)
      attachmentFormats = AttachmentFormats::forDevice(*setup.capabilities);

    skyQuad = makeSkyQuad(device);
    done(Step::SkyQuadBuilt);

    try {
      environment = loadEnvironment(*this, setup.environmentPath);
    }
    catch(const std::exception& e) {
      throw DataFileError(setup.environmentPath, e.what());
    }
    done(Step::EnvironmentLoaded);

    const auto lutFormat = attachmentFormats.rows[AttachmentFormats::Float32][2];
    brdfLut              = device.attachment(lutFormat, BrdfLutSize, BrdfLutSize, false);
    GpuExec(*this).renderBrdfLut(brdfLut);
    done(Step::BrdfLutDrawn);
  }
  catch(...) {
    device.waitIdle();
    registered = nullptr;
    throw;
  }
}

Resources::~Resources() {
  device.waitIdle();
  registered = nullptr;
}

Resources* Resources::instance() {
  return registered.load();
}
