#version 450
#extension GL_GOOGLE_include_directive : require
// Cell edges: 1 within eWidth of the border between the nearest cell and one of the next three.
#include "generator.glsl"
#include "procedural.glsl"
#include "cellular.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float eWidth;
  float disorder;
} ubo;

float edge(Cells c, ivec4 n) {
  vec2 w0 = c.point[n.x];
  vec2 df = c.f - w0;
  for(int i = 1; i < 4; ++i) {
    vec2  dir = c.point[n[i]] - w0;
    float len = length(dir);
    if(len <= 0.0)
      return 0.0;
    if(len / 2.0 - dot(dir, df) / len < ubo.eWidth)
      return 1.0;
  }
  return 0.0;
}

void main() {
  Cells c  = featurePoints(texcoord, ubo.scale, ubo.disorder);
  outColor = vec4(edge(c, nearestFour(c)));
}
