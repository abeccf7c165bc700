/*
 * Turns material bytecode made up entirely of per-pixel operations into one SPIR-V fragment
 * shader, and builds a render pipeline from it. A caller checks the bytecode with qualifies(),
 * generates the words with toSpirv() and passes them to pipeline(). The generator declares types,
 * interface and arguments, then walks the instructions in order, keeping for each bytecode
 * register the SPIR-V id of its latest value. Every argument exists both as a texture and as a
 * pushed vec4; a bit mask pushed with the draw picks one of them, so the same module serves any
 * mix of images and uniform values.
 */
#include "compiler/fragmentprogram.h"

#include "app/foundation/texturechannel.h"
#include "compiler/materialmath.h"

#include "compiler/spirvmodule.h"
#include "gpu/embeddedshaders.h"
#include "gpu/pipelinelibrary.h"
#include "platform/gfx/device.h"

#include <spirv/unified1/GLSL.std.450.h>
#include <spirv/unified1/spirv.hpp>

#include <algorithm>
#include <string>

using Designer::MaterialBytecode;

namespace {

constexpr float Tolerance = MaterialMath::Tolerance;
constexpr float TwoPi     = 6.2831855f;

// The range tests depend on the numeric order of the opcodes: one inserted between Add and Mul, or
// between Diff and MergeRgba, is accepted here at once and needs a case in Generator::translate().
// Without that case it writes no result. StoreOutput is judged in qualifies(), because its answer
// depends on the channel.
bool isPerPixel(Designer::Opcode op) {
  using Designer::Opcode;
  return op == Opcode::Nop || op == Opcode::Constant || (op >= Opcode::Add && op <= Opcode::Mul) ||
         (op >= Opcode::Diff && op <= Opcode::MergeRgba) || op == Opcode::TexCoord || op == Opcode::Mix ||
         op == Opcode::PreviewBlock;
}

// Writes an instruction whose operand count is only known at run time.
void emitList(std::vector<uint32_t>& to, uint32_t op, const std::vector<uint32_t>& operands) {
  // The first word of a SPIR-V instruction holds its length in words in the high half and the
  // opcode in the low half. The length counts that first word too, so three operands give 4.
  to.push_back((uint32_t(operands.size() + 1) << 16) | op);
  to.insert(to.end(), operands.begin(), operands.end());
}

// An instruction with a literal string in the middle: `before`, the string, `after`.
void emitStringList(std::vector<uint32_t>& to, uint32_t op, const std::vector<uint32_t>& before,
                    const std::string& text, const std::vector<uint32_t>& after) {
  // The string's length in words is known only once it is appended, so a zero holds the place of
  // the first word and is patched at the end. The place is kept as an index because the insertions
  // may reallocate the vector.
  const size_t first = to.size();
  to.push_back(0);
  to.insert(to.end(), before.begin(), before.end());
  SpirvModule::appendString(to, text);
  to.insert(to.end(), after.begin(), after.end());
  to[first] = (uint32_t(to.size() - first) << 16) | op;
}

// Builds one module from one bytecode. The ids in `m` and the register table are shared by all the
// steps, so run() must call them in its order: types before the variables that use them, arguments
// before the code that reads them.
class Generator {
  public:
    explicit Generator(const MaterialBytecode& bc) : bc(bc), n(uint32_t(bc.arguments.size())) {}

    std::vector<uint32_t> run() {
      m.clear();
      m.writeHeader();
      // These ids are taken before anything defines them because the entry point below already
      // names the function and its two interface variables.
      m.glslExt             = m.newId();
      const uint32_t fnType = m.newId();
      main                  = m.newId();
      texcoord              = m.newId();
      outColor              = m.newId();

      m.emit1(spv::OpCapability, spv::CapabilityShader);
      emitStringList(m.mainWords, spv::OpExtInstImport, {m.glslExt}, "GLSL.std.450", {});
      m.emit2(spv::OpMemoryModel, spv::AddressingModelLogical, spv::MemoryModelGLSL450);
      emitStringList(m.mainWords, spv::OpEntryPoint, {spv::ExecutionModelFragment, main}, "main", {texcoord, outColor});
      m.emit2(spv::OpExecutionMode, main, spv::ExecutionModeOriginUpperLeft);
      m.emit2(spv::OpSource, spv::SourceLanguageGLSL, 450);
      m.emitWithString(spv::OpName, main, "main");

      declareTypes();
      declareInterface();
      // Without arguments there is no push block and no texture; loadArguments() makes the same
      // test, and the two must agree.
      if(n > 0)
        declareArguments();

      m.emit2(spv::OpTypeFunction, fnType, m.typeVoid);
      m.emitWithString(spv::OpName, fnType, "void()");
      m.emit4(spv::OpFunction, m.typeVoid, main, 0, fnType);
      m.emit1(spv::OpLabel, m.newId());
      loadArguments();
      translate();
      m.emit0(spv::OpReturn);
      m.emit0(spv::OpFunctionEnd);
      // The bound has to be greater than every id in the module, so it is set after the body,
      // which takes new ids up to its last instruction.
      m.setBound(m.lastId + 1);
      m.assembleSections();
      return std::move(m.mainWords);
    }

