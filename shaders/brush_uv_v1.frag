#version 450
#extension GL_GOOGLE_include_directive : require
// The dab brush in UV space. Dab positions are in pixels of the whole UV layout, where tile
// (u, v) spans x from u to u + 1 tile widths and y from -v to 1 - v tile heights (rows grow
// downwards, v upwards); the target holds only the tile being drawn, so dabs of other tiles
// stay out of it.
#include "brushdabs.glsl"

layout(location = 0) in vec2 texcoord;

float dabAt(Point d) {
  // Mirror planes lie within the tile.
  vec2 pos = mirrored(vec3(texcoord * ubo.tileSize, 0.0)).xy + ubo.tile * vec2(ubo.tileSize.x, -ubo.tileSize.y);
  vec2 o   = (d.pos.xy - pos) / (d.R * max(ubo.tileSize.x, ubo.tileSize.y));
  float a  = falloff(length(o));
  return max(0.0, a) * tipSample(rotateTip(o, d.angle)) * d.flow;
}
