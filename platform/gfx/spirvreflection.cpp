/*
 * Extracts from a SPIR-V word stream what a pipeline needs to know: stage, entry point, bindings,
 * vertex inputs and push-constant size. Parser::run() walks the instructions once, recording
 * types, constants, decorations, names and variables under their ids, and then turns the variables
 * into reflection entries by looking those records up. Malformed or unsupported input that it
 * detects ends in bad(), which throws. The result is filled in from the constructor, so a throw
 * leaves no half-filled object behind.
 */
#include "platform/gfx/spirvreflection.h"

#include "platform/core/errors.h"

#include <spirv/unified1/spirv.hpp>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

namespace Tempest {

namespace {

// Being noreturn, it lets functions such as readString() end on a call to it without a return
// value.
[[noreturn]] void bad(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidShaderModule), "invalid SPIR-V module: " + what);
}

struct Type {
    uint32_t              op = 0;
    // For a signed 32-bit integer these are {32, 1}, width and signedness; for a pointer, the
    // storage class and the id of the type pointed to.
    std::vector<uint32_t> args; // operands after the result id
};

// Decorations of one struct member, stored under the pair of struct type id and member index.
struct Member {
    uint32_t offset       = 0;
    uint32_t matrixStride = 0;
    bool     builtin      = false;
    bool     nonWritable  = false;
};

// Decorations of one id. Location, binding and set need their own flags because 0 is a valid
// number for each; an arrayStride of 0 stands for no stride given.
struct Decorations {
    bool     block       = false;
    bool     bufferBlock = false;
    bool     builtin     = false;
    bool     nonWritable = false;
    bool     hasLocation = false;
    bool     hasBinding  = false;
    bool     hasSet      = false;
    uint32_t location    = 0;
    uint32_t binding     = 0;
    uint32_t set         = 0;
    uint32_t arrayStride = 0;
};

struct Variable {
    uint32_t id          = 0;
    // The id of the pointer type, not of the data; users look up its second operand to reach the
    // real type.
    uint32_t pointerType = 0;
    uint32_t storage     = 0;
};

class Parser {
  public:
    // Keeps only the pointer, so the words must outlive the parser.
    Parser(const uint32_t* words, size_t count) : w(words), n(count) {}

    void run(SpirvReflection& out);

  private:
    const uint32_t* w;
    size_t          n;
    // Taken from the module header; valid ids run from 1 to bound - 1.
    uint32_t        bound = 0;

    std::unordered_map<uint32_t, Type>              types;
    std::unordered_map<uint32_t, uint32_t>          constants;
    std::unordered_map<uint32_t, Decorations>       decor;
    std::map<std::pair<uint32_t, uint32_t>, Member> members;
    std::unordered_map<uint32_t, std::string>       names;
    std::vector<Variable>                           variables;

    uint32_t                                                entryId    = 0;
    uint32_t                                                entryModel = 0;
    // Execution modes with their operands, kept until the whole stream has been read and applied
    // then.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> modes;

    void checkId(uint32_t id) const {
      if(id == 0 || id >= bound)
        bad("id out of range");
    }
    const Type& type(uint32_t id) const {
      auto it = types.find(id);
      if(it == types.end())
        bad("reference to an unknown type");
      return it->second;
    }
    uint32_t constant(uint32_t id) const {
      auto it = constants.find(id);
      if(it == constants.end())
        bad("array length is not a constant");
      return it->second;
    }
    uint32_t    sizeOf(uint32_t typeId, uint32_t matrixStride, int depth) const;
    std::string readString(size_t at, size_t end, size_t* wordsUsed) const;
    void        addBinding(SpirvReflection& out, const Variable& v) const;
    void        addVertexInput(SpirvReflection& out, const Variable& v) const;
};

// Characters are packed four to a word, lowest byte first, and end with a zero byte. wordsUsed
// counts the word holding that zero: "main" fills one word and has its terminator in the next,
// giving 2. The end limit keeps the search inside the instruction.
std::string Parser::readString(size_t at, size_t end, size_t* wordsUsed) const {
  std::string s;
  for(size_t i = at; i < end; ++i) {
    for(int b = 0; b < 4; ++b) {
      const char c = char((w[i] >> (8 * b)) & 0xFF);
      if(c == '\0') {
        *wordsUsed = i - at + 1;
        return s;
      }
      s.push_back(c);
    }
  }
  bad("unterminated string");
}