  private:
    // Each type is emitted after the types it is built from, as SPIR-V requires: float before the
    // vectors, the image before the sampled image, and that before its pointer. The ids alone
    // could be taken in any order.
    void declareTypes() {
      m.typeVoid         = m.newId();
      m.typeBool         = m.newId();
      m.typeInt          = m.newId();
      m.typeUint         = m.newId();
      m.typeFloat        = m.newId();
      m.typeVec2         = m.newId();
      m.typeVec4         = m.newId();
      m.typeBvec4        = m.newId();
      m.ptrInputVec2     = m.newId();
      m.ptrOutputVec4    = m.newId();
      m.typeImage        = m.newId();
      m.typeSampledImage = m.newId();
      m.ptrSampledImage  = m.newId();
      m.emit1(spv::OpTypeVoid, m.typeVoid);
      m.emit1(spv::OpTypeBool, m.typeBool);
      m.emit3(spv::OpTypeInt, m.typeInt, 32, 1);
      m.emit3(spv::OpTypeInt, m.typeUint, 32, 0);
      m.emit2(spv::OpTypeFloat, m.typeFloat, 32);
      m.emit3(spv::OpTypeVector, m.typeVec2, m.typeFloat, 2);
      m.emit3(spv::OpTypeVector, m.typeVec4, m.typeFloat, 4);
      m.emit3(spv::OpTypeVector, m.typeBvec4, m.typeBool, 4);
      m.emit3(spv::OpTypePointer, m.ptrInputVec2, spv::StorageClassInput, m.typeVec2);
      m.emit3(spv::OpTypePointer, m.ptrOutputVec4, spv::StorageClassOutput, m.typeVec4);
      // A plain 2D float image: no depth, not arrayed, single-sampled, used with a sampler, and of
      // unknown format.
      m.emitImageType(spv::OpTypeImage, m.typeImage, m.typeFloat, spv::Dim2D, 0, 0, 0, 1, 0);
      m.emit2(spv::OpTypeSampledImage, m.typeSampledImage, m.typeImage);
      m.emit3(spv::OpTypePointer, m.ptrSampledImage, spv::StorageClassUniformConstant, m.typeSampledImage);
    }

    // Both variables can sit at location 0 because inputs and outputs are numbered separately. The
    // vertex stage has to supply a vec2 at its output location 0.
    void declareInterface() {
      m.emit3(spv::OpVariable, m.ptrOutputVec4, outColor, spv::StorageClassOutput);
      m.emitWithString(spv::OpName, outColor, "outColor");
      m.emit3(spv::OpDecorate, outColor, spv::DecorationLocation, 0);
      m.emit3(spv::OpVariable, m.ptrInputVec2, texcoord, spv::StorageClassInput);
      m.emitWithString(spv::OpName, texcoord, "texcoord");
      m.emit3(spv::OpDecorate, texcoord, spv::DecorationLocation, 0);
    }

