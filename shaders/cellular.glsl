// Feature points of the cellular patterns: one per lattice cell, jittered by hash2, visited for
// the 4 x 4 cells around the pixel. Positions are in the pixel's cell coordinates (the pixel at
// fract(p)); the lattice offset of each point is kept so that a point can be named by its cell.

struct Cells {
  vec2 f;         // the pixel within its cell
  vec2 point[16];  // feature points
  vec2 cell[16];   // their lattice offsets from the pixel's cell
  vec2 jitter[16]; // their offsets within their cells
};

Cells featurePoints(vec2 tc, vec2 scale, float disorder) {
  Cells c;
  vec2  p = tc * scale;
  c.f     = fract(p);
  int k   = 0;
  for(int x = -1; x <= 2; ++x)
    for(int y = -1; y <= 2; ++y) {
      vec2 o      = vec2(x, y);
      c.cell[k]   = o;
      c.jitter[k] = 0.5 * hash2(p + o, scale, disorder);
      c.point[k]  = o + c.jitter[k];
      ++k;
    }
  return c;
}

// Indices of the four points nearest to the pixel, nearest first; earlier points win ties.
ivec4 nearestFour(Cells c) {
  float d[16];
  for(int i = 0; i < 16; ++i) {
    vec2 v = c.point[i] - c.f;
    d[i]   = dot(v, v);
  }
  ivec4 best;
  for(int n = 0; n < 4; ++n) {
    int   at = 0;
    float bd = 3.4e38;
    for(int i = 0; i < 16; ++i)
      if(d[i] < bd) {
        bd = d[i];
        at = i;
      }
    best[n] = at;
    d[at]   = 3.5e38; // taken
  }
  return best;
}
