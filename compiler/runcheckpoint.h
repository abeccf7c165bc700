#pragma once

#include "compiler/gpuvalue.h"
#include "gpu/previewset.h"
#include "gpu/rendertarget.h"

#include <cstdint>
#include <vector>

// The registers of a top-level run as they stood before one instruction, so that a later run
// of a program whose instructions up to there are the same can start at that instruction
// instead of at the beginning. Textures are copies the checkpoint owns; the previews (layer
// thumbnails) presented up to there are kept when the run presented any.
struct RunCheckpoint {
    struct Register {
        uint32_t       reg       = 0;
        bool           isTexture = false;
        GpuValue::Vec4 constant  = {};
        RenderTarget   texture;
    };

    uint64_t              pc    = 0;     // the instruction the registers were taken before
    bool                  taken = false; // the run reached pc and filled the registers
    std::vector<Register> registers;
    bool                  hasPreviews = false;
    PreviewSet            previews;
};