    // Declares the push block and one texture per argument. The block holds n vec4 values followed
    // by the uint mask; with three arguments the values lie at bytes 0, 16 and 32 and the mask at
    // 48. Whoever fills the push constants must use the same layout.
    void declareArguments() {
      m.typePush = m.newId();
      std::vector<uint32_t> members{m.typePush};
      members.insert(members.end(), n, m.typeVec4);
      members.push_back(m.typeUint);
      emitList(m.types, spv::OpTypeStruct, members);
      m.emitWithString(spv::OpName, m.typePush, "Push");
      m.emit2(spv::OpDecorate, m.typePush, spv::DecorationBlock);
      m.ptrPush = m.newId();
      m.emit3(spv::OpTypePointer, m.ptrPush, spv::StorageClassPushConstant, m.typePush);
      m.ptrPushVec4 = m.newId();
      m.emit3(spv::OpTypePointer, m.ptrPushVec4, spv::StorageClassPushConstant, m.typeVec4);
      m.ptrPushUint = m.newId();
      m.emit3(spv::OpTypePointer, m.ptrPushUint, spv::StorageClassPushConstant, m.typeUint);
      // Runs to n inclusive: the last member is the mask, which follows the vec4 values at offset
      // 16 * n.
      for(uint32_t i = 0; i <= n; ++i) {
        const std::string name = i < n ? "vec_" + std::to_string(i) : "tmask";
        emitStringList(m.names, spv::OpMemberName, {m.typePush, i}, name, {});
        m.emit4(spv::OpMemberDecorate, m.typePush, i, spv::DecorationOffset, 16 * i);
      }
      m.pushVar = m.newId();
      m.emit3(spv::OpVariable, m.ptrPush, m.pushVar, spv::StorageClassPushConstant);
      m.emitWithString(spv::OpName, m.pushVar, "push");

      m.argumentSlots.resize(n);
      for(uint32_t i = 0; i < n; ++i) {
        const uint32_t tex = m.newId();
        m.emit3(spv::OpVariable, m.ptrSampledImage, tex, spv::StorageClassUniformConstant);
        m.emitWithString(spv::OpName, tex, "tex_" + std::to_string(i));
        m.emit3(spv::OpDecorate, tex, spv::DecorationDescriptorSet, 0);
        // The binding number is the argument's index, so textures must be bound in argument order
        // in set 0.
        m.emit3(spv::OpDecorate, tex, spv::DecorationBinding, i);
        m.argumentSlots[i].texture = tex;
      }
    }

    // Gives every argument slot its final value before the translated code starts. Each texture is
    // sampled without a branch, even where the mask then picks the pushed value, so every binding
    // needs a valid image at draw time.
    void loadArguments() {
      m.texcoordValue = m.newId();
      m.emit3(spv::OpLoad, m.typeVec2, m.texcoordValue, texcoord);
      // With no arguments the push variable was never declared, and the access chains below would
      // refer to a missing id.
      if(n == 0)
        return;
      for(auto& slot : m.argumentSlots) {
        const uint32_t image = m.newId();
        m.emit3(spv::OpLoad, m.typeSampledImage, image, slot.texture);
        slot.sampled = m.newId();
        m.emit4(spv::OpImageSampleImplicitLod, m.typeVec4, slot.sampled, image, m.texcoordValue);
      }
      for(uint32_t i = 0; i < n; ++i) {
        const uint32_t at = m.newId();
        m.emit4(spv::OpAccessChain, m.ptrPushVec4, at, m.pushVar, m.constantInt(int32_t(i)));
        m.argumentSlots[i].pushValue = m.newId();
        m.emit3(spv::OpLoad, m.typeVec4, m.argumentSlots[i].pushValue, at);
      }
      const uint32_t maskAt = m.newId();
      m.emit4(spv::OpAccessChain, m.ptrPushUint, maskAt, m.pushVar, m.constantInt(int32_t(n)));
      const uint32_t mask = m.newId();
      m.emit3(spv::OpLoad, m.typeUint, mask, maskAt);
      for(uint32_t i = 0; i < n; ++i) {
        // Bit i of the mask belongs to argument i: a mask of 5 gives arguments 0 and 2 their
        // pushed values and argument 1 its texture sample. The shift needs i below 32.
        const uint32_t bit    = m.constantInt(int32_t(1u << i));
        const uint32_t masked = m.newId();
        m.emit4(spv::OpBitwiseAnd, m.typeUint, masked, mask, bit);
        const uint32_t isSet = m.newId();
        m.emit4(spv::OpIEqual, m.typeBool, isSet, masked, bit);
        const uint32_t cond = m.newId();
        // The single bool is repeated four times because selecting between vectors takes a bool
        // vector in SPIR-V before 1.4.
        m.emit6(spv::OpCompositeConstruct, m.typeBvec4, cond, isSet, isSet, isSet, isSet);
        SpirvModule::ArgumentSlot& slot = m.argumentSlots[i];
        slot.value                      = m.newId();
        m.emit5(spv::OpSelect, m.typeVec4, slot.value, cond, slot.pushValue, slot.sampled);
      }
    }

