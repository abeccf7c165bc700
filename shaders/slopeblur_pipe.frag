#version 450
#extension GL_GOOGLE_include_directive : require
// Blurs the source downhill along the map: a one-sided Gaussian.
#include "gaussian.glsl"
#include "slope.glsl"

void main() {
  vec2  dir    = slopeDir();
  vec4  sum    = texture(src, texcoord);
  float weight = 1.0;
  for(float x = 1.0; x <= ubo.r; x += 1.0) {
    float w = gaussWeight(x, ubo.r);
    sum += texture(src, texcoord + x * dir) * w;
    weight += w;
  }
  outColor = sum / weight;
}
