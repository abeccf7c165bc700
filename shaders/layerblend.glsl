// The blend modes of layers and masks, and the "over" composite of a merge. Both the painted
// and the projected merges share them.

// b from source s and destination d, per component; an unknown mode gives s.
vec3 blendLayer(vec3 s, vec3 d, int mode) {
  switch(mode) {
    case 1: return d + s;
    case 2: return d - s;
    case 3: return d * s;
    case 4: return d + 2.0 * (s - 0.5);
    case 5: return max(d, s);
    case 6: return min(d, s);
    case 7: {
      // s != 0 is an unordered comparison: a NaN source divides.
      bvec3 zero = equal(s, vec3(0.0));
      return mix(d / s, sign(d), zero);
    }
    case 8: {
      vec3 upper = 1.0 - (1.0 - 2.0 * (d - 0.5)) * (1.0 - s);
      vec3 lower = 2.0 * s * d;
      return mix(lower, upper, greaterThanEqual(d, vec3(0.5)));
    }
    case 9: return 1.0 - (1.0 - d) * (1.0 - s);
    default: return s;
  }
}

// The blended colour laid over d with coverage a. Mode 0 stores the composite's alpha, every
// other mode keeps d's. Where nothing covers the pixel the result is transparent black rather
// than a division by zero.
vec4 composeOver(vec3 b, float a, vec4 d, int mode) {
  float alpha = a + (1.0 - a) * d.a;
  if(alpha <= 0.0)
    return vec4(0.0);
  vec3 rgb = (d.rgb * (1.0 - a) * d.a + b * a) / alpha;
  return vec4(rgb, mode == 0 ? alpha : d.a);
}
