#version 450
#extension GL_GOOGLE_include_directive : require
// A rectangle of half-extent size.
#include "shape.glsl"

float shape(vec2 q, vec2 size) {
  return abs(q.x) < size.x && abs(q.y) < size.y ? 1.0 : 0.0;
}
