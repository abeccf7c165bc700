/*
 * Describes an image by size, bit depth, component count and a float flag, and converts between
 * that description and concrete texture formats. Descriptions come from a constant colour or an
 * existing texture, are widened by max, and are resolved through a table of attachment formats. In
 * the other direction traitsOf is the one decoder behind the bits, components and float queries.
 * Both it and baseTextureFormat depend on the order of the TextureFormat values.
 */
#include "gpu/pixelformat.h"

#include "platform/core/fatalerror.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

using Tempest::TextureFormat;

namespace {

// The bit count is per component, not per pixel: RGBA8 is 8 bits with 4 components.
struct FormatTraits {
    uint8_t bits;
    uint8_t components;
    bool    isFloat;
};

FormatTraits traitsOf(TextureFormat f) {
  // Half floats are not a render format of the executor's, but its inputs can be in them: the
  // HDR environments, and render targets of devices without 16-bit unsigned formats.
  if(f == TextureFormat::RGBA16F)
    return {16, 4, true};
  // The plain formats come in rows of four, one to four components each: 8 bits, 16 bits, float.
  if(f < TextureFormat::R8 || f > TextureFormat::RGBA32F)
    fatalError("unreachable");
  const uint8_t bits       = f <= TextureFormat::RGBA8 ? 8 : f <= TextureFormat::RGBA16 ? 16 : 32;
  // The position within a row of four gives the count, which holds as long as R8 has a value one
  // above a multiple of four. The third format of a row is at offset 2 and yields 3.
  const uint8_t components = (uint8_t(f) - 1) % 4 + 1;
  return {bits, components, f >= TextureFormat::R32F};
}

}

// Picks the smallest description that holds the colour. Equal channels are tested first, so all
// zeros give one component; (0.2, 0.4, 0, 0) gives two, (0, 0, 0.5, 0) three and (0, 0, 0, 1)
// four.
PixelFormat PixelFormat::fromColor(const std::array<float, 4>& c) {
  PixelFormat p;
  p.width  = 1;
  p.height = 1;
  p.bits   = bitsForColor(c);
  if(c[0] == c[1] && c[1] == c[2] && c[2] == c[3])
    p.components = 1;
  else if(c[2] == 0.f && c[3] == 0.f)
    p.components = 2;
  else if(c[3] == 0.f)
    p.components = 3;
  else
    p.components = 4;
  // Only negative values set the flag. A channel of 2.0 leaves it false, but its 32 bits still
  // lead textureFormatFor to the float row.
  p.isFloat = c[0] < 0.f || c[1] < 0.f || c[2] < 0.f || c[3] < 0.f;
  return p;
}

bool PixelFormat::isQuarterStep(float v) { return v == 0.f || v == 0.25f || v == 0.5f || v == 0.75f || v == 1.f; }

uint8_t PixelFormat::bitsForColor(const std::array<float, 4>& c) {
  // Comparisons with NaN are false, so a NaN channel falls through to 32 bits.
  if(std::all_of(c.begin(), c.end(), [](float v) { return v == 0.f || v == 1.f; }))
    return 1;
  if(std::all_of(c.begin(), c.end(), isQuarterStep))
    return 8;
  if(std::all_of(c.begin(), c.end(), [](float v) { return v >= 0.f && v <= 1.f; }))
    return 16;
  return 32;
}

PixelFormat PixelFormat::fromTexture(const Tempest::Texture2d& t) {
  PixelFormat p;
  p.width      = int32_t(t.w());
  p.height     = int32_t(t.h());
  p.bits       = bitsOfTextureFormat(t);
  p.components = componentsOfTextureFormat(t);
  p.isFloat    = isFloatTextureFormat(t);
  return p;
}

// Each field is widened on its own, so the result can differ from both inputs: 1024x256 and
// 256x512 give 1024x512.
PixelFormat PixelFormat::max(const PixelFormat& a, const PixelFormat& b) {
  PixelFormat p;
  p.width      = std::max(a.width, b.width);
  p.height     = std::max(a.height, b.height);
  p.bits       = std::max(a.bits, b.bits);
  p.components = std::max(a.components, b.components);
  p.isFloat    = a.isFloat || b.isFloat;
  return p;
}

PixelFormat PixelFormat::max3(const PixelFormat& a, const PixelFormat& b, const PixelFormat& c) {
  return max(max(a, b), c);
}

bool PixelFormat::isEmpty() const { return width == 0 || height == 0 || bits == 0; }

TextureFormat PixelFormat::rgbaFormat() const { return bits == 16 ? TextureFormat::RGBA16 : TextureFormat::RGBA8; }

TextureFormat PixelFormat::textureFormat(const AttachmentFormats& formats) const {
  return textureFormatFor(formats, components, bits, isFloat);
}

TextureFormat textureFormatFor(const AttachmentFormats& formats, uint32_t components, uint32_t bits, bool isFloat) {
  if(components < 1 || components > 4)
    fatalError("invalid component count");
  if(bits > 32)
    fatalError("invalid bitcount count");
  // Float32 is the fallback: any float request lands there whatever its bits, as does an integer
  // request above 16 bits. A 1-bit request uses the 8-bit row.
  AttachmentFormats::Row row = AttachmentFormats::Float32;
  if(bits <= 8 && !isFloat)
    row = AttachmentFormats::Bits8;
  else if(bits <= 16 && !isFloat)
    row = AttachmentFormats::Bits16;
  return formats.rows[row][components - 1];
}

TextureFormat baseTextureFormat(uint32_t components, uint32_t bits, bool isFloat) {
  if(components < 1 || components > 4 || bits > 32)
    fatalError("unreachable");
  TextureFormat first = TextureFormat::R32F;
  if(bits <= 8 && !isFloat)
    first = TextureFormat::R8;
  else if(bits <= 16 && !isFloat)
    first = TextureFormat::R16;
  // Steps along the row from its one-component format, so 3 components at 8 bits give R8 + 2. This
  // needs the four formats of a row to be consecutive.
  return TextureFormat(uint8_t(first) + components - 1);
}

uint8_t bitsOfFormat(TextureFormat f) { return traitsOf(f).bits; }

uint8_t componentsOfFormat(TextureFormat f) { return traitsOf(f).components; }

bool isFloatFormat(TextureFormat f) { return traitsOf(f).isFloat; }

uint8_t bitsOfTextureFormat(const Tempest::Texture2d& t) { return bitsOfFormat(t.format()); }

uint8_t componentsOfTextureFormat(const Tempest::Texture2d& t) { return componentsOfFormat(t.format()); }

bool isFloatTextureFormat(const Tempest::Texture2d& t) { return isFloatFormat(t.format()); }

TextureFormat textureFormatOf(uint8_t code) {
  // Indexed by the pass runner's format code; Undefined marks the codes it has no format for.
  static constexpr TextureFormat ByCode[] = {
      TextureFormat::R8,  TextureFormat::Undefined, TextureFormat::RGBA8, TextureFormat::RGBA8,
      TextureFormat::R16, TextureFormat::Undefined, TextureFormat::RGBA8, TextureFormat::RGBA8,
  };
  // The range test comes first so that the table is not read past its end. Codes 1, 5 and anything
  // from 8 up throw, which a caller can catch, unlike the fatal errors above.
  if(code >= std::size(ByCode) || ByCode[code] == TextureFormat::Undefined)
    throw std::runtime_error("unsupported texture format");
  return ByCode[code];
}
