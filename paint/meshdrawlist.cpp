// The mesh as the GPU passes draw it.

#include "gpu/meshdrawlist.h"
#include "paint/mesh.h"

// Gathers chunks, material tiles and bounds into a new list that holds only the addresses of the
// mesh's buffers, so the mesh and its chunks must stay in place while the list is used.
MeshDrawList Mesh::drawList() const {
  MeshDrawList list;
  list.chunks.reserve(chunks.size());
  for(const Chunk& ch : chunks) {
    MeshDrawList::Chunk c;
    c.vbo        = &ch.vbo;
    c.ibo        = &ch.ibo;
    c.material   = ch.material;
    c.tileRanges = ch.tileRanges;
    list.chunks.push_back(std::move(c));
  }
  for(const Material& m : materials) {
    // A material without tiles still gets an empty entry, keeping indices equal to those in
    // materials.
    auto& tiles = list.materialTiles.emplace_back();
    for(const Tile& t : m.tiles)
      tiles.push_back({t.u, t.v});
  }
  list.boundsMin = {bounds.min.x, bounds.min.y, bounds.min.z};
  list.boundsMax = {bounds.max.x, bounds.max.y, bounds.max.z};
  list.yUp       = yUp != 0;
  // All three or none: a single empty buffer leaves every BVH pointer unassigned.
  if(!bvhNodes.isEmpty() && !bvhTriangleBuffer.isEmpty() && !bvhTrianglePlaces.isEmpty()) {
    list.bvhTriangles = &bvhTriangleBuffer;
    list.bvhNodes     = &bvhNodes;
    list.bvhPlaces    = &bvhTrianglePlaces;
  }
  return list;
}
