#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "designer/argument.h"
#include "designer/nodekind.h"
#include "designer/opcode.h"
#include "platform/gfx/textureformat.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace Tempest {
class RenderPipeline;
}

namespace Designer {

// The compiled form of a node graph or a paint layer stack: fixed-size instructions over
// numbered registers, the arguments it takes and the items it reads.
class MaterialBytecode {
  public:
    class Builder;

    // A register reference.
    struct Value {
        ValueClass valueClass = ValueClass::None;
        uint8_t    reserved   = 0;
        uint16_t   reg        = 0;

        bool        isNone() const { return valueClass == ValueClass::None; }
        friend bool operator==(const Value&, const Value&) = default;
    };

    struct Instruction {
        Opcode      op           = Opcode::Nop;
        uint8_t     noThumbnail  = 0; // 1: the result does not become the thumbnail of `source`
        uint8_t     sourceOutput = 0; // which output of `source` the result is
        uint64_t    item         = 0; // index into `items` (Image and Call)
        Vec4        imm4         = {};
        Value       operands[8]  = {}; // result first
        uint64_t    imm          = 0;
        const void* source       = nullptr; // node, layer or effect whose preview this result is
    };

    std::vector<Argument>    arguments;
    std::vector<Instruction> code;
    std::vector<ProjectItem> items;
    uint32_t                 targetWidth     = 0;
    uint32_t                 targetHeight    = 0;
    uint8_t                  targetFormat    = uint8_t(Tempest::TextureFormat::RGBA16);
    uint8_t                  meshMaps        = 0;
    std::array<uint8_t, 7>   channelsWritten = {};
    int16_t                  resultKind      = int16_t(NodeKind::PbrOut); // the kind of the root node
    uint64_t                 previewCount    = 0;
    // One fragment pass evaluating the whole program, for programs simple enough to have one;
    // null otherwise. Shared, since bytecodes are read by several threads.
    std::shared_ptr<const Tempest::RenderPipeline> pipeline;

    std::span<const Instruction> codeSpan() const { return code; }
    std::span<const ProjectItem> itemTable() const { return items; }
    bool                         isFunction() const { return resultKind == int16_t(NodeKind::Return); }
    // 1 + the highest register among present operands; 0 for an empty program.
    uint32_t registerCount() const;
    bool     accepts(size_t argumentCount, uint8_t availableMaps) const;

    // Fills the summary fields from the finished code: preview count, stored channels and the
    // mesh maps needed, including those of called programs that are already compiled (a
    // callee that is not yet compiled adds nothing; visiting it requests its compilation).
    // Called once by the producer after the last instruction.
    void finalize();
};

static_assert(sizeof(MaterialBytecode::Value) == 4);
static_assert(sizeof(MaterialBytecode::Instruction) == 80);

using ValueId = MaterialBytecode::Value;

}
