// The parameter block of the ray-traced bakes: the tile, the longest ray (the bounds'
// diagonal) and its inverse, and the number of the first triangle of the chunk range being
// drawn among all triangles of the mesh.
layout(push_constant) uniform UboBake {
  vec2  tile;
  float tEnd;
  float scale;
  uint  triBase;
} ubo;
