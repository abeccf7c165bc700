// a / b, with the sign of a where b is 0, so that no infinity reaches later passes.
vec4 divide(vec4 a, vec4 b) {
  return mix(a / b, sign(a), equal(b, vec4(0.0)));
}
