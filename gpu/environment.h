#pragma once

#include "gpu/gpucontext.h"
#include "platform/gfx/attachment.h"
#include "platform/gfx/texture2d.h"
#include "platform/image/pixmap.h"

#include <array>
#include <cstdint>
#include <string>

// An HDR environment prepared for image-based lighting: the equirectangular image itself, its
// diffuse irradiance at the same size, and the direction the brightest part of the image lights
// the scene in. Immutable once built; moved, never copied.
class Environment {
  public:
    Environment()                                  = default;
    Environment(Environment&&) noexcept            = default;
    Environment& operator=(Environment&&) noexcept = default;
    Environment(const Environment&)                = delete;
    Environment& operator=(const Environment&)     = delete;

    // An environment item whose content is empty counts as not loaded.
    bool isEmpty() const { return irradiance.isEmpty(); }

    // The image as loaded, with mipmaps.
    Tempest::Texture2d source;
    // RGBA 32-bit float, the size of source, no mipmaps.
    Tempest::Attachment irradiance;
    // Unit vector pointing away from the brightest part of the sky, towards the scene.
    std::array<float, 3> lightDirection = {};
};

// Size of the resampled map the irradiance is gathered from: the cost of the gathering is
// (this size) x (the source's size), so large images do not make it explode.
inline constexpr uint32_t EnvironmentSampleWidth  = 256;
inline constexpr uint32_t EnvironmentSampleHeight = 128;
// Latitude slices of the irradiance gathering.
inline constexpr int EnvironmentSlices = 32;

// Reads the image file (any format the image reader knows; Radiance ".hdr" in practice) and
// prepares it on the context's device with a GPU pass runner of its own. The two temporary
// targets come from the render-target pool and go back to it, also when an exception passes.
// Unreadable files, device errors and out-of-memory conditions propagate.
Environment loadEnvironment(const GpuContext& context, const std::string& utf8Path);
Environment loadEnvironment(const GpuContext& context, const Tempest::Pixmap& image);

// The light direction of an RGBA float image, four floats a pixel, row after row: the
// luminance-weighted mean direction of the texels within 2 % of the brightest, negated.
// Texels holding infinities or NaNs are ignored. An image with no light gives (0, 0, -1).
std::array<float, 3> lightDirectionOf(const float* rgba, uint32_t w, uint32_t h);

// How many times the height halves before reaching zero: floor(log2 h) + 1, and 0 for 0.
uint32_t mipLevelCount(uint32_t height);
uint32_t mipLevelCount(const Tempest::Texture2d& texture);
