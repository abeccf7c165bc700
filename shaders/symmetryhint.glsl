// The band that shows a mirror plane of painting: red for X, green for Y, blue for Z, solid
// within half the thickness of the plane and fading out at the full thickness.
vec3 symmetryHint(vec3 c, vec3 p) {
  float t = scene.symmetryThickness;
  vec3  s = vec3(1.0) - smoothstep(vec3(t * 0.5), vec3(t), abs(p - scene.symmetry));
  if((scene.symmetryBit & 1u) == 0u)
    s.x = 0.0;
  if((scene.symmetryBit & 2u) == 0u)
    s.y = 0.0;
  if((scene.symmetryBit & 4u) == 0u)
    s.z = 0.0;
  vec3 hint = vec3(greaterThan(s, vec3(0.0)));
  return mix(c, hint, max(s.x, max(s.y, s.z)));
}
