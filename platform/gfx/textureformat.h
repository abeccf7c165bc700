#pragma once

#include <cstdint>

namespace Tempest {

// Texture formats of the graphics layer. Values 1 to 12 are stored and compared by the GPU
// runtime (component count and precision are derived from the number), so they never change:
// 8-bit unsigned normalised 1..4 components, 16-bit unsigned normalised 1..4, 32-bit float 1..4.
// Three-component formats are stored with four components on the device and reported as
// three; read-back and uploads use the three-component layout.
enum class TextureFormat : uint8_t {
  Undefined = 0,
  R8        = 1,
  RG8       = 2,
  RGB8      = 3,
  RGBA8     = 4,
  R16       = 5,
  RG16      = 6,
  RGB16     = 7,
  RGBA16    = 8,
  R32F      = 9,
  RG32F     = 10,
  RGB32F    = 11,
  RGBA32F   = 12,
  Depth16   = 13,
  Depth32F  = 14,
  RGBA16F   = 15,
};

// Number of the last valid format value.
constexpr uint8_t TextureFormatLast = uint8_t(TextureFormat::RGBA16F);

bool isValid(TextureFormat f);
bool isDepthFormat(TextureFormat f);
// Components as reported (1 for depth formats).
uint32_t componentCount(TextureFormat f);
// Bytes of one component in the reported layout (2 for RGBA16F and Depth16, 4 for the float formats).
uint32_t bytesPerComponent(TextureFormat f);
// Bytes of one texel in the reported (tightly packed) layout.
uint32_t bytesPerPixel(TextureFormat f);
// The format actually stored on the device: three-component formats become four-component ones.
TextureFormat storageFormat(TextureFormat f);
const char*   formatName(TextureFormat f);

}
