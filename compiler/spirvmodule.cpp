/*
 * Builds a SPIR-V module as four word lists and joins them at the end. Each emitted instruction is
 * routed by its opcode, so constants and types can be requested in the middle of a function and
 * still land ahead of it. The header must be written first, because the bound is patched by
 * position and the final walk starts behind it. Assembly comes last and once: it does not empty
 * the lists it copies, so a second call would insert them again.
 */
#include "compiler/spirvmodule.h"

#include <spirv/unified1/GLSL.std.450.h>
#include <spirv/unified1/spirv.hpp>

#include <bit>
#include <cstring>
#include <initializer_list>

namespace {

constexpr size_t HeaderWords = 5;

}

// The constant caches must go too, since their ids name instructions of the discarded module.
void SpirvModule::clear() { *this = SpirvModule(); }

// The fourth word is the id bound, a placeholder of 1 until setBound replaces it; the last is the
// reserved schema word.
void SpirvModule::writeHeader() { mainWords.insert(mainWords.end(), {Magic, Version1_0, Generator, 1, 0}); }

void SpirvModule::setBound(uint32_t bound) {
  if(mainWords.size() > 3)
    mainWords[3] = bound;
}

SpirvModule::Section SpirvModule::sectionFor(uint32_t opcode) {
  // Debug names, then decorations, then types and constants: the order a module must keep.
  if((opcode >= spv::OpSourceContinued && opcode <= spv::OpMemberName) || opcode == spv::OpModuleProcessed)
    return Section::Names;
  if((opcode >= spv::OpTypeVoid && opcode <= spv::OpTypeFunction) ||
     (opcode >= spv::OpConstantTrue && opcode <= spv::OpConstantComposite))
    return Section::Types;
  if(opcode >= spv::OpDecorate && opcode <= spv::OpGroupMemberDecorate)
    return Section::Decorations;
  // Module-scope variables come here as well; emitted after the execution mode, they end up behind
  // the types they use.
  return Section::Main;
}

std::vector<uint32_t>& SpirvModule::section(Section s) {
  switch(s) {
  case Section::Names:
    return names;
  case Section::Decorations:
    return decorations;
  case Section::Types:
    return types;
  case Section::Main:
    break;
  }
  return mainWords;
}

void SpirvModule::emitWords(uint32_t op, std::initializer_list<uint32_t> operands) {
  std::vector<uint32_t>& to = section(sectionFor(op));
  // The high half is the word count including this word, the low half the opcode: OpConstant (43)
  // with three operands gives 0x0004002B.
  to.push_back((uint32_t(operands.size() + 1) << 16) | op);
  to.insert(to.end(), operands);
}

void SpirvModule::emit0(uint32_t op) { emitWords(op, {}); }
void SpirvModule::emit1(uint32_t op, uint32_t a) { emitWords(op, {a}); }
void SpirvModule::emit2(uint32_t op, uint32_t a, uint32_t b) { emitWords(op, {a, b}); }
void SpirvModule::emit3(uint32_t op, uint32_t a, uint32_t b, uint32_t c) { emitWords(op, {a, b, c}); }
void SpirvModule::emit4(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d) { emitWords(op, {a, b, c, d}); }

void SpirvModule::emit5(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  emitWords(op, {a, b, c, d, e});
}

void SpirvModule::emit6(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f) {
  emitWords(op, {a, b, c, d, e, f});
}

void SpirvModule::emit7(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                        uint32_t g) {
  emitWords(op, {a, b, c, d, e, f, g});
}

// Eight operands are an image type's result id and its seven required parameters, without the
// optional access qualifier.
void SpirvModule::emitImageType(uint32_t op, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                                uint32_t g, uint32_t h) {
  emitWords(op, {a, b, c, d, e, f, g, h});
}

