#version 450
#extension GL_GOOGLE_include_directive : require
// The mesh traced through its bounding-volume tree: the position where the pixel's ray first
// meets a triangle, or (0, 0, 0, 1) where it meets none.
#include "raytrace.glsl"

layout(push_constant) uniform Scene {
  mat4  mvpInv;
  float tEnd;
} ubo;

layout(location = 0) in vec2 screen;
layout(location = 0) out vec4 outColor;

vec3 unproject(vec2 s, float depth) {
  vec4 p = ubo.mvpInv * vec4(s, depth, 1.0);
  return p.xyz / p.w;
}

void main() {
  vec3  origin = unproject(screen, 0.0);
  vec3  dir    = normalize(unproject(screen, 1.0) - origin);
  float t;
  uint  hit = rtTrace(origin, dir, ubo.tEnd, RtNoHit, false, t);
  outColor  = hit == RtNoHit ? vec4(0.0, 0.0, 0.0, 1.0) : vec4(origin + dir * t, 1.0);
}