    // The SPIR-V value of a register; a register nothing wrote reads zero.
    uint32_t read(const MaterialBytecode::Value& v) {
      // Zero is never a valid SPIR-V id, so it can mark a register that has no value yet.
      if(v.isNone() || v.reg >= regs.size() || regs[v.reg] == 0)
        return m.constantVec4(0, 0, 0, 0);
      return regs[v.reg];
    }

    // Rewriting a register only replaces the id in the table. Earlier results keep their own ids,
    // which satisfies SPIR-V's rule that each id is assigned once. The table grows on demand for
    // registers beyond the arguments.
    void write(const MaterialBytecode::Value& v, uint32_t id) {
      if(v.reg >= regs.size())
        regs.resize(size_t(v.reg) + 1, 0);
      regs[v.reg] = id;
    }

    uint32_t vec4Op(uint32_t op, uint32_t a, uint32_t b) {
      const uint32_t id = m.newId();
      m.emit4(op, m.typeVec4, id, a, b);
      return id;
    }

    uint32_t boolOp(uint32_t op, uint32_t a, uint32_t b) {
      const uint32_t id = m.newId();
      m.emit4(op, m.typeBvec4, id, a, b);
      return id;
    }

    uint32_t glsl(uint32_t fn, uint32_t x) {
      const uint32_t id = m.newId();
      m.emit5(spv::OpExtInst, m.typeVec4, id, m.glslExt, fn, x);
      return id;
    }

    // Turns a bool vector into numbers, 1 where a component is true and 0 elsewhere; this is how
    // comparisons become register values.
    uint32_t select(uint32_t cond) {
      const uint32_t id = m.newId();
      m.emit5(spv::OpSelect, m.typeVec4, id, cond, m.constantVec4(1, 1, 1, 1), m.constantVec4(0, 0, 0, 0));
      return id;
    }

    // Componentwise |x - y| < Tolerance. The unordered comparison is also true for NaN, so a NaN
    // counts as equal to anything: Eq then gives 1 and NEq gives 0.
    uint32_t nearlyEqual(uint32_t x, uint32_t y) {
      const uint32_t e = glsl(GLSLstd450FAbs, vec4Op(spv::OpFSub, x, y));
      return boolOp(spv::OpFUnordLessThan, e, m.constantVec4(Tolerance, Tolerance, Tolerance, Tolerance));
    }

    uint32_t notOf(uint32_t b) {
      const uint32_t id = m.newId();
      m.emit3(spv::OpLogicalNot, m.typeBvec4, id, b);
      return id;
    }

    uint32_t component(uint32_t v, uint32_t index) {
      const uint32_t id = m.newId();
      m.emit4(spv::OpCompositeExtract, m.typeFloat, id, v, index);
      return id;
    }

    uint32_t construct(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
      const uint32_t id = m.newId();
      m.emit6(spv::OpCompositeConstruct, m.typeVec4, id, x, y, z, w);
      return id;
    }

