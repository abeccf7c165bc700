// Ops 58, 59 and 64 to 70: the distance field, dilation, the island search and the values
// derived from its boxes.
#include "compiler/materialexec.h"

#include "app/foundation/truncate.h"
#include "gpu/rendertargetpool.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Designer::Opcode;
using Tempest::TextureFormat;

namespace {

// Passes per call of distPasses, and the step by which `done` advances between checks for an end.
constexpr int DistanceBatch = 16;
constexpr int FillBatch     = 8;

const char* const HardStop = "Fill shader failed to stop in time - HARD stop";

// How many pixels `fraction` of the larger side is; 0 for a negative, infinite or NaN fraction,
// which no count stands for.
uint64_t pixelsOf(float fraction, uint32_t w, uint32_t h) {
  // For 512 by 256 pixels a fraction of 0.25 gives 128, taken from the larger side and cut down to
  // a whole number.
  if(!std::isfinite(fraction) || fraction < 0)
    return 0;
  const double n = double(std::max(w, h)) * double(fraction);
  // Converting a double beyond the range of uint64_t is undefined, so huge products are capped
  // first.
  return n >= 9.2e18 ? uint64_t(9.2e18) : uint64_t(n);
}

}

int32_t MaterialExec::execFill(RunContext& rc, const Instruction& ins, const Instruction* next) {
  (void)rc;
  // These helpers read registers of the current instruction by operand slot; slot 0 is the
  // destination in every case below.
  const auto c = [&](size_t slot) { return value(ins.operands[slot]).toConstant(*this); };
  const auto t = [&](size_t slot) -> const Tempest::Texture2d& { return value(ins.operands[slot]).toTexture(*this); };
  const auto result = [&](TextureFormat f, const Tempest::Texture2d& like) -> RenderTarget& {
    return targetFor(ins.operands[0], f, like.w(), like.h());
  };

  switch(ins.op) {
  case Opcode::Distance:
    distance(ins);
    return Done;
  case Opcode::Dilation: {
    const Tempest::Texture2d src  = t(1);
    // A non-zero low byte of imm makes the source its own mask, and operand 2 is then not read at
    // all.
    const Tempest::Texture2d mask = (ins.imm & 0xFF) != 0 ? src : t(2);
    const uint64_t           n    = pixelsOf(c(3)[0], src.w(), src.h());
    if(src.w() == 0 || src.h() == 0) {
      value(ins.operands[0]).setConstant({0, 0, 0, 0});
      return Done;
    }
    // dilate takes an int, so the 64-bit count is capped before it is narrowed.
    dilate(result(src.format(), src), src, mask, int(std::min<uint64_t>(n, uint64_t(INT32_MAX))));
    return Done;
  }
  case Opcode::Fill:
    fill(ins);
    return Done;
  case Opcode::FillToSize: {
    const Tempest::Texture2d f = t(1);
    fillToSize(result(TextureFormat::R16, f), f, truncToInt32(c(2)[0]));
    return Done;
  }
  case Opcode::FillToGradient: {
    const Tempest::Texture2d f = t(1), angle = t(2);
    const float              mul = c(3)[0], var = c(4)[0], bbox = c(5)[0], disorder = c(6)[0];
    fillToGradient(result(TextureFormat::R16, f), f, angle, mul, var, bbox, disorder);
    return Done;
  }
  case Opcode::FillToPosition: {
    const Tempest::Texture2d f = t(1);
    fillToPosition(result(TextureFormat::RGBA16, f), f);
    return Done;
  }
  case Opcode::FillToColor: {
    const Tempest::Texture2d f = t(1), colour = t(2);
    fillToColor(result(TextureFormat::RGBA16, f), f, colour);
    return Done;
  }
  case Opcode::FillToRandom: {
    const Tempest::Texture2d f        = t(1);
    const float              rgba     = c(2)[0];
    const bool               colour   = !(rgba == 0.f); // NaN counts as set
    const float              disorder = c(3)[0];
    // The method takes the opposite flag, true for grey, which must agree with the one-channel
    // target chosen beside it.
    fillToRandom(result(colour ? TextureFormat::RGBA16 : TextureFormat::R16, f), f, !colour, disorder);
    return Done;
  }
  case Opcode::FillMapper:
    // `next` is the record after the instruction and names the source textures; fillMapper accepts
    // null as no sources.
    fillMapper(ins, next);
    return Done;
  default:
    return Failed;
  }
}

// True means the destination is already written and the caller must return without asking for a
// target of zero size.
bool MaterialExec::cutOffEmpty(const Instruction& ins, const Tempest::Texture2d& src) {
  if(src.w() != 0 && src.h() != 0)
    return false;
  // Nothing to search and nothing to draw into: the cut-off at once, with an empty result.
  Tempest::Log::e(HardStop);
  value(ins.operands[0]).setConstant({0, 0, 0, 0});
  return true;
}

