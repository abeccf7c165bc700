#version 450
#extension GL_GOOGLE_include_directive : require
// The inverse of the polar resampling: u is read as the angle, v as the distance from the centre.
#include "resample.glsl"

void main() {
  float a  = (texcoord.x - 0.5) * 2.0 * Pi;
  outColor = texture(src, 0.5 + vec2(cos(a), sin(a)) * texcoord.y * 0.5);
}