    // Emits the body in one pass over the bytecode. Operand 0 is the destination and the sources
    // follow from operand 1, except for StoreOutput, which reads its source from operand 0.
    void translate() {
      // Argument i lives in register i + 2: two arguments fill registers 2 and 3. Registers 0 and
      // 1 get no value here, and qualifies() turns away bytecode that names them.
      regs.assign(size_t(n) + 2, 0);
      for(uint32_t i = 0; i < n; ++i)
        regs[i + 2] = m.argumentSlots[i].value;

      const auto& code = bc.code;
      for(size_t at = 0; at < code.size();) {
        const MaterialBytecode::Instruction& ins       = code[at];
        // The low byte of imm is the clamp flag for arithmetic only. Channel keeps its component
        // index in the same byte and StoreOutput its channel in imm, so neither may go through
        // saturated().
        const bool                           clamp     = (ins.imm & 0xff) != 0;
        const auto                           x         = [&] { return read(ins.operands[1]); };
        const auto                           y         = [&] { return read(ins.operands[2]); };
        const auto                           saturated = [&](uint32_t v) { return clamp ? m.emitSaturate(v) : v; };
        // Stays 0 when an instruction yields no value; the write after the switch is then skipped.
        uint32_t                             result    = 0;
        switch(ins.op) {
        case Designer::Opcode::StoreOutput:
          // Every store goes to the single output variable, so the last one executed decides the
          // pixel.
          m.emit2(spv::OpStore, outColor, read(ins.operands[0]));
          break;
        case Designer::Opcode::Constant:
          result = m.constantVec4(ins.imm4.x, ins.imm4.y, ins.imm4.z, ins.imm4.w);
          break;
        case Designer::Opcode::Add:
          result = saturated(vec4Op(spv::OpFAdd, x(), y()));
          break;
        case Designer::Opcode::Sub:
          result = saturated(vec4Op(spv::OpFSub, x(), y()));
          break;
        case Designer::Opcode::Mul:
          result = saturated(vec4Op(spv::OpFMul, x(), y()));
          break;
        case Designer::Opcode::Diff:
          result = saturated(glsl(GLSLstd450FAbs, vec4Op(spv::OpFSub, x(), y())));
          break;
        case Designer::Opcode::Eq:
          result = select(nearlyEqual(x(), y()));
          break;
        case Designer::Opcode::NEq:
          result = select(notOf(nearlyEqual(x(), y())));
          break;
        case Designer::Opcode::Less:
        case Designer::Opcode::LEqual:
        case Designer::Opcode::Greater:
        case Designer::Opcode::GEqual: {
          // Equality within the tolerance is settled before order. Two values closer than the
          // tolerance give 0 for Less and Greater but 1 for LEqual and GEqual, whichever is really
          // larger.
          const uint32_t a = x(), b = y();
          const uint32_t eq     = nearlyEqual(a, b);
          const bool     below  = ins.op == Designer::Opcode::Less || ins.op == Designer::Opcode::LEqual;
          const uint32_t order  = boolOp(below ? spv::OpFUnordLessThan : spv::OpFUnordGreaterThan, a, b);
          const bool     strict = ins.op == Designer::Opcode::Less || ins.op == Designer::Opcode::Greater;
          result = select(strict ? boolOp(spv::OpLogicalAnd, notOf(eq), order) : boolOp(spv::OpLogicalOr, eq, order));
          break;
        }
        case Designer::Opcode::Normalize: {
          // A vector shorter than the tolerance normalizes to zero, not to NaN.
          const uint32_t v       = x();
          // Comparing the squared length over all four components with the squared tolerance gives
          // the same answer as comparing lengths, without a square root.
          const uint32_t length2 = m.newId();
          m.emit4(spv::OpDot, m.typeFloat, length2, v, v);
          const uint32_t isShort = m.newId();
          m.emit4(spv::OpFOrdLessThan, m.typeBool, isShort, length2, m.constantFloat(Tolerance * Tolerance));
          const uint32_t cond = m.newId();
          m.emit6(spv::OpCompositeConstruct, m.typeBvec4, cond, isShort, isShort, isShort, isShort);
          result = m.newId();
          m.emit5(spv::OpSelect, m.typeVec4, result, cond, m.constantVec4(0, 0, 0, 0), glsl(GLSLstd450Normalize, v));
          result = saturated(result);
          break;
        }
        case Designer::Opcode::Sqrt: {
          // Negative values have no root: they give 0.
          const uint32_t positive = m.newId();
          m.emit6(spv::OpExtInst, m.typeVec4, positive, m.glslExt, GLSLstd450FMax, x(), m.constantVec4(0, 0, 0, 0));
          result = saturated(glsl(GLSLstd450Sqrt, positive));
          break;
        }
        case Designer::Opcode::All:
        case Designer::Opcode::Any: {
          // A component counts as set when its magnitude reaches the tolerance, so negative values
          // count too. The single answer fills all four components: (1, 0, 0, 0) gives all ones
          // for Any and all zeros for All.
          const uint32_t nonZero = boolOp(spv::OpFUnordGreaterThanEqual, glsl(GLSLstd450FAbs, x()),
                                          m.constantVec4(Tolerance, Tolerance, Tolerance, Tolerance));
          const uint32_t b       = m.newId();
          m.emit3(ins.op == Designer::Opcode::All ? spv::OpAll : spv::OpAny, m.typeBool, b, nonZero);
          const uint32_t cond = m.newId();
          m.emit6(spv::OpCompositeConstruct, m.typeBvec4, cond, b, b, b, b);
          result = select(cond);
          break;
        }
        case Designer::Opcode::Fract:
          result = saturated(glsl(GLSLstd450Fract, x()));
          break;
        case Designer::Opcode::Floor:
          result = saturated(glsl(GLSLstd450Floor, x()));
          break;
        case Designer::Opcode::Ceil:
          result = saturated(glsl(GLSLstd450Ceil, x()));
          break;
        case Designer::Opcode::Abs:
          result = saturated(glsl(GLSLstd450FAbs, x()));
          break;
        case Designer::Opcode::Cos:
        case Designer::Opcode::Sin: {
          // Angles are in turns, not radians: an input of 0.25 becomes about 1.5708, whose sine is
          // 1.
          const uint32_t t = vec4Op(spv::OpFMul, x(), m.constantVec4(TwoPi, TwoPi, TwoPi, TwoPi));
          result           = saturated(glsl(ins.op == Designer::Opcode::Cos ? GLSLstd450Cos : GLSLstd450Sin, t));
          break;
        }
        case Designer::Opcode::Channel: {
          // A component index has to be a constant within the vector, so anything above 3 reads
          // the last component. The chosen component is copied to all four.
          const uint32_t c = component(x(), std::min<uint32_t>(uint32_t(ins.imm & 0xff), 3));
          result           = construct(c, c, c, c);
          break;
        }
        case Designer::Opcode::MergeRgba:
          // Only the first component of each of the four sources is used.
          result = construct(component(x(), 0), component(y(), 0), component(read(ins.operands[3]), 0),
                             component(read(ins.operands[4]), 0));
          break;
        case Designer::Opcode::TexCoord:
          result = construct(component(m.texcoordValue, 0), component(m.texcoordValue, 1), m.constantFloat(0),
                             m.constantFloat(1));
          break;
        case Designer::Opcode::Mix: {
          // FMix returns its first value at t = 0, so operand 2 is the start and operand 1 the
          // end. With 0.2 in operand 2, 1.0 in operand 1 and t = 0.25 the result is 0.2 * 0.75 +
          // 1.0 * 0.25 = 0.4.
          const uint32_t b = y();
          const uint32_t a = x();
          const uint32_t t = read(ins.operands[3]);
          result           = m.newId();
          m.emit7(spv::OpExtInst, m.typeVec4, result, m.glslExt, GLSLstd450FMix, b, a, t);
          break;
        }
        case Designer::Opcode::PreviewBlock:
          // Code that only feeds previews; the block always ends after itself.
          at = std::max<size_t>(size_t(ins.imm), at + 1);
          // Passes over the increment below, which would drop the first instruction after the
          // block.
          continue;
        default:
          break;
        }
        if(result != 0)
          write(ins.operands[0], result);
        ++at;
      }
    }

