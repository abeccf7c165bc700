#version 450
#extension GL_GOOGLE_include_directive : require
// One latitude slice of the diffuse irradiance of an environment: the light of a ring of
// directions weighted by their cosine to the pixel's direction. The additive blend sums the
// slices; alpha counts the samples.
#include "equirect.glsl"

layout(binding = 0) uniform sampler2D enviroment;

layout(push_constant) uniform Push {
  int iCurrent;
  int iMax;
} push;

layout(location = 0) in vec2 texcoord;
layout(location = 0) out vec4 outColor;

void main() {
  vec3  r   = directionOf(texcoord);
  float lat = asin((float(push.iCurrent) / float(push.iMax)) * 2.0 - 1.0);
  int   m   = 1 + int(float(push.iMax - 1) * cos(lat));
  vec4  sum = vec4(0.0);
  for(int j = 0; j < m; ++j) {
    vec3  d = direction(float(j) / float(m) * EnvTwoPi, lat);
    float c = dot(r, d);
    if(c > 0.0)
      sum += vec4(c * textureLod(enviroment, coordOf(d), 0.0).rgb, 1.0);
  }
  outColor = sum;
}
