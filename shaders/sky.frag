#version 450
#extension GL_GOOGLE_include_directive : require
// The environment seen through each pixel, tone-mapped as the meshes are.
#include "tonemap.glsl"

layout(std140, binding = 0) uniform UboScene {
  mat4 mvp; // the inverse of the view-projection
} ubo;
layout(binding = 1) uniform sampler2D enviroment;

layout(location = 0) in vec2 outPos;
layout(location = 0) out vec4 outColor;

const float Pi    = 3.14159;
const float TwoPi = 6.28319;

vec3 enviColor(vec3 ray) {
  vec3 r  = normalize(ray);
  vec2 uv = vec2(atan(r.y, r.x), atan(r.z, length(r.xy)));
  uv      = (uv + Pi) / TwoPi;
  uv.x    = -(uv.x + 0.25);
  return textureLod(enviroment, uv, 0.0).rgb;
}

void main() {
  vec4 v   = ubo.mvp * vec4(outPos, 1.0, 1.0);
  outColor = vec4(toneMap(enviColor(-v.xyz), 1.0), 1.0);
}