void SpirvModule::emitWithString(uint32_t op, uint32_t id, std::string_view text) {
  std::vector<uint32_t>& to    = section(sectionFor(op));
  const size_t           first = to.size();
  // The length is known only after the string is appended, so the first word is filled in last, by
  // index because the vector may reallocate. For "main" it counts 1 + 1 + 2 = 4 words.
  to.push_back(0);
  to.push_back(id);
  appendString(to, text);
  to[first] = (uint32_t(to.size() - first) << 16) | op;
}

void SpirvModule::appendString(std::vector<uint32_t>& to, std::string_view text) {
  // The terminating zero always fits: a length that is a multiple of 4 gets a zero word.
  const size_t words = text.size() / 4 + 1;
  const size_t first = to.size();
  to.resize(first + words, 0);
  // Characters are packed from the low byte up: "main" becomes 0x6E69616D and a zero word. The
  // cast to uint8_t keeps bytes from 0x80 up from sign-extending into their neighbours.
  for(size_t i = 0; i < text.size(); ++i)
    to[first + i / 4] |= uint32_t(uint8_t(text[i])) << (8 * (i % 4));
}

// Each value is declared once and its id reused; typeInt must already hold the type's id.
uint32_t SpirvModule::constantInt(int32_t value) {
  for(const IntConstant& c : intConstants)
    if(c.value == value)
      return c.id;
  const uint32_t id = newId();
  emit3(spv::OpConstant, typeInt, id, uint32_t(value));
  intConstants.push_back({id, value});
  return id;
}

uint32_t SpirvModule::constantFloat(float value) {
  // Compared by value, so 0.0 and -0.0 share whichever came first, and a NaN gets a new constant
  // each time.
  for(const FloatConstant& c : floatConstants)
    if(c.value == value)
      return c.id;
  const uint32_t id = newId();
  emit3(spv::OpConstant, typeFloat, id, std::bit_cast<uint32_t>(value));
  floatConstants.push_back({id, value});
  return id;
}

uint32_t SpirvModule::constantVec4(float x, float y, float z, float w) {
  for(const Vec4Constant& c : vec4Constants)
    if(c.value[0] == x && c.value[1] == y && c.value[2] == z && c.value[3] == w)
      return c.id;
  // The components come first because a composite may only refer to constants already defined.
  // Four equal components share one scalar.
  const uint32_t cx = constantFloat(x);
  const uint32_t cy = constantFloat(y);
  const uint32_t cz = constantFloat(z);
  const uint32_t cw = constantFloat(w);
  const uint32_t id = newId();
  emit6(spv::OpConstantComposite, typeVec4, id, cx, cy, cz, cw);
  vec4Constants.push_back({id, {x, y, z, w}});
  return id;
}

uint32_t SpirvModule::emitSaturate(uint32_t value) {
  const uint32_t zero = constantVec4(0, 0, 0, 0);
  const uint32_t one  = constantVec4(1, 1, 1, 1);
  const uint32_t id   = newId();
  emit7(spv::OpExtInst, typeVec4, id, glslExt, GLSLstd450FClamp, value, zero, one);
  return id;
}

void SpirvModule::assembleSections() {
  size_t at = HeaderWords;
  while(at < mainWords.size()) {
    const uint32_t first = mainWords[at];
    const uint32_t count = first >> 16;
    if(count == 0)
      return; // damaged stream: stop rather than loop
    // Stepping first leaves the position just behind the instruction, which is where the sections
    // go.
    at += count;
    if((first & 0xffff) == spv::OpExecutionMode) {
      // An instruction that claims more words than remain leaves the stream as it is.
      if(at > mainWords.size())
        return;
      std::vector<uint32_t> middle;
      middle.reserve(names.size() + decorations.size() + types.size());
      middle.insert(middle.end(), names.begin(), names.end());
      middle.insert(middle.end(), decorations.begin(), decorations.end());
      middle.insert(middle.end(), types.begin(), types.end());
      mainWords.insert(mainWords.begin() + std::ptrdiff_t(at), middle.begin(), middle.end());
      return;
    }
  }
}
