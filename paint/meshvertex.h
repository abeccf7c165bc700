#pragma once

#include "gpu/gpucontext.h"

#include <cstddef>
#include <type_traits>

// The mesh vertex as the GPU reads it and as the document file stores it, raw: the 72-byte
// vertex of the GPU runtime (position, uv, normal, bitangent, tangent, colour, all f32;
// colour is (0, 0, 0, 0) when the source has no vertex colours).
using MeshVertex = GpuContext::Vertex;

static_assert(sizeof(MeshVertex) == 72 && std::is_trivially_copyable_v<MeshVertex>);
static_assert(offsetof(MeshVertex, uv) == 12 && offsetof(MeshVertex, normal) == 20 &&
              offsetof(MeshVertex, bitangent) == 32 && offsetof(MeshVertex, tangent) == 44 &&
              offsetof(MeshVertex, color) == 56);
