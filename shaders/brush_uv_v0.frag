#version 450
#extension GL_GOOGLE_include_directive : require
// The segment brush in UV space; positions and radius in pixels of the whole UV layout, of
// which the target holds one tile. The tile rides in the normals' fourth components.
#include "brushv0.glsl"

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec2  tile = vec2(ubo.norm[0].w, ubo.norm[1].w);
  vec3  p    = vec3(texcoord * ubo.tileSize + tile * vec2(ubo.tileSize.x, -ubo.tileSize.y), 0.0);
  float d = segmentDistance(p, vec3(ubo.pos[0].xy, 0.0), vec3(ubo.pos[1].xy, 0.0));
  outColor = vec4(1.0, 1.0, 1.0, clamp(ubo.R - d + 0.5, 0.0, 1.0));
}