void MaterialExec::distance(const Instruction& ins) {
  const Tempest::Texture2d src = value(ins.operands[1]).toTexture(*this);
  const float              d   = value(ins.operands[2]).toConstant(*this)[0];
  const uint32_t           w = src.w(), h = src.h();
  if(cutOffEmpty(ins, src))
    return;
  RenderTarget&  out = targetFor(ins.operands[0], TextureFormat::RGBA16, w, h);
  const uint64_t n   = pixelsOf(d, w, h);
  // The negated test also catches NaN. Below two pixels there is nothing to search: 0.001 of 1024
  // is 1, so the source is copied. An infinite distance counts as 0 pixels and ends here too.
  if(!(d >= 0) || n < 2) {
    blitAnisotropic(out, src);
    return;
  }

  RenderTarget   q(device, TextureFormat::RGBA16, w, h), p(device, TextureFormat::RGBA16, w, h);
  // Widened before multiplying, because 65536 by 65536 already overflows 32 bits. The product
  // bounds the loop: 4 by 4 pixels allow a single batch of 16.
  const uint64_t total = uint64_t(w) * uint64_t(h);
  // With n = 40 the batches start at 0, 16, 32 and 48; the one at 48 is the last, whatever it
  // returns. Only the first is told to start from the source.
  for(uint64_t done = 0; done < total; done += DistanceBatch) {
    const int r = distPasses(q, p, src, done == 0, DistanceBatch);
    // A batch that started at or beyond the requested distance ends the search, changing or not.
    if(r >= 0 || done >= n) {
      // The result is 0 when the final state lies in q; other values select p. distFinit then gets
      // the original d, not the pixel count.
      distFinit(out, std::abs(r) == 0 ? q.texture() : p.texture(), d);
      return;
    }
  }
  Tempest::Log::e(HardStop);
  distFinit(out, q.texture(), d);
}

// Runs batches between two working targets until fillPasses names the one holding the settled
// result, then copies that into the destination.
void MaterialExec::fill(const Instruction& ins) {
  const Tempest::Texture2d src = value(ins.operands[1]).toTexture(*this);
  const uint32_t           w = src.w(), h = src.h();
  if(cutOffEmpty(ins, src))
    return;
  RenderTarget&  out = targetFor(ins.operands[0], TextureFormat::RGBA16, w, h);
  RenderTarget   q(device, TextureFormat::RGBA16, w, h), p(device, TextureFormat::RGBA16, w, h);
  const uint64_t total  = uint64_t(w) * uint64_t(h);
  RenderTarget*  winner = nullptr;
  for(uint64_t done = 0; done < total && winner == nullptr; done += FillBatch) {
    // 0 names q and 1 names p; any other value means the boxes are still changing and another
    // batch is due.
    const int r = fillPasses(q, p, src, done == 0, FillBatch);
    if(r == 1)
      winner = &p;
    else if(r == 0)
      winner = &q;
  }
  // The pixel budget ran out. The search is logged as cut off and q is drawn as it stands, so the
  // destination still gets a value.
  if(winner == nullptr) {
    Tempest::Log::e(HardStop);
    winner = &q;
  }
  // Boxes are data: a filtered copy (anisotropic filtering blends neighbours on some devices
  // even at the same size) would mix an island's box with its neighbours'.
  drawTextures(out, {winner->texture()}, pipelines.tex_pipe, Tempest::Sampler::nearest(), false);
}

void MaterialExec::fillMapper(const Instruction& ins, const Instruction* sources) {
  const Tempest::Texture2d fillResult = value(ins.operands[1]).toTexture(*this);
  const float              disorder   = value(ins.operands[2]).toConstant(*this)[0];
  // Only four source operands are read, so a larger count in imm is cut to 4.
  const size_t             n          = sources != nullptr ? std::min<size_t>(ins.imm, 4) : 0;

  Textures    textures;
  PixelFormat format;
  for(size_t i = 0; i < n; ++i) {
    const Tempest::Texture2d s = value(sources->operands[i]).toTexture(*this);
    format                     = PixelFormat::max(format, PixelFormat::fromTexture(s));
    // A single pixel has no smaller levels to build, so it is passed as it is.
    textures.push_back(s.w() == 1 && s.h() == 1 ? s : mipCopy(i, s).texture());
  }
  // The sources decide components and depth, but the size comes from the fill result: a 2048
  // source on a 512 fill draws at 512.
  format.width  = int32_t(fillResult.w());
  format.height = int32_t(fillResult.h());
  if(format.width == 0 || format.height == 0) {
    value(ins.operands[0]).setConstant({0, 0, 0, 0});
    return;
  }
  GpuExec::fillMap(targetForFormat(ins.operands[0], format), fillResult, disorder, textures, n);
}
