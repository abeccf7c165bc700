#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Tempest {

// What the graphics layer needs to know of one SPIR-V module to build pipeline layouts: its
// stage, the resources it binds in descriptor set 0, the size of its push-constant block,
// its vertex inputs, the work-group size of a compute program and the patch size of a
// tessellation control program.
//
// Throws std::system_error with GraphicsErrc::InvalidShaderModule for anything that is not a
// well-formed module with one entry point, or that uses descriptor sets other than 0.
class SpirvReflection {
  public:
    enum class Stage : uint8_t {
      Vertex,
      TessControl,
      TessEvaluation,
      Geometry,
      Fragment,
      Compute,
    };

    enum class BindingType : uint8_t {
      CombinedImageSampler,
      SampledImage,
      Sampler,
      StorageImage,
      UniformBuffer,
      StorageBuffer,
    };

    enum class ScalarKind : uint8_t {
      Float,
      Int,
      Uint,
    };

    struct Binding {
        uint32_t    binding = 0;
        BindingType type    = BindingType::CombinedImageSampler;
        uint32_t    count   = 1;
        // Storage buffers whose every member is declared readonly.
        bool readOnly = false;
        // SPIR-V image format of a storage image (0 when the program leaves it unknown).
        uint32_t    imageFormat = 0;
        std::string name;
    };

    struct VertexInput {
        uint32_t   location   = 0;
        uint32_t   components = 1;
        ScalarKind kind       = ScalarKind::Float;
    };

    SpirvReflection(const void* data, size_t size);

    Stage       stage = Stage::Vertex;
    std::string entryPoint;
    uint32_t    version = 0;
    // Sorted by binding number.
    std::vector<Binding> bindings;
    uint32_t             pushConstantSize = 0;
    // Sorted by location; built-in inputs are not listed.
    std::vector<VertexInput> vertexInputs;
    std::array<uint32_t, 3>  localSize      = {1, 1, 1};
    uint32_t                 outputVertices = 0;
};

const char* stageName(SpirvReflection::Stage s);

}
