#version 450
#extension GL_GOOGLE_include_directive : require
// One random grey per block of a size x size grid.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  vec2  size;
  float disorder;
} ubo;

void main() {
  vec2 c   = floor(texcoord * ubo.size);
  outColor = vec4(rand(c.x, c.y, ubo.disorder));
}
