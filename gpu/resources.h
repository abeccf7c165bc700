#pragma once

#include "gpu/environment.h"
#include "gpu/gpucontext.h"
#include "platform/gfx/abstractgraphicsapi.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/device.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

// The process-wide holder of what the program draws with: the GPU context (device, pipeline
// library, fallback textures, attachment formats, the full-screen quad), the sky quad, the
// default HDR environment and the BRDF lookup table. Built once at start-up on the UI thread and
// immutable afterwards, so worker threads read it freely.
class Resources : public GpuContext {
  public:
    using Vertex = GpuContext::Vertex;

    // Relative to the working directory, which start-up makes the executable's folder.
    static constexpr const char* DefaultEnvironmentPath = "data/hdri/urban_street_03_2k.hdr";
    static constexpr uint32_t    BrdfLutSize            = 256;

    // Construction steps, in the order they complete.
    enum class Step {
      PipelinesBuilt,    // pipeline library, fallbacks, attachment formats, quad
      Registered,        // instance() answers from here on
      SkyQuadBuilt,
      EnvironmentLoaded,
      BrdfLutDrawn,
    };

    struct Setup {
      std::string environmentPath = DefaultEnvironmentPath;
      // Answers the format questions instead of the device.
      std::optional<Tempest::AbstractGraphicsApi::Props> capabilities;
      // Called as each step completes.
      std::function<void(Step)> stepDone;
    };

    // A data file that cannot be read, named in the message.
    class DataFileError : public std::runtime_error {
      public:
        DataFileError(const std::string& path, const std::string& reason);
        const std::string& path() const { return file; }

      private:
        std::string file;
    };

    // Missing or broken data files throw DataFileError; a program missing from the embedded
    // table and device errors propagate as they are. Only one instance may exist at a time.
    explicit Resources(Tempest::Device& device);
    Resources(Tempest::Device& device, const Setup& setup);
    // Waits until the device is idle before anything is released.
    ~Resources();

    // Null until the pipeline library has been built, and again once the destructor has waited
    // for the device.
    static Resources* instance();

    // The full-screen quad: six vertices, the draw count of every full-screen pass.
    const Tempest::VertexBuffer<Vertex>& quadBuffer() const { return quad; }

    // The quad's positions with every other field zero: the 3D views' sky and overlays.
    Tempest::VertexBuffer<Vertex> skyQuad;
    Environment                   environment;
    // Split-sum BRDF terms (scale, bias) per view-angle cosine (u) and roughness (v), in the
    // float format for three components.
    Tempest::Attachment           brdfLut;
};
