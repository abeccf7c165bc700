// A region's run keeps what its clipped passes draw in targets of the region's size: a pass
// under the region's window computes each texel as it would in the whole image, so the results
// are those of whole-size targets within the region, at the memory of the region.
#include "compiler/materialexec.h"

#include <algorithm>

using Designer::Opcode;
using Designer::ValueId;

bool MaterialExec::isWindowed(ValueId operand) {
  const auto& windowed = registers->windowed;
  if(operand.isNone() || operand.reg >= windowed.size() || windowed[operand.reg].isEmpty())
    return false;
  const GpuValue& v = value(operand);
  return v.isTexture() && v.texture() == windowed[operand.reg];
}

void MaterialExec::setWindowed(ValueId operand, bool windowed) {
  auto& all = registers->windowed;
  if(operand.isNone() || operand.reg >= all.size())
    return;
  const GpuValue& v = value(operand);
  all[operand.reg]  = windowed && v.isTexture() ? v.texture() : Tempest::Texture2d();
}

PixelFormat MaterialExec::formatOf(const RunContext& rc, ValueId operand, const Tempest::Texture2d& texture) {
  PixelFormat f = PixelFormat::fromTexture(texture);
  if(isWindowed(operand)) {
    f.width  = int32_t(rc.regionClip.w);
    f.height = int32_t(rc.regionClip.h);
  }
  return f;
}

void MaterialExec::widenWindowed(RunContext& rc, ValueId operand) {
  GpuValue&                 v     = value(operand);
  const Tempest::Texture2d& small = v.texture();
  const Clip&               r     = rc.regionClip;
  RenderTarget              whole(device, small.format(), r.w, r.h);
  {
    // Texel for texel into the region; the rest is never read.
    const ClipScope clip(*this, r);
    blitRect(whole, small, r.rect, false);
  }
  v.setAttachment(std::move(whole));
  setWindowed(operand, false);
}

MaterialExec::RegionDraw MaterialExec::regionMergeDraw(RunContext& rc, const Instruction& head,
                                                       const Instruction* records, size_t count,
                                                       std::vector<uint8_t>& windowedOut) {
  const Clip& r = rc.regionClip;
  if(r.isEmpty() || records == nullptr)
    return RegionDraw::Whole;
  const auto regionSized = [&](uint32_t w, uint32_t h) {
    return w == uint32_t(r.rect.w) && h == uint32_t(r.rect.h) && (w != r.w || h != r.h);
  };

  // What the merge reads as textures: windowed registers, single texels (constants read the
  // same anywhere), and textures of any other size. A texture that is not windowed yet has the
  // region's size would be taken for one under the window: the merge then draws whole.
  std::vector<ValueId> windowedReads, windowedBelows;
  bool                 readsOther = false, collides = false;
  const auto           read = [&](ValueId v) {
    GpuValue& g = value(v);
    if(!g.isTexture())
      return;
    if(isWindowed(v)) {
      windowedReads.push_back(v);
      return;
    }
    const Tempest::Texture2d& t = g.texture();
    if(t.w() == 1 && t.h() == 1)
      return;
    readsOther = true;
    collides   = collides || regionSized(t.w(), t.h());
  };
  read(head.operands[0]);
  bool allWindowed = true;
  for(size_t i = 0; i < count; ++i) {
    const Instruction& rec = records[i];
    if(size_t(rec.imm) >= ChannelCount)
      continue;
    PixelFormat f  = mergeFormat(rc, head, rec, i);
    windowedOut[i] = f.width == int32_t(r.w) && f.height == int32_t(r.h) ? 1 : 0;
    allWindowed    = allWindowed && windowedOut[i] != 0;
    if(windowedOut[i] == 0)
      collides = collides || regionSized(uint32_t(f.width), uint32_t(f.height));
    else {
      f.width  = r.rect.w;
      f.height = r.rect.h;
    }
    const float mode    = value(rec.operands[3]).toConstant(*this)[0];
    const bool  inPlace = mergesInPlace(rec, f, mode) && isWindowed(rec.operands[1]) == (windowedOut[i] != 0);
    if(!inPlace)
      read(rec.operands[1]);
    else if(isWindowed(rec.operands[1]))
      windowedBelows.push_back(rec.operands[1]);
    read(rec.operands[2]);
  }

  if(collides) {
    // Drawn whole: the stack values drawn onto in place must be whole too.
    std::fill(windowedOut.begin(), windowedOut.end(), 0);
    windowedReads.insert(windowedReads.end(), windowedBelows.begin(), windowedBelows.end());
  }
  // Everything read is of the region or one texel: drawn in the region's own coordinates. A
  // projected layer is placed by the whole image's coordinates and never is.
  if(!collides && !windowedReads.empty() && !readsOther && allWindowed && head.op == Opcode::MergeLayerPainted)
    return RegionDraw::Region;
  for(const ValueId v : windowedReads)
    if(isWindowed(v))
      widenWindowed(rc, v);
  for(const uint8_t w : windowedOut)
    if(w != 0)
      return RegionDraw::Window;
  return RegionDraw::Whole;
}
