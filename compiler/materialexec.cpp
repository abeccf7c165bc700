#include "compiler/materialexec.h"

#include "platform/image/pixmap.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kNeverUsed = std::numeric_limits<uint64_t>::max();

Tempest::Texture2d solidTexture(Tempest::Device& device, uint8_t level) {
  Tempest::Pixmap p(1, 1, Tempest::Pixmap::Format::R);
  *static_cast<uint8_t*>(p.data()) = level;
  return device.texture(p, true);
}

}

MaterialExec::MaterialExec(const GpuContext& context, SolidColorLookup solidColors)
  : GpuExec(context), black(solidTexture(device, 0)), white(solidTexture(device, 255)), solidColors(solidColors) {}

MaterialExec::~MaterialExec() = default;

void MaterialExec::prepareRegisters(RegisterFile& file, MaterialExec& owner, const Designer::MaterialBytecode& bc) {
  file.owner           = &owner;
  file.pc              = 0;
  file.releaseCursor   = 0;
  file.argumentCount   = bc.arguments.size();
  file.meshMaps        = bc.meshMaps;
  file.channelsWritten = bc.channelsWritten;
  file.releaseSchedule.clear();
  file.registers.clear();

  const auto code = bc.codeSpan();
  for(size_t i = 0; i < code.size(); ++i) {
    for(const auto& operand : code[i].operands) {
      if(operand.isNone())
        continue;
      const size_t r = operand.reg;
      if(file.releaseSchedule.size() < r + 1)
        file.releaseSchedule.resize(r + 1, ReleaseEntry{kNeverUsed, kNeverUsed});
      file.releaseSchedule[r] = ReleaseEntry{i, r};
    }
  }
  file.registers.resize(bc.registerCount());
  std::stable_sort(file.releaseSchedule.begin(), file.releaseSchedule.end(),
                   [](const ReleaseEntry& a, const ReleaseEntry& b) { return a.lastUse < b.lastUse; });
  while(!file.releaseSchedule.empty() && file.releaseSchedule.back().lastUse == kNeverUsed)
    file.releaseSchedule.pop_back();
}

MaterialExec::RegisterFile& MaterialExec::startRegisters(const Designer::MaterialBytecode& bc) {
  auto file = std::make_unique<RegisterFile>();
  prepareRegisters(*file, *this, bc);
  registers = std::move(file);
  return *registers;
}

bool MaterialExec::RegisterFile::diesHere(Designer::ValueId operand) const {
  if(registers[operand.reg].tag() != GpuValue::Owned)
    return false;
  for(size_t i = releaseCursor; i < releaseSchedule.size() && releaseSchedule[i].lastUse <= pc; ++i)
    if(releaseSchedule[i].reg == operand.reg)
      return true;
  return false;
}

void MaterialExec::RegisterFile::release() {
  while(releaseCursor < releaseSchedule.size() && releaseSchedule[releaseCursor].lastUse <= pc) {
    registers[releaseSchedule[releaseCursor].reg].reset();
    ++releaseCursor;
  }
}

GpuValue& MaterialExec::value(Designer::ValueId operand) {
  return registers->registers[operand.reg];
}

RenderTarget& MaterialExec::targetFor(Designer::ValueId operand, Tempest::TextureFormat format, uint32_t w, uint32_t h) {
  GpuValue& v = value(operand);
  if(v.tag() == GpuValue::Owned && v.target().format() == format && v.target().w() == w && v.target().h() == h)
    return v.target();
  v.setAttachment(RenderTarget(device, format, w, h));
  return v.target();
}

RenderTarget& MaterialExec::targetForFormat(Designer::ValueId operand, const PixelFormat& pf) {
  return targetFor(operand, pf.textureFormat(ctx.attachmentFormats), uint32_t(pf.width), uint32_t(pf.height));
}

float* MaterialExec::constantResult(Designer::ValueId operand) {
  GpuValue& v = value(operand);
  if(v.tag() != GpuValue::Constant)
    v.setConstant({0, 0, 0, 0});
  return v.constantPtr();
}

void MaterialExec::moveRegister(Designer::ValueId destination, Designer::ValueId source) {
  if(destination.reg == source.reg)
    return;
  value(destination) = std::move(value(source));
  value(source).reset();
}

RenderTarget& MaterialExec::mipCopy(size_t slot, const Tempest::Texture2d& texture) {
  RenderTarget& t = mipSlots.at(slot);
  if(t.isEmpty() || t.w() != texture.w() || t.h() != texture.h() || t.format() != texture.format())
    t = RenderTarget(device, texture.format(), texture.w(), texture.h(), true);
  blitMipmapped(t, texture);
  return t;
}

const RenderTarget* MaterialExec::solidColor(const std::array<float, 4>& color) const {
  return solidColors != nullptr ? solidColors(color) : nullptr;
}
