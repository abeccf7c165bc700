#version 450
#extension GL_GOOGLE_include_directive : require
// Octaves of gradient noise, each at twice the frequency of the previous one.
#include "generator.glsl"
#include "procedural.glsl"

layout(push_constant) uniform Ubo {
  float rougness;
  float opacity;
  int   minLvl;
  int   maxLvl;
  float disorder;
} ubo;

void main() {
  float sum       = 0.0;
  float amplitude = 1.0;
  float s         = 1.0;
  for(int i = 0; i <= ubo.maxLvl; ++i) {
    float l = 2.0 * gradientNoise(texcoord, vec2(s), ubo.disorder) - 1.0;
    if(i >= ubo.minLvl)
      sum += l * amplitude;
    amplitude *= ubo.rougness * 0.5;
    s *= 2.0;
  }
  outColor = vec4((0.5 * sum + 0.5) * ubo.opacity);
}
