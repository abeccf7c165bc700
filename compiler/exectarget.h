#pragma once

#include "app/foundation/projectitem.h"
#include "gpu/rendertarget.h"

#include <cstdint>

class PreviewSet;
namespace Paint {
class Effect;
class PaintMesh;
class MeshMaps;
}

// What a caller tells one run of the material executor: where previews go, which node is the
// material's output, the stroke in progress, and the paint mesh, texture set and UV tile the
// run is for. Pointers are borrowed for the run.
struct ExecTarget {
    // Collects node previews; null for none.
    PreviewSet* previews = nullptr;
    // The node whose value is the material's main output, compared with instruction sources.
    const void* outputNode = nullptr;
    // The seven channel targets and the mask of the effect being painted, with the stroke in
    // progress blended in; null when no stroke is in progress.
    const RenderTarget*  strokeChannels = nullptr;
    const RenderTarget*  strokeMask     = nullptr;
    const Paint::Effect* paintedEffect  = nullptr;
    Paint::PaintMesh*    paintMesh      = nullptr;
    Paint::MeshMaps*     meshMaps       = nullptr;
    uint64_t             textureSet     = 0;
    // The UV tile; also the entry of the output channel set that the run writes.
    uint64_t tile = 0;
    // The paint-mesh item, for bake requests and result-cache keys.
    ProjectItem paintItem;
};
