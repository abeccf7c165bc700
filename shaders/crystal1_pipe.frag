#version 450
#extension GL_GOOGLE_include_directive : require
// Crystals: the distance to the second nearest feature point minus that to the nearest.
#include "generator.glsl"
#include "procedural.glsl"
#include "cellular.glsl"

layout(push_constant) uniform Ubo {
  vec2  scale;
  float disorder;
} ubo;

void main() {
  Cells c  = featurePoints(texcoord, ubo.scale, ubo.disorder);
  ivec4 n  = nearestFour(c);
  outColor = vec4(length(c.f - c.point[n.y]) - length(c.f - c.point[n.x]));
}
