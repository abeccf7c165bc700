#version 450
#extension GL_GOOGLE_include_directive : require
// White noise squared: mostly dark with sparse bright pixels.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  float disorder;
} ubo;

void main() {
  float w  = rand(texcoord.x, texcoord.y, ubo.disorder);
  outColor = vec4(w * w);
}