// Size in bytes of a type as laid out in a block, found by recursion through its element and
// member types. matrixStride is handed down from the enclosing struct member, since that is where
// SPIR-V puts the decoration.
uint32_t Parser::sizeOf(uint32_t typeId, uint32_t matrixStride, int depth) const {
  // Also stops a malformed module whose types refer to each other in a circle from recursing
  // without end.
  if(depth > 16)
    bad("types nested too deeply");
  const Type& t = type(typeId);
  switch(t.op) {
  case spv::OpTypeBool:
    return 4;
  case spv::OpTypeInt:
  case spv::OpTypeFloat:
    if(t.args.empty())
      bad("scalar type without width");
    // The width is given in bits: 32 becomes 4 bytes.
    return t.args[0] / 8;
  case spv::OpTypeVector:
    if(t.args.size() < 2)
      bad("malformed vector type");
    return sizeOf(t.args[0], 0, depth + 1) * t.args[1];
  case spv::OpTypeMatrix: {
    if(t.args.size() < 2)
      bad("malformed matrix type");
    // The stride includes padding between columns: a mat3 with stride 16 takes 16 * 3 = 48 bytes,
    // where tightly packed columns would give 36.
    const uint32_t column = matrixStride != 0 ? matrixStride : sizeOf(t.args[0], 0, depth + 1);
    return column * t.args[1];
  }
  case spv::OpTypeArray: {
    if(t.args.size() < 2)
      bad("malformed array type");
    auto           d      = decor.find(typeId);
    // An explicit ArrayStride wins because it includes padding: four floats with stride 16 take 64
    // bytes, not 16.
    const uint32_t stride = (d != decor.end() && d->second.arrayStride) ? d->second.arrayStride
                                                                        : sizeOf(t.args[0], matrixStride, depth + 1);
    return stride * constant(t.args[1]);
  }
  case spv::OpTypeRuntimeArray:
    // The length is unknown until run time, so the array adds nothing beyond its offset.
    return 0;
  case spv::OpTypeStruct: {
    uint32_t end = 0;
    for(uint32_t i = 0; i < t.args.size(); ++i) {
      auto           m      = members.find({typeId, i});
      // A member with no recorded decorations is placed right after the furthest end so far.
      const uint32_t offset = m != members.end() ? m->second.offset : end;
      const uint32_t stride = m != members.end() ? m->second.matrixStride : 0;
      // The maximum is needed because members may be declared out of offset order. A vec3 at 0 and
      // a float at 12 end at 12 and 16, so the struct takes 16 bytes; no padding is added after
      // the last member.
      end                   = std::max(end, offset + sizeOf(t.args[i], stride, depth + 1));
    }
    return end;
  }
  default:
    bad("type without a size in a block");
  }
}

