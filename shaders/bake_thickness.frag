#version 450
#extension GL_GOOGLE_include_directive : require
// Thickness: how far a ray into the surface (against the normal) travels before it leaves the
// mesh, as a fraction of the bounds' diagonal; 0 where it never meets the other side.
#include "bakeray.glsl"
#include "bakeraysurface.glsl"

void main() {
  vec3 org, normal;
  uint skip;
  float t;
  if(!rayStart(org, normal, skip) || rtTrace(org, -normalize(normal), ubo.tEnd, skip, false, t) == RtNoHit) {
    outColor = vec4(0.0);
    return;
  }
  float d  = t * ubo.scale;
  outColor = vec4(d, d, d, 1.0);
}
