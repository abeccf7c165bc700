#version 450
#extension GL_GOOGLE_include_directive : require
// A four-sided pyramid of half-extent size, within its own cell.
#include "shape.glsl"

float shape(vec2 q, vec2 size) {
  q = abs(q);
  if(q.x <= 1.0 && q.y <= 1.0)
    return max(1.0 - max(q.x / size.x, q.y / size.y), 0.0);
  return 0.0;
}
