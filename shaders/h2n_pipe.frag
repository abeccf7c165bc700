#version 450
#extension GL_GOOGLE_include_directive : require
// A normal map from a height map, alpha 0.
#include "heightnormal.glsl"

layout(binding = 0) uniform sampler2D hmap;

layout(push_constant) uniform UboH2N {
  vec2  texSz;
  float intensity;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = vec4(heightNormal(hmap, texcoord, ubo.texSz, ubo.intensity) * 0.5 + 0.5, 0.0);
}
