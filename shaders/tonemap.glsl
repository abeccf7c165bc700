// The views' tone mapping (exposure, then an extended Reinhard curve on the luminance) and the
// sRGB encoding that follows it.
const vec3 LuminanceWeights = vec3(0.2126, 0.7152, 0.0722);

vec3 srgbEncode(vec3 c) {
  return pow(c, vec3(0.4545454));
}

vec3 srgbDecode(vec3 c) {
  return pow(c, vec3(2.2));
}

// A colour without luminance is black: dividing by its luminance would give NaN.
vec3 toneMap(vec3 c, float exposure) {
  c       = c * exposure;
  float L = dot(c, LuminanceWeights);
  if(L <= 0.0)
    return vec3(0.0);
  float Lm = L * (1.0 + L / 1.0) / (1.0 + L);
  return srgbEncode(c * (Lm / L));
}
