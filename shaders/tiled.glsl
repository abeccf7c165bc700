// The shortest offset from a to b on a texture that wraps around in both directions.
vec2 tiledOffset(vec2 a, vec2 b) {
  vec2  best = b - a;
  float d    = dot(best, best);
  const vec2 shifts[8] = vec2[](vec2(-1, -1), vec2(0, -1), vec2(1, -1), vec2(-1, 0), vec2(1, 0), vec2(-1, 1), vec2(0, 1),
                                vec2(1, 1));
  for(int i = 0; i < 8; ++i) {
    vec2  o  = b - a + shifts[i];
    float od = dot(o, o);
    if(od < d) {
      d    = od;
      best = o;
    }
  }
  return best;
}
