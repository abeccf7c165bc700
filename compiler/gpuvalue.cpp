/*
 * Keeps one register's value in any of its forms and turns it into the form a reader asks for. The
 * tag says which of the constant, the borrowed pointer and the owned target counts, and the
 * setters keep the three in step with it. Conversions go through the executor: toTexture clears a
 * 1x1 target for a constant, toConstant reads a pixel back, and neither changes the tag.
 */
#include "compiler/gpuvalue.h"

#include "compiler/materialexec.h"
#include "platform/core/fatalerror.h"

#include <cstring>

void GpuValue::setConstant(const Vec4& v) {
  // A texture the register held is not this constant's colour.
  if(tagValue == Owned)
    owned = RenderTarget();
  // A target kept from an earlier constant stays in place here: toTexture compares its colour with
  // the new constant and reuses it when they match.
  tagValue = Constant;
  borrowed = nullptr;
  constant = v;
}

void GpuValue::setTexture(const Tempest::Texture2d* t) {
  tagValue = Borrowed;
  borrowed = t;
  owned    = RenderTarget();
}

void GpuValue::setAttachment(RenderTarget&& t) {
  tagValue = Owned;
  borrowed = nullptr;
  owned    = std::move(t);
}

RenderTarget GpuValue::takeTexture() {
  tagValue = Empty;
  return std::move(owned);
}

void GpuValue::reset() {
  borrowed = nullptr;
  owned    = RenderTarget();
  constant = {};
  tagValue = Empty;
}

// Chooses by the pointer and not by the tag, so a setter that leaves the borrowed state has to
// null the pointer.
const Tempest::Texture2d& GpuValue::texture() const {
  if(borrowed != nullptr)
    return *borrowed;
  return owned.texture();
}

const Tempest::Texture2d& GpuValue::toTexture(MaterialExec& exec) {
  if(tagValue == Borrowed || tagValue == Owned)
    return texture();
  if(const RenderTarget* shared = exec.solidColor(constant))
    return shared->texture();
  // The constant may have changed since the 1x1 was made (written through constantPtr).
  if(!owned.isEmpty() && std::memcmp(cachedFor.data(), constant.data(), sizeof(Vec4)) != 0)
    owned = RenderTarget();
  if(owned.isEmpty()) {
    owned = RenderTarget(exec.gpuDevice(), exec.formats(), PixelFormat::fromColor(constant));
    exec.clear(owned, constant);
    cachedFor = constant;
  }
  return owned.texture();
}

GpuValue::Vec4 GpuValue::toConstant(MaterialExec& exec) {
  // An empty value has no texture to read: it reads as zero, like its shared texture.
  if(tagValue == Constant || tagValue == Empty)
    return constant;
  // The texel overwrites the stored constant while the tag still says texture, so constantValue()
  // returns this texel afterwards.
  constant = exec.readPixel(texture());
  return constant;
}

uint32_t GpuValue::width() const {
  switch(tagValue) {
  case Empty:
  case Constant:
    return 1;
  case Borrowed:
    return borrowed->w();
  case Owned:
    return owned.w();
  }
  fatalError("unreachable");
}

uint32_t GpuValue::height() const {
  switch(tagValue) {
  case Empty:
  case Constant:
    return 1;
  case Borrowed:
    return borrowed->h();
  case Owned:
    return owned.h();
  }
  fatalError("unreachable");
}

// Only a constant can answer true; a texture full of zeros gives false, as no pixel is read.
// Negative zero counts as zero, NaN does not.
bool GpuValue::isZero() const {
  if(tagValue != Constant)
    return false;
  for(float c : constant)
    if(!(c == 0.0f))
      return false;
  return true;
}

bool GpuValue::isOne() const {
  if(tagValue != Constant)
    return false;
  for(float c : constant)
    if(!(c == 1.0f))
      return false;
  return true;
}
