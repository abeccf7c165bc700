#pragma once

#include <spirv/unified1/spirv.hpp>

#include <cstdint>
#include <string_view>
#include <vector>

// Writes one SPIR-V 1.0 module in memory, instruction by instruction. Every instruction is
// routed to the section that the module's logical layout wants it in, so callers may declare
// names, decorations, types and constants at any point, even in the middle of a function
// body; assembleSections joins the sections at the end. Scalar and vector constants are
// declared once per distinct value. There is no reader and no validation.
class SpirvModule {
  public:
    enum class Section : uint8_t { Main, Names, Decorations, Types };

    // One program argument: its texture variable, the sampled value, the value read from the
    // push constants and the argument's value chosen between the two.
    struct ArgumentSlot {
        uint32_t texture   = 0;
        uint32_t sampled   = 0;
        uint32_t pushValue = 0;
        uint32_t value     = 0;
    };

    struct IntConstant {
        uint32_t id    = 0;
        int32_t  value = 0;
    };
    struct FloatConstant {
        uint32_t id    = 0;
        float    value = 0;
    };
    struct Vec4Constant {
        uint32_t id       = 0;
        float    value[4] = {};
    };

    static constexpr uint32_t Magic      = spv::MagicNumber;
    static constexpr uint32_t Version1_0 = 0x00010000;
    static constexpr uint32_t Generator  = 0x00080001;

    uint32_t lastId        = 0; // the next id is lastId + 1
    uint32_t glslExt       = 0;
    uint32_t pushVar       = 0;
    uint32_t texcoordValue = 0;

    // Base types, reserved as one consecutive block.
    uint32_t typeVoid         = 0;
    uint32_t typeBool         = 0;
    uint32_t typeInt          = 0;
    uint32_t typeUint         = 0;
    uint32_t typeFloat        = 0;
    uint32_t typeVec2         = 0;
    uint32_t typeVec4         = 0;
    uint32_t typeBvec4        = 0;
    uint32_t ptrInputVec2     = 0;
    uint32_t ptrOutputVec4    = 0;
    uint32_t typeImage        = 0;
    uint32_t typeSampledImage = 0;
    uint32_t ptrSampledImage  = 0;
    uint32_t ptrPushVec4      = 0;
    uint32_t ptrPushUint      = 0;
    uint32_t typePush         = 0;
    uint32_t ptrPush          = 0;

    std::vector<uint32_t> mainWords;   // header, then everything not routed elsewhere
    std::vector<uint32_t> names;       // debug names and source
    std::vector<uint32_t> decorations; // annotations
    std::vector<uint32_t> types;       // types and constants

    std::vector<ArgumentSlot>  argumentSlots;
    std::vector<IntConstant>   intConstants;
    std::vector<FloatConstant> floatConstants;
    std::vector<Vec4Constant>  vec4Constants;

    void clear();
    // Appends the five header words; the bound is fixed later by setBound.
    void writeHeader();
    void setBound(uint32_t bound);

    uint32_t newId() { return ++lastId; }

    static Section         sectionFor(uint32_t opcode);
    std::vector<uint32_t>& section(Section s);

    // An instruction without operands (OpReturn, OpFunctionEnd).
    void emit0(uint32_t op);
    // An instruction with one to seven operand words (eight for OpTypeImage), routed by its opcode.
    void emit1(uint32_t op, uint32_t a);
    void emit2(uint32_t op, uint32_t a, uint32_t b);
    void emit3(uint32_t op, uint32_t a, uint32_t b, uint32_t c);
    void emit4(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void emit5(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e);
    void emit6(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f);
    void emit7(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g);
    void emitImageType(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                       uint32_t h);
    // An instruction of one id followed by a literal string (OpName).
    void emitWithString(uint32_t op, uint32_t id, std::string_view text);
    // A literal string: its bytes and a terminating zero, packed little-endian and padded to
    // whole words. Callers writing an instruction word by word fix its word count themselves.
    static void appendString(std::vector<uint32_t>& to, std::string_view text);

    uint32_t constantInt(int32_t value);
    // A NaN never equals a cached value, so each NaN is declared on its own.
    uint32_t constantFloat(float value);
    uint32_t constantVec4(float x, float y, float z, float w);
    // The value clamped to [0, 1] component-wise (GLSL.std.450 FClamp).
    uint32_t emitSaturate(uint32_t value);

    // Inserts the debug names, then the annotations, then the types and constants right after
    // the first OpExecutionMode of mainWords; when there is none, nothing is inserted.
    void assembleSections();

  private:
    void emitWords(uint32_t op, std::initializer_list<uint32_t> operands);
};
