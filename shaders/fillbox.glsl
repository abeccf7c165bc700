// Island boxes of the fill passes: an integer pixel box (minX, minY, maxX, maxY) stored as
// ((minX + W) / 4W, (minY + H) / 4H, (maxX - minX) / 4W, (maxY - minY) / 4H) for a W x H
// texture, so that boxes reaching one texture beyond either edge still fit in [0, 1]. A box
// whose minimum equals its maximum is empty.

vec4 unpackBox(vec4 t, vec2 size) {
  // Rounded: a 16-bit channel does not hold the quarters exactly.
  vec2 lo  = floor(t.xy * 4.0 * size - size + 0.5);
  vec2 ext = floor(t.zw * 4.0 * size + 0.5);
  return vec4(lo, lo + ext);
}

vec4 packBox(vec4 b, vec2 size) {
  return vec4((b.xy + size) / (4.0 * size), (b.zw - b.xy) / (4.0 * size));
}

bool isEmptyBox(vec4 b) {
  return b.x == b.z || b.y == b.w;
}