// Turns one resource variable into a binding entry; a variable without a Binding decoration is
// skipped.
void Parser::addBinding(SpirvReflection& out, const Variable& v) const {
  auto d = decor.find(v.id);
  if(d == decor.end() || !d->second.hasBinding)
    return;
  // A variable with no set decoration is treated as belonging to set 0.
  if(d->second.hasSet && d->second.set != 0)
    bad("descriptor set " + std::to_string(d->second.set) + " is used; only set 0 is supported");

  const Type& ptr = type(v.pointerType);
  if(ptr.op != spv::OpTypePointer || ptr.args.size() < 2)
    bad("variable is not a pointer");
  uint32_t typeId = ptr.args[1];
  uint32_t count  = 1;
  // An array of descriptors is one binding with a count: four textures in an array give count 4
  // and the type of one texture. Only one level is removed, so an array of arrays ends in the
  // default case below.
  if(type(typeId).op == spv::OpTypeArray) {
    count  = constant(type(typeId).args.at(1));
    typeId = type(typeId).args[0];
  } else if(type(typeId).op == spv::OpTypeRuntimeArray) {
    bad("runtime arrays of descriptors are not supported");
  }

  SpirvReflection::Binding b;
  b.binding = d->second.binding;
  b.count   = count;
  if(auto nm = names.find(v.id); nm != names.end())
    b.name = nm->second;

  const Type& t = type(typeId);
  switch(t.op) {
  case spv::OpTypeSampledImage:
    b.type = SpirvReflection::BindingType::CombinedImageSampler;
    break;
  case spv::OpTypeSampler:
    b.type = SpirvReflection::BindingType::Sampler;
    break;
  case spv::OpTypeImage:
    // operands: sampled type, dim, depth, arrayed, ms, sampled, format
    if(t.args.size() < 7)
      bad("malformed image type");
    // The sampled operand is 2 for an image accessed without a sampler, which makes it a storage
    // image; other values are treated as sampled.
    if(t.args[5] == 2) {
      b.type        = SpirvReflection::BindingType::StorageImage;
      b.imageFormat = t.args[6];
    } else {
      b.type = SpirvReflection::BindingType::SampledImage;
    }
    break;
  case spv::OpTypeStruct: {
    auto td = decor.find(typeId);
    // SPIR-V has two spellings for a storage buffer: the StorageBuffer class, or the older Uniform
    // class with a BufferBlock type. The test must precede the Block one, since blocks in the
    // StorageBuffer class carry Block too.
    if(v.storage == spv::StorageClassStorageBuffer || (td != decor.end() && td->second.bufferBlock)) {
      b.type  = SpirvReflection::BindingType::StorageBuffer;
      // Read-only needs every member marked NonWritable, or the variable itself. Starting from
      // false for an empty struct keeps it from passing just because there is no member to fail.
      bool ro = !t.args.empty();
      for(uint32_t i = 0; i < t.args.size(); ++i) {
        auto m = members.find({typeId, i});
        ro     = ro && m != members.end() && m->second.nonWritable;
      }
      b.readOnly = ro || d->second.nonWritable;
    } else if(td != decor.end() && td->second.block) {
      b.type = SpirvReflection::BindingType::UniformBuffer;
    } else {
      bad("buffer binding " + std::to_string(b.binding) + " is not a block");
    }
    // A block declared without an instance name has an empty variable name, so the name of its
    // type is used instead.
    if(b.name.empty())
      if(auto nm = names.find(typeId); nm != names.end())
        b.name = nm->second;
    break;
  }
  default:
    bad("unsupported resource type at binding " + std::to_string(b.binding));
  }

  for(auto& other : out.bindings)
    if(other.binding == b.binding)
      bad("binding " + std::to_string(b.binding) + " declared twice");
  out.bindings.push_back(std::move(b));
}

// Records one input of a vertex shader. Built-ins are left out, as the pipeline feeds them without
// a vertex attribute.
void Parser::addVertexInput(SpirvReflection& out, const Variable& v) const {
  auto d = decor.find(v.id);
  if(d != decor.end() && d->second.builtin)
    return;
  const Type& ptr = type(v.pointerType);
  if(ptr.op != spv::OpTypePointer || ptr.args.size() < 2)
    bad("variable is not a pointer");
  const Type& t = type(ptr.args[1]);
  if(t.op == spv::OpTypeStruct) {
    // A block of built-ins (gl_PerVertex) carries no location.
    auto m = members.find({ptr.args[1], 0});
    if(m != members.end() && m->second.builtin)
      return;
  }
  if(d == decor.end() || !d->second.hasLocation)
    bad("vertex input without a location");

  SpirvReflection::VertexInput in;
  in.location        = d->second.location;
  // Points at the type itself for a scalar and at the component type for a vector. Matrices and
  // arrays stay as they are and fail the type check below.
  const Type* scalar = &t;
  if(t.op == spv::OpTypeVector) {
    in.components = t.args.at(1);
    scalar        = &type(t.args.at(0));
  }
  if(in.components < 1 || in.components > 4)
    bad("vertex input with " + std::to_string(in.components) + " components");
  // The checked at() throws std::out_of_range for missing operands, which the SpirvReflection
  // constructor turns into the module error.
  if(scalar->op == spv::OpTypeFloat && scalar->args.at(0) == 32)
    in.kind = SpirvReflection::ScalarKind::Float;
  else if(scalar->op == spv::OpTypeInt && scalar->args.at(0) == 32)
    in.kind = scalar->args.at(1) ? SpirvReflection::ScalarKind::Int : SpirvReflection::ScalarKind::Uint;
  else
    bad("vertex input of an unsupported type");
  out.vertexInputs.push_back(in);
}

