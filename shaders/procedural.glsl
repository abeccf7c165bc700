// Hashes, random numbers and lattice noises of the procedural generators. The integer hash runs
// on unsigned 32-bit values, so a pattern is the same on every device; lattice coordinates wrap
// at the scale, so every pattern with a whole-number scale tiles over the texture.

uint hash(uint x) {
  x += x << 10u;
  x ^= x >> 6u;
  x += x << 3u;
  x ^= x >> 11u;
  x += x << 15u;
  return x;
}

// A float in [0, 1) from the 23 low bits of h.
float floatConstruct(uint h) {
  return uintBitsToFloat((h & 0x007FFFFFu) | 0x3F800000u) - 1.0;
}

float rand(uint a, uint b, float disorder) {
  uint d = floatBitsToUint(disorder);
  return floatConstruct(hash(a ^ hash(b ^ hash(d))));
}

float rand(float a, float b, float disorder) {
  return rand(floatBitsToUint(a), floatBitsToUint(b), disorder);
}

float rand1(float n) {
  return floatConstruct(hash(floatBitsToUint(n)));
}

// x mod s for whole-number x, in [0, s). The float quotient can land on the wrong side of a
// whole number (3 / 3 computed as 0.99999994), which would leave s itself or a negative value.
vec2 wrapLattice(vec2 x, vec2 s) {
  vec2 m = x - s * floor(x / s);
  m      = mix(m, m - s, greaterThanEqual(m, s));
  return mix(m, m + s, lessThan(m, vec2(0.0)));
}

// A pseudo-random vector in [-1, 1)^2 per lattice cell. The sums are kept apart from the
// multiplications: a fused multiply-add would change the sine's argument in its last bits, and
// the large factor below turns that into a different value.
vec2 hash2(vec2 p, vec2 scale, float disorder) {
  p = wrapLattice(floor(p), scale);
  precise float qx = p.x * 127.1 + p.y * 311.7 + disorder;
  precise float qy = p.x * 269.5 + p.y * 183.3 + disorder;
  precise vec2  q  = vec2(qx, qy) + disorder * 2.0 * 3.14159;
  return -1.0 + 2.0 * fract(sin(q) * 43758.5453);
}

// Gradient noise in [0, 1] with one random gradient direction per lattice corner.
float gradientNoise(vec2 tc, vec2 scale, float disorder) {
  vec2  p  = tc * scale;
  vec2  f  = fract(p);
  ivec2 p0 = ivec2(floor(p));
  float d[4];
  for(int k = 0; k < 4; ++k) {
    ivec2 corner = p0 + ivec2(k & 1, k >> 1);
    ivec2 wrapped = ivec2(wrapLattice(vec2(corner), scale));
    float angle  = rand(uint(wrapped.x), uint(wrapped.y), disorder) * 2.0 * 3.14159265;
    vec2  g      = vec2(cos(angle), sin(angle));
    d[k]         = dot(g, p - vec2(corner));
  }
  vec2  u = f * f * (3.0 - 2.0 * f);
  float n = mix(mix(d[0], d[1], u.x), mix(d[2], d[3], u.x), u.y);
  return 0.5 + 0.5 * n;
}
