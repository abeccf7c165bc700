// Levels of one component: the source range min..mid..max (in any order) maps onto
// dstMin..dstMax, mid landing halfway.
float level(float x, float lo, float mid, float hi, float dstMin, float dstMax) {
  if(mid < lo) {
    float t = lo; lo = mid; mid = t;
  }
  if(hi < mid) {
    float t = mid; mid = hi; hi = t;
  }
  if(mid < lo) {
    float t = lo; lo = mid; mid = t;
  }
  float t = x < mid ? (lo == mid ? 0.0 : 0.5 * (x - lo) / (mid - lo))
                    : (hi == mid ? 1.0 : 0.5 + 0.5 * (x - mid) / (hi - mid));
  return dstMin + clamp(t, 0.0, 1.0) * (dstMax - dstMin);
}

vec4 levels(vec4 x, vec4 lo, vec4 mid, vec4 hi, vec4 dstMin, vec4 dstMax) {
  vec4 r;
  for(int i = 0; i < 4; ++i)
    r[i] = level(x[i], lo[i], mid[i], hi[i], dstMin[i], dstMax[i]);
  return r;
}
