/*
 * Cuts each chunk's draw indices into runs of whole triangles and records the box of positions and
 * the uv range each run spans. The result is built on the first request and kept in runIndex, one
 * list per chunk in chunk order.
 */
#include "paint/mesh.h"

#include <algorithm>

namespace {

void include(Mesh::TriangleRun& run, const MeshVertex& v, bool first) {
  const Vec3 p{v.position[0], v.position[1], v.position[2]};
  if(first) {
    run.bounds   = {p, p};
    run.uvMin[0] = run.uvMax[0] = v.uv[0];
    run.uvMin[1] = run.uvMax[1] = v.uv[1];
    return;
  }
  run.bounds.min = {std::min(run.bounds.min.x, p.x), std::min(run.bounds.min.y, p.y), std::min(run.bounds.min.z, p.z)};
  run.bounds.max = {std::max(run.bounds.max.x, p.x), std::max(run.bounds.max.y, p.y), std::max(run.bounds.max.z, p.z)};
  for(int k = 0; k < 2; ++k) {
    run.uvMin[k] = std::min(run.uvMin[k], v.uv[k]);
    run.uvMax[k] = std::max(run.uvMax[k], v.uv[k]);
  }
}

// Splits [first, first + count) of the chunk's draw indices into runs.
void addRuns(const Mesh::Chunk& ch, uint64_t first, uint64_t count, std::vector<Mesh::TriangleRun>& out) {
  // Both limits are rounded down to whole triangles: first 6 and count 8 in a list of 13 indices
  // give min(12, 12), so one run of 6 indices.
  const uint64_t end = std::min<uint64_t>(first + count / 3 * 3, ch.drawIndices.size() / 3 * 3);
  for(uint64_t at = first; at < end; at += Mesh::RunTriangles * 3) {
    Mesh::TriangleRun run;
    run.first = at;
    run.count = std::min<uint64_t>(Mesh::RunTriangles * 3, end - at);
    bool none = true;
    for(uint64_t i = at; i < at + run.count; ++i) {
      const uint32_t v = ch.drawIndices[i];
      // An index past the vertices adds nothing to the bounds but still counts in run.count. A run
      // with no valid index is dropped, since its bounds were never set.
      if(v >= ch.vertices.size())
        continue;
      include(run, ch.vertices[v], none);
      none = false;
    }
    if(!none)
      out.push_back(run);
  }
}

}

const std::vector<std::vector<Mesh::TriangleRun>>& Mesh::triangleRuns() const {
  // Concurrent first callers wait here until one of them has built the lists.
  std::call_once(runIndex->built, [this] {
    auto& all = runIndex->runs;
    all.resize(chunks.size());
    for(size_t c = 0; c < chunks.size(); ++c) {
      const Chunk& ch = chunks[c];
      // A run never straddles two tiles, so that a pass over one tile tests only its own runs.
      if(ch.tileRanges.empty()) {
        addRuns(ch, 0, ch.drawIndices.size(), all[c]);
        continue;
      }
      for(const TileRange& r : ch.tileRanges)
        addRuns(ch, r.first, r.count, all[c]);
    }
  });
  return runIndex->runs;
}
