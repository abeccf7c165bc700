#version 450
#extension GL_GOOGLE_include_directive : require
// Shifts the source against the slope of a height map.
#include "heightnormal.glsl"

layout(binding = 0) uniform sampler2D src;
layout(binding = 1) uniform sampler2D map;

layout(push_constant) uniform UboWarp {
  vec2  texSz;
  float intensity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec3 n   = heightNormal(map, texcoord, ubo.texSz, ubo.intensity);
  outColor = texture(src, texcoord - n.xy);
}
