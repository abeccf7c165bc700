#version 450
#extension GL_GOOGLE_include_directive : require
// A one-dimensional Gaussian blur along dir (one pixel a step) over r pixels either side.
#include "gaussian.glsl"

layout(binding = 0) uniform sampler2D src;

layout(push_constant) uniform UboBlur {
  vec2  dir;
  float r;
} ubo;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec4  sum    = texture(src, texcoord);
  float weight = 1.0;
  for(float x = 1.0; x <= ubo.r; x += 1.0) {
    float w = gaussWeight(x, ubo.r);
    sum += (texture(src, texcoord + x * ubo.dir) + texture(src, texcoord - x * ubo.dir)) * w;
    weight += 2.0 * w;
  }
  outColor = sum / weight;
}
