#version 450
#extension GL_GOOGLE_include_directive : require
// A linear ramp repeated `tiling` times across the texture in one of four directions, peaking at
// `position` within each repeat.
#include "generator.glsl"

layout(push_constant) uniform Ubo {
  float tiling;
  float position;
  float rotation;
} ubo;

void main() {
  int   dir = int(ubo.rotation);
  float x   = dir == 0 ? texcoord.x : dir == 1 ? texcoord.y : dir == 2 ? 1.0 - texcoord.x : dir == 3 ? 1.0 - texcoord.y : 0.0;
  x         = fract(x * ubo.tiling);
  float v   = x < ubo.position ? 1.0 - (ubo.position - x) / ubo.position : 1.0 - (x - ubo.position) / (1.0 - ubo.position);
  outColor  = vec4(v);
}
