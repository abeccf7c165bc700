#version 450
#extension GL_GOOGLE_include_directive : require
// Gradient noise over a scale.x x scale.y lattice.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
} ubo;

void main() {
  outColor = vec4(gradientNoise(texcoord, ubo.scale, ubo.disorder));
}
