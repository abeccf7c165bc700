#version 450
#extension GL_GOOGLE_include_directive : require
// Resamples the source into polar coordinates: u is the angle around the centre, v the distance.
#include "resample.glsl"

void main() {
  vec2 p   = (texcoord - 0.5) * 2.0;
  outColor = texture(src, vec2((atan(p.y, p.x) / Pi + 1.0) * 0.5, length(p)));
}
