#version 450
#extension GL_GOOGLE_include_directive : require
// Ambient occlusion: the share of 128 rays over the hemisphere around the normal that escape
// within the bounds' diagonal. The Hammersley set is turned about the normal by a random angle
// per pixel, so that neighbouring texels sample different directions.
#include "bakeray.glsl"
#include "bakeraysurface.glsl"
#include "procedural.glsl"

const uint Samples = 128u;

vec2 hammersley(uint i) {
  return vec2(float(i) / float(Samples), float(bitfieldReverse(i)) * 2.3283064365386963e-10);
}

void main() {
  vec3 org, normal;
  uint skip;
  if(!rayStart(org, normal, skip)) {
    outColor = vec4(0.0);
    return;
  }
  vec3  n     = normalize(normal);
  vec3  up    = abs(n.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3  t     = normalize(cross(up, n));
  vec3  b     = cross(n, t);
  float angle = rand(gl_FragCoord.x, gl_FragCoord.y, 0.0) * 2.0 * 3.14159;

  uint hits = 0u;
  for(uint i = 0u; i < Samples; ++i) {
    vec2  xi  = hammersley(i);
    float s   = sqrt(max(0.0, 1.0 - xi.x * xi.x));
    float phi = 6.28319 * xi.y + angle;
    vec3  dir = t * (cos(phi) * s) + b * (sin(phi) * s) + n * xi.x;
    float tHit;
    if(rtTrace(org, dir, ubo.tEnd, skip, true, tHit) != RtNoHit)
      ++hits;
  }
  float ao = 1.0 - float(hits) / float(Samples);
  outColor = vec4(ao);
}
