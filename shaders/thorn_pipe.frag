#version 450
#extension GL_GOOGLE_include_directive : require
// A cone falling linearly to 0 at the ellipse of radii size.
#include "shape.glsl"

float shape(vec2 q, vec2 size) {
  return max(1.0 - length(q / size), 0.0);
}
