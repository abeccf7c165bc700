#version 450
#extension GL_GOOGLE_include_directive : require
// A filled ellipse of radii size.
#include "shape.glsl"

float shape(vec2 q, vec2 size) {
  return length(q / size) <= 1.0 ? 1.0 : 0.0;
}
