#pragma once

#include <cstddef>
#include <type_traits>

// The mesh vertex as the GPU reads it and as the document file stores it, raw: 72 bytes of
// f32 in this order.
struct MeshVertex {
  float pos[3];       // bytes 0-11
  float uv[2];        // bytes 12-19
  float normal[3];    // bytes 20-31
  float bitangent[3]; // bytes 32-43
  float tangent[3];   // bytes 44-55
  float color[4];     // bytes 56-71; (0, 0, 0, 0) when the source has no vertex colours
};

static_assert(sizeof(MeshVertex) == 72 && std::is_trivially_copyable_v<MeshVertex>);
static_assert(offsetof(MeshVertex, uv) == 12 && offsetof(MeshVertex, normal) == 20 &&
              offsetof(MeshVertex, bitangent) == 32 && offsetof(MeshVertex, tangent) == 44 &&
              offsetof(MeshVertex, color) == 56);
