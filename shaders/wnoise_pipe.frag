#version 450
#extension GL_GOOGLE_include_directive : require
// White noise: an independent value per pixel position.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  float disorder;
} ubo;

void main() {
  float v  = rand(texcoord.x, texcoord.y, ubo.disorder);
  outColor = vec4(v);
}
