// Places a mesh vertex in the UV layout of one tile: u grows to the right and v upwards, so
// the tile's (0, 0) corner is the bottom-left of the target.
vec4 tilePosition(vec2 uv, vec2 tile) {
  return vec4(2.0 * uv.x - 1.0 - 2.0 * tile.x, -(2.0 * uv.y - 1.0 - 2.0 * tile.y), 0.0, 1.0);
}
