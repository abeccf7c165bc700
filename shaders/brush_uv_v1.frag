#version 450
#extension GL_GOOGLE_include_directive : require
// The dab brush in UV space: positions in pixels of the target.
#include "brushdabs.glsl"

layout(location = 0) in vec2 texcoord;

float dabAt(Point d) {
  vec2 pos = mirrored(vec3(texcoord * ubo.tileSize, 0.0)).xy;
  vec2 o   = (d.pos.xy - pos) / (d.R * max(ubo.tileSize.x, ubo.tileSize.y));
  float a  = falloff(length(o));
  return max(0.0, a) * tipSample(rotateTip(o, d.angle)) * d.flow;
}
