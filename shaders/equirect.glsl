// Directions and texture coordinates of an equirectangular environment map.
const float EnvPi    = 3.14159;
const float EnvTwoPi = 6.28319;

vec3 direction(float longitude, float latitude) {
  return vec3(sin(longitude) * cos(latitude), cos(longitude) * cos(latitude), sin(latitude));
}

vec3 directionOf(vec2 uv) {
  return direction(uv.x * EnvTwoPi - EnvPi, (0.5 - uv.y) * EnvPi);
}

vec2 coordOf(vec3 d) {
  d = normalize(d);
  return vec2((atan(d.x, d.y) + EnvPi) / EnvTwoPi, 0.5 - atan(d.z, length(d.xy)) / EnvPi);
}
