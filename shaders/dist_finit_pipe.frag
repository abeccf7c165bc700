#version 450
#extension GL_GOOGLE_include_directive : require
// The distance field from the nearest-seed search: 1 at a seed, falling to 0 at maxDist
// (in texture coordinates, across the wrap); 0 where no seed was found.
#include "tiled.glsl"

layout(binding = 0) uniform sampler2D fillPass;

layout(push_constant) uniform UboDist {
  float maxDist;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4 s = texture(fillPass, texcoord);
  if(s.z <= 0.0) {
    outColor = vec4(0.0);
    return;
  }
  float d  = 1.0 - length(tiledOffset(texcoord, s.xy)) / ubo.maxDist;
  outColor = vec4(d, d, d, s.z);
}
