#pragma once

#include "designer/materialbytecode.h"

#include <cstdint>
#include <vector>

namespace Tempest {
class Device;
class RenderPipeline;
}

// A bytecode made only of per-pixel arithmetic, translated into one SPIR-V fragment program
// that evaluates it in a single full-screen pass.
//
// The program's interface: "texcoord" (vec2, location 0) in, "outColor" (vec4, location 0) out
// with the value stored into channel 0. With n > 0 arguments, a push-constant block "Push" of
// n vec4 members "vec_i" at offsets 16 i and a uint "tmask" at 16 n, and one sampled texture
// "tex_i" at set 0, binding i per argument: argument i is vec_i when bit i of tmask is set,
// otherwise tex_i sampled at texcoord.
class FragmentProgram {
  public:
    // Most arguments a program may take: the push block of constants stays small.
    static constexpr size_t MaxArguments = 6;

    // True for at most MaxArguments arguments and only per-pixel instructions, storing channel 0
    // alone. Programs that read the caller's mask or the reserved register do not qualify: a
    // single pass has no value for them.
    static bool qualifies(const Designer::MaterialBytecode& bytecode);

    // The module of a qualifying bytecode; preview blocks are left out.
    static std::vector<uint32_t> toSpirv(const Designer::MaterialBytecode& bytecode);

    // The module drawn over the full-screen vertex program "node.vert.sprv", in the render
    // state of the GPU runtime's own node passes. Device errors propagate.
    static Tempest::RenderPipeline pipeline(Tempest::Device& device, const std::vector<uint32_t>& module);
};
