#version 450
#extension GL_GOOGLE_include_directive : require
// The segment brush on the mesh: a capsule in object space whose edge is one pixel wide on
// screen.
#include "brushv0.glsl"

layout(location = 0) in vec3 objPos;
layout(location = 1) in vec3 objNormal;
layout(location = 0) out vec4 outColor;

void main() {
  float d    = segmentDistance(objPos, ubo.pos[0].xyz, ubo.pos[1].xyz);
  float edge = max(fwidth(d), 1e-6);
  outColor   = vec4(1.0, 1.0, 1.0, clamp((ubo.R - d) / edge + 0.5, 0.0, 1.0));
}
