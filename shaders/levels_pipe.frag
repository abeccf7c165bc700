#version 450
#extension GL_GOOGLE_include_directive : require
// Levels with constant ranges.
#include "levels.glsl"

layout(binding = 0) uniform sampler2D src;

layout(push_constant) uniform UboWarp {
  vec4 srcMin;
  vec4 srcMid;
  vec4 srcMax;
  vec4 dstMin;
  vec4 dstMax;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  outColor = levels(texture(src, texcoord), ubo.srcMin, ubo.srcMid, ubo.srcMax, ubo.dstMin, ubo.dstMax);
}
