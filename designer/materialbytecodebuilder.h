#pragma once

#include "app/foundation/projectitem.h"
#include "app/foundation/vec.h"
#include "designer/materialbytecode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace Designer {

// The emission context handed to every node: appends instructions, hands out registers,
// keeps the item table and deduplicates constants.
class MaterialBytecode::Builder {
  public:
    // Register indices are 16 bits wide; asking for more fails the compilation instead of
    // silently reusing register 0.
    static constexpr uint32_t MaxRegisters = 65536;

    explicit Builder(MaterialBytecode& bytecode);

    MaterialBytecode&               bytecode() { return *target; }
    std::vector<Instruction>&       instructions() { return target->code; }
    const std::vector<Instruction>& instructions() const { return target->code; }
    std::vector<ProjectItem>&       items() { return target->items; }

    // Appends a zeroed instruction with the opcode and returns it. The reference is valid
    // until the next append.
    Instruction& append(Opcode op);
    size_t       nextPosition() const { return target->code.size(); }

    // Throws std::length_error once all 65536 registers are used.
    ValueId  newRegister(ValueClass valueClass);
    uint32_t registersUsed() const { return counter; }

    ValueId constant(const Vec4& v);
    ValueId constant(float f) { return constant(Vec4{f, f, f, f}); }
    ValueId constant(const Vec2& v) { return constant(Vec4{v.x, v.y, 0, 0}); }
    ValueId constant(const Vec3& v) { return constant(Vec4{v.x, v.y, v.z, 0}); }
    ValueId textureConstant(const Vec4& v);

    // The constant colour of a material channel (0..6), made once per builder.
    ValueId channelDefault(size_t channel);
    // Its value.
    static Vec4 channelDefaultValue(size_t channel);

    // Appends a call of `item` with its binding records and returns the call's position;
    // the caller fills its result operands.
    size_t emitCall(const ProjectItem& item, const void* sourceNode, std::span<const ValueId> values,
                    ValueId firstInput);

    // Number of conditional branches being emitted; constants made inside one are not
    // cached, since the branch may be skipped at run time.
    uint32_t branchDepth = 0;

  private:
    struct CachedConstant {
        ValueId id;
        Vec4    value;
    };

    ValueId findOrAppend(std::vector<CachedConstant>& cache, ValueClass valueClass, const Vec4& v);

    MaterialBytecode*           target;
    uint32_t                    counter = 0;
    std::vector<CachedConstant> vectorConstants;
    std::vector<CachedConstant> textureConstants;
    std::array<ValueId, 7>      channelDefaults = {};
};

}
