#version 450
#extension GL_GOOGLE_include_directive : require
// One random colour per block of a size x size grid.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  vec2  size;
  float disorder;
} ubo;

void main() {
  vec2 c   = floor(texcoord * ubo.size);
  outColor = vec4(rand(c.x, c.y, ubo.disorder + 0.0), rand(c.x, c.y, ubo.disorder + 14.0),
                  rand(c.x, c.y, ubo.disorder + 27.0), rand(c.x, c.y, ubo.disorder + 89.0));
}
