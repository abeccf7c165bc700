#version 450
#extension GL_GOOGLE_include_directive : require
// Blends the first texture into the second by a constant factor.
#include "binary.glsl"

layout(push_constant) uniform UboMerge {
  float opacity;
} ubo;

void main() {
  outColor = mix(texture(targ0, texcoord), texture(targ1, texcoord), ubo.opacity);
}
