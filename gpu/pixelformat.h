#pragma once

#include "gpu/attachmentformats.h"
#include "platform/gfx/texture2d.h"
#include "platform/gfx/textureformat.h"

#include <array>
#include <cstdint>

// The size and precision a texture's content needs: the bits per channel (1 when every value is
// 0 or 1, else 8, 16 or 32), the component count, and whether negative values occur (only a
// float format holds them).
struct PixelFormat {
    int32_t width      = 1;
    int32_t height     = 1;
    uint8_t bits       = 1;
    uint8_t components = 1; // 0 in a descriptor not yet filled in
    bool    isFloat    = false;

    static PixelFormat fromColor(const std::array<float, 4>& c);
    static uint8_t     bitsForColor(const std::array<float, 4>& c);
    static bool        isQuarterStep(float v);
    static PixelFormat fromTexture(const Tempest::Texture2d& t);

    static PixelFormat max(const PixelFormat& a, const PixelFormat& b);
    static PixelFormat max3(const PixelFormat& a, const PixelFormat& b, const PixelFormat& c);

    // True unless width, height and bits are all non-zero; the component count does not matter.
    bool isEmpty() const;
    // Four 16-bit channels when bits is 16, else four 8-bit channels.
    Tempest::TextureFormat rgbaFormat() const;
    Tempest::TextureFormat textureFormat(const AttachmentFormats& formats) const;

    friend bool operator==(const PixelFormat&, const PixelFormat&) = default;
};

// The render format for content of that precision on this device. A component count outside
// 1..4 or more than 32 bits is a broken invariant (fatal error).
Tempest::TextureFormat textureFormatFor(const AttachmentFormats& formats, uint32_t components, uint32_t bits,
                                        bool isFloat);
// The format of that precision by the numbering alone, without asking the device.
Tempest::TextureFormat baseTextureFormat(uint32_t components, uint32_t bits, bool isFloat);

// What a texture of that format holds; depth formats are a broken invariant (fatal error).
uint8_t bitsOfFormat(Tempest::TextureFormat f);
uint8_t componentsOfFormat(Tempest::TextureFormat f);
bool    isFloatFormat(Tempest::TextureFormat f);
uint8_t bitsOfTextureFormat(const Tempest::Texture2d& t);
uint8_t componentsOfTextureFormat(const Tempest::Texture2d& t);
bool    isFloatTextureFormat(const Tempest::Texture2d& t);

// The texture format of a pass runner's format code. Throws std::runtime_error
// "unsupported texture format" for codes 1, 5 and above 7.
Tempest::TextureFormat textureFormatOf(uint8_t code);