void Parser::run(SpirvReflection& out) {
  // The header takes five words, of which the magic number, the version and the id bound are read;
  // instructions start at word 5.
  if(n < 5)
    bad("too short");
  if(w[0] != spv::MagicNumber)
    bad("wrong magic number");
  out.version = w[1];
  bound       = w[3];
  if(bound == 0 || bound > (1u << 22))
    bad("id bound out of range");

  size_t entryCount = 0;
  for(size_t at = 5; at < n;) {
    // The low half of the first word is the opcode and the high half the length in words, that
    // word included: 0x0004002B is opcode 43 with 4 words.
    const uint32_t op = w[at] & 0xFFFF;
    const uint32_t wc = w[at] >> 16;
    // A length of zero would keep the loop on the same word forever.
    if(wc == 0 || at + wc > n)
      bad("instruction runs past the end");
    const size_t end = at + wc;
    // Operand i counted from the word after the opcode; the check keeps a short instruction from
    // reading into the next one.
    const auto   arg = [&](size_t i) -> uint32_t {
      if(at + 1 + i >= end)
        bad("instruction with too few operands");
      return w[at + 1 + i];
    };

    switch(op) {
    case spv::OpName: {
      size_t used = 0;
      checkId(arg(0));
      names[arg(0)] = readString(at + 2, end, &used);
      break;
    }
    case spv::OpEntryPoint: {
      ++entryCount;
      entryModel     = arg(0);
      entryId        = arg(1);
      size_t used    = 0;
      // The name follows the execution model and the function id; the interface ids after it are
      // not used.
      out.entryPoint = readString(at + 3, end, &used);
      break;
    }
    case spv::OpExecutionMode:
    case spv::OpExecutionModeId: {
      std::vector<uint32_t> lits;
      // Operands start after the entry point id and the mode. The id is not checked here, because
      // a module with more than one entry point is rejected below.
      for(size_t i = at + 3; i < end; ++i)
        lits.push_back(w[i]);
      uint32_t mode = arg(1);
      if(op == spv::OpExecutionModeId && mode == spv::ExecutionModeLocalSizeId) {
        for(auto& l : lits)
          l = constant(l);
        mode = spv::ExecutionModeLocalSize;
      }
      modes.push_back({mode, std::move(lits)});
      break;
    }
    case spv::OpTypeBool:
    case spv::OpTypeInt:
    case spv::OpTypeFloat:
    case spv::OpTypeVector:
    case spv::OpTypeMatrix:
    case spv::OpTypeImage:
    case spv::OpTypeSampler:
    case spv::OpTypeSampledImage:
    case spv::OpTypeArray:
    case spv::OpTypeRuntimeArray:
    case spv::OpTypeStruct:
    case spv::OpTypePointer: {
      const uint32_t id = arg(0);
      checkId(id);
      Type t;
      t.op = op;
      // Skips the opcode word and the result id, so args[0] is the first operand that describes
      // the type.
      for(size_t i = at + 2; i < end; ++i)
        t.args.push_back(w[i]);
      types[id] = std::move(t);
      break;
    }
    case spv::OpConstant:
    case spv::OpSpecConstant:
      checkId(arg(1));
      // Operand 0 is the type, 1 the result id and 2 the first word of the value. A specialization
      // constant counts with the default written in the module.
      constants[arg(1)] = arg(2);
      break;
    case spv::OpVariable:
      checkId(arg(1));
      // The instruction gives type, id and storage class, while Variable wants the id first.
      variables.push_back({arg(1), arg(0), arg(2)});
      break;
    case spv::OpDecorate: {
      checkId(arg(0));
      // Creates the record on first use, so several decorations of one id add up in it, whatever
      // their order.
      auto& d = decor[arg(0)];
      switch(arg(1)) {
      case spv::DecorationBlock:
        d.block = true;
        break;
      case spv::DecorationBufferBlock:
        d.bufferBlock = true;
        break;
      case spv::DecorationBuiltIn:
        d.builtin = true;
        break;
      case spv::DecorationNonWritable:
        d.nonWritable = true;
        break;
      case spv::DecorationArrayStride:
        d.arrayStride = arg(2);
        break;
      case spv::DecorationLocation:
        d.hasLocation = true;
        d.location    = arg(2);
        break;
      case spv::DecorationBinding:
        d.hasBinding = true;
        d.binding    = arg(2);
        break;
      case spv::DecorationDescriptorSet:
        d.hasSet = true;
        d.set    = arg(2);
        break;
      default:
        break;
      }
      break;
    }
    case spv::OpMemberDecorate: {
      checkId(arg(0));
      auto& m = members[{arg(0), arg(1)}];
      switch(arg(2)) {
      case spv::DecorationOffset:
        m.offset = arg(3);
        break;
      case spv::DecorationMatrixStride:
        m.matrixStride = arg(3);
        break;
      case spv::DecorationBuiltIn:
        m.builtin = true;
        break;
      case spv::DecorationNonWritable:
        m.nonWritable = true;
        break;
      default:
        break;
      }
      break;
    }
    default:
      break;
    }
    // Moves on by the stated length, which also steps over instructions the switch ignores.
    at = end;
  }

  if(entryCount != 1)
    bad(entryCount == 0 ? "no entry point" : "more than one entry point");
  switch(entryModel) {
  case spv::ExecutionModelVertex:
    out.stage = SpirvReflection::Stage::Vertex;
    break;
  case spv::ExecutionModelTessellationControl:
    out.stage = SpirvReflection::Stage::TessControl;
    break;
  case spv::ExecutionModelTessellationEvaluation:
    out.stage = SpirvReflection::Stage::TessEvaluation;
    break;
  case spv::ExecutionModelGeometry:
    out.stage = SpirvReflection::Stage::Geometry;
    break;
  case spv::ExecutionModelFragment:
    out.stage = SpirvReflection::Stage::Fragment;
    break;
  case spv::ExecutionModelGLCompute:
    out.stage = SpirvReflection::Stage::Compute;
    break;
  default:
    bad("unsupported execution model " + std::to_string(entryModel));
  }
  for(auto& [mode, lits] : modes) {
    // The last matching mode wins if a module repeats one.
    if(mode == spv::ExecutionModeLocalSize && lits.size() >= 3)
      out.localSize = {lits[0], lits[1], lits[2]};
    if(mode == spv::ExecutionModeOutputVertices && !lits.empty())
      out.outputVertices = lits[0];
  }

  for(auto& v : variables) {
    switch(v.storage) {
    case spv::StorageClassUniformConstant:
    case spv::StorageClassUniform:
    case spv::StorageClassStorageBuffer:
      addBinding(out, v);
      break;
    case spv::StorageClassPushConstant: {
      const Type& ptr = type(v.pointerType);
      if(ptr.op != spv::OpTypePointer || ptr.args.size() < 2)
        bad("push constant is not a pointer");
      // Measured from offset 0, so a block whose only member is a vec4 at offset 64 gives 64 + 16
      // = 80. With several push-constant variables the largest end counts.
      out.pushConstantSize = std::max(out.pushConstantSize, sizeOf(ptr.args[1], 0, 0));
      break;
    }
    case spv::StorageClassInput:
      // In later stages the inputs come from the previous stage and not from vertex buffers.
      if(out.stage == SpirvReflection::Stage::Vertex)
        addVertexInput(out, v);
      break;
    default:
      break;
    }
  }
  std::sort(out.bindings.begin(), out.bindings.end(), [](auto& a, auto& b) { return a.binding < b.binding; });
  // Besides giving a fixed order, sorting brings equal locations next to each other, which the
  // neighbour comparison below relies on.
  std::sort(out.vertexInputs.begin(), out.vertexInputs.end(), [](auto& a, auto& b) { return a.location < b.location; });
  for(size_t i = 1; i < out.vertexInputs.size(); ++i)
    if(out.vertexInputs[i].location == out.vertexInputs[i - 1].location)
      bad("two vertex inputs at one location");
}

}

SpirvReflection::SpirvReflection(const void* data, size_t size) {
  // A size of zero passes this test and is then refused by run() as too short.
  if(data == nullptr || size % 4 != 0)
    bad("size is not a multiple of 4 bytes");
  // Copying into a word vector means the caller's data need not be aligned to 4 bytes.
  std::vector<uint32_t> words(size / 4);
  std::memcpy(words.data(), data, size);
  try {
    Parser(words.data(), words.size()).run(*this);
  } catch(const std::out_of_range&) {
    bad("instruction with too few operands");
  }
}

const char* stageName(SpirvReflection::Stage s) {
  switch(s) {
  case SpirvReflection::Stage::Vertex:
    return "vertex";
  case SpirvReflection::Stage::TessControl:
    return "tessellation control";
  case SpirvReflection::Stage::TessEvaluation:
    return "tessellation evaluation";
  case SpirvReflection::Stage::Geometry:
    return "geometry";
  case SpirvReflection::Stage::Fragment:
    return "fragment";
  case SpirvReflection::Stage::Compute:
    return "compute";
  }
  // Reached only by a value that none of the cases lists.
  return "?";
}

}
