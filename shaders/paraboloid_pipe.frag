#version 450
#extension GL_GOOGLE_include_directive : require
// A paraboloid: 1 - l^2 inside the ellipse of radii size.
#include "shape.glsl"

float shape(vec2 q, vec2 size) {
  float l = length(q / size);
  return l <= 1.0 ? 1.0 - l * l : 0.0;
}