    // Borrowed: the bytecode must outlive the generator.
    const MaterialBytecode& bc;
    const uint32_t          n;
    SpirvModule             m;
    uint32_t                main     = 0;
    uint32_t                texcoord = 0;
    uint32_t                outColor = 0;
    // The SPIR-V id currently held by each bytecode register; 0 where nothing was written.
    std::vector<uint32_t>   regs;
};

}

// Has to accept nothing that translate() cannot express, since the generator reports no errors. It
// checks every instruction, including those inside preview blocks that translate() would skip, so
// one unsuitable operation there also rejects the bytecode.
bool FragmentProgram::qualifies(const MaterialBytecode& bytecode) {
  if(bytecode.arguments.size() > MaxArguments)
    return false;
  for(const MaterialBytecode::Instruction& ins : bytecode.code) {
    // The shader has one colour output, so a store to any channel but Albedo disqualifies the
    // bytecode.
    const bool storesAlbedo = ins.op == Designer::Opcode::StoreOutput && ins.imm == TextureChannel::Albedo;
    if(!storesAlbedo && !isPerPixel(ins.op))
      return false;
    // Applies to destinations as well as sources; unused operand slots are passed over.
    for(const MaterialBytecode::Value& v : ins.operands)
      if(!v.isNone() && v.reg < 2)
        return false;
  }
  return true;
}

// The bytecode must have passed qualifies(): an operation without a translation is not reported,
// and its destination register simply keeps its previous value or reads zero.
std::vector<uint32_t> FragmentProgram::toSpirv(const MaterialBytecode& bytecode) { return Generator(bytecode).run(); }

Tempest::RenderPipeline FragmentProgram::pipeline(Tempest::Device& device, const std::vector<uint32_t>& module) {
  // The size is wanted in bytes while the module is counted in 32-bit words: 100 words are passed
  // as 400.
  const Tempest::Shader fs   = device.shader(module.data(), module.size() * sizeof(uint32_t));
  const auto            blob = EmbeddedShaders::get("node.vert.sprv");
  const Tempest::Shader vs   = device.embeddedShader(blob.data, size_t(blob.size));
  return device.pipeline(Tempest::Topology::Triangles, PipelineLibrary::plain(), vs, fs);
}
