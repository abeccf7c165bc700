#version 450
#extension GL_GOOGLE_include_directive : require
// Round cells: bright at each feature point, falling off with the distance to the nearest one.
#include "generator.glsl"
#include "procedural.glsl"
#include "cellular.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
} ubo;

void main() {
  Cells c = featurePoints(texcoord, ubo.scale, ubo.disorder);
  float d = 1.0;
  for(int i = 0; i < 16; ++i) {
    vec2 v = c.point[i] - c.f;
    d      = min(d, dot(v, v));
  }
  outColor = vec4(sqrt(max(1.0 - d, 0.0)));
}
