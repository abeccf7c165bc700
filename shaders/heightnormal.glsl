// The normal of a height map (its red component) from central differences, one texel either
// side; corr keeps the slope of a feature the same at any texture size.
vec3 heightNormal(sampler2D map, vec2 tc, vec2 texSz, float intensity) {
  vec2  step = 1.0 / texSz;
  vec2  corr = texSz / 512.0;
  float dX   = (texture(map, tc - vec2(step.x, 0.0)).r - texture(map, tc + vec2(step.x, 0.0)).r) * corr.x;
  float dY   = (texture(map, tc - vec2(0.0, step.y)).r - texture(map, tc + vec2(0.0, step.y)).r) * corr.y;
  return normalize(vec3(dX * intensity, dY * intensity, 1.0));
}
