#version 450
#extension GL_GOOGLE_include_directive : require
// Object-space position scaled into the bounds; an axis along which the mesh is flat reads 0.5.
#include "bakeposition.glsl"

layout(location = 0) in vec3 objPos;
layout(location = 0) out vec4 outColor;

void main() {
  vec3  extent = ubo.bboxMax - ubo.bboxMin;
  bvec3 level  = lessThanEqual(extent, vec3(0.0));
  vec3  scaled = (objPos - ubo.bboxMin) / mix(extent, vec3(1.0), level);
  outColor     = vec4(mix(scaled, vec3(0.5), level), 1.0);
}
