#pragma once

#include "gpu/gpucontext.h"

// The mesh vertex as the GPU reads it and as the document file stores it, raw: the 72-byte
// vertex of the GPU runtime (position, uv, normal, bitangent, tangent, colour, all f32;
// colour is (0, 0, 0, 0) when the source has no vertex colours). Its layout is checked beside
// its definition.
using MeshVertex = GpuContext::Vertex;
