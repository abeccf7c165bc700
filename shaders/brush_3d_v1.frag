#version 450
#extension GL_GOOGLE_include_directive : require
// The dab brush on the mesh: positions in object space, dabs weighted by how far the surface
// turns away from the dab's normal.
#include "brushdabs.glsl"

layout(location = 0) in vec3 objPos;
layout(location = 1) in vec3 objNormal;

float dabAt(Point d) {
  vec3 pos = mirrored(objPos);
  vec3 n   = mirroredNormal(objNormal);
  float ln = length(n);
  float ld = length(d.norm);
  if(ln < 0.001 || ld < 0.001)
    return 0.0;
  float k = smoothstep(0.0, 0.1, dot(d.norm, n) / (ln * ld));

  vec3  o  = (d.pos - pos) / d.R;
  float a  = falloff(length(o)) * k;
  vec3  v1 = abs(n.z) < abs(n.x) ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3  oX = cross(v1, n);
  vec3  oY = cross(oX, n);
  vec2 tip = rotateTip(vec2(dot(o, normalize(oY)), dot(o, normalize(oX))), d.angle);
  tip.y    = -tip.y;
  return max(0.0, a) * tipSample(tip) * d.flow;
}
