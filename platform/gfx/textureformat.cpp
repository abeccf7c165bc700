/*
 * Describes texture formats by switching on their value: component count, component size,
 * printable name and the format used for storage on the device. Texel size is the product of the
 * first two, so Undefined comes out as zero bytes.
 */
#include "platform/gfx/textureformat.h"

namespace Tempest {

// The upper bound catches numbers cast to the enum: 15 passes, 16 does not.
bool isValid(TextureFormat f) { return f != TextureFormat::Undefined && uint8_t(f) <= TextureFormatLast; }

bool isDepthFormat(TextureFormat f) { return f == TextureFormat::Depth16 || f == TextureFormat::Depth32F; }

// There is no default case, so compilers can warn about an enumerator left out; Undefined and
// stray values fall through to 0.
uint32_t componentCount(TextureFormat f) {
  switch(f) {
  case TextureFormat::R8:
  case TextureFormat::R16:
  case TextureFormat::R32F:
  case TextureFormat::Depth16:
  case TextureFormat::Depth32F:
    return 1;
  case TextureFormat::RG8:
  case TextureFormat::RG16:
  case TextureFormat::RG32F:
    return 2;
  case TextureFormat::RGB8:
  case TextureFormat::RGB16:
  case TextureFormat::RGB32F:
    return 3;
  case TextureFormat::RGBA8:
  case TextureFormat::RGBA16:
  case TextureFormat::RGBA32F:
  case TextureFormat::RGBA16F:
    return 4;
  case TextureFormat::Undefined:
    break;
  }
  return 0;
}

uint32_t bytesPerComponent(TextureFormat f) {
  switch(f) {
  case TextureFormat::R8:
  case TextureFormat::RG8:
  case TextureFormat::RGB8:
  case TextureFormat::RGBA8:
    return 1;
  case TextureFormat::R16:
  case TextureFormat::RG16:
  case TextureFormat::RGB16:
  case TextureFormat::RGBA16:
  case TextureFormat::RGBA16F:
  case TextureFormat::Depth16:
    return 2;
  case TextureFormat::R32F:
  case TextureFormat::RG32F:
  case TextureFormat::RGB32F:
  case TextureFormat::RGBA32F:
  case TextureFormat::Depth32F:
    return 4;
  case TextureFormat::Undefined:
    break;
  }
  return 0;
}

// This is the reported layout: RGB16 gives 3 * 2 = 6 bytes, while its storage format RGBA16 gives
// 8. Use the result of storageFormat() when sizing stored texels.
uint32_t bytesPerPixel(TextureFormat f) { return componentCount(f) * bytesPerComponent(f); }

// Only the component count changes, never the component type, and applying it twice gives the same
// result as once.
TextureFormat storageFormat(TextureFormat f) {
  switch(f) {
  case TextureFormat::RGB8:
    return TextureFormat::RGBA8;
  case TextureFormat::RGB16:
    return TextureFormat::RGBA16;
  case TextureFormat::RGB32F:
    return TextureFormat::RGBA32F;
  default:
    return f;
  }
}

const char* formatName(TextureFormat f) {
  switch(f) {
  case TextureFormat::Undefined:
    return "Undefined";
  case TextureFormat::R8:
    return "R8";
  case TextureFormat::RG8:
    return "RG8";
  case TextureFormat::RGB8:
    return "RGB8";
  case TextureFormat::RGBA8:
    return "RGBA8";
  case TextureFormat::R16:
    return "R16";
  case TextureFormat::RG16:
    return "RG16";
  case TextureFormat::RGB16:
    return "RGB16";
  case TextureFormat::RGBA16:
    return "RGBA16";
  case TextureFormat::R32F:
    return "R32F";
  case TextureFormat::RG32F:
    return "RG32F";
  case TextureFormat::RGB32F:
    return "RGB32F";
  case TextureFormat::RGBA32F:
    return "RGBA32F";
  case TextureFormat::Depth16:
    return "Depth16";
  case TextureFormat::Depth32F:
    return "Depth32F";
  case TextureFormat::RGBA16F:
    return "RGBA16F";
  }
  // Reached only by values outside the enum, so the result is never null.
  return "?";
}

}
