/*
 * Prepares an image for image-based lighting in two ways. On the GPU the source is shrunk to a
 * fixed sample map, gathered into a sum and resolved into the irradiance; each pass reads what the
 * one before wrote, so their order is fixed. On the CPU the source's own texels are read back and
 * averaged into one light direction.
 */
#include "gpu/environment.h"

#include "gpu/gpuexec.h"
#include "gpu/rendertarget.h"
#include "platform/gfx/texelconversion.h"

#include <cmath>
#include <vector>

using namespace Tempest;

namespace {

double luminance(const float* px) { return 0.2126 * double(px[0]) + 0.7152 * double(px[1]) + 0.0722 * double(px[2]); }

// Whatever the source's format, the texels as four floats each.
std::vector<float> readRgba32f(Device& device, const Texture2d& texture) {
  const std::vector<uint8_t> raw   = device.readTexels(texture);
  const size_t               count = size_t(texture.w()) * texture.h();
  std::vector<float>         out(count * 4);
  if(count > 0)
    convertTexels(texture.format(), raw.data(), TextureFormat::RGBA32F, out.data(), count);
  return out;
}

}

Environment loadEnvironment(const GpuContext& context, const std::string& utf8Path) {
  return loadEnvironment(context, Pixmap(utf8Path));
}

Environment loadEnvironment(const GpuContext& context, const Pixmap& image) {
  Device&     device = context.device;
  Environment env;
  env.source     = device.texture(image, true);
  env.irradiance = device.attachment(TextureFormat::RGBA32F, env.source.w(), env.source.h(), false);
  {
    // Gathering from a fixed small copy bounds the cost for large images; the sum target has
    // the output's size.
    RenderTarget sample(device, TextureFormat::RGBA32F, EnvironmentSampleWidth, EnvironmentSampleHeight);
    RenderTarget sum(device, TextureFormat::RGBA32F, env.source.w(), env.source.h());
    GpuExec      exec(context);
    exec.copyTexture(sample, env.source);
    exec.irradiance(sum, sample.texture(), EnvironmentSlices);
    exec.irradianceResolve(env.irradiance, sum.texture());
  }
  const std::vector<float> texels = readRgba32f(device, env.source);
  env.lightDirection              = lightDirectionOf(texels.data(), env.source.w(), env.source.h());
  return env;
}

std::array<float, 3> lightDirectionOf(const float* rgba, uint32_t w, uint32_t h) {
  const size_t count = size_t(w) * h;
  // A damaged file may hold infinities or NaNs: one of them would swallow every other texel.
  auto usable = [&](size_t i, double& l) {
    const float* px = rgba + i * 4;
    if(!std::isfinite(px[0]) || !std::isfinite(px[1]) || !std::isfinite(px[2]))
      return false;
    l = luminance(px);
    return std::isfinite(l);
  };

  // Starting at 0, the peak stays 0 when no usable texel has a positive luminance, and so does the
  // threshold.
  double maxL = 0;
  for(size_t i = 0; i < count; ++i)
    if(double l = 0; usable(i, l) && l > maxL)
      maxL = l;

  // With a peak of 10, texels from 9.8 up take part in the mean.
  const double threshold = 0.98 * maxL;
  double       x = 0, y = 0, z = 0;
  for(uint32_t i = 0; i < h; ++i) {
    // Row 0 looks straight up (a = pi/2, +z) and row h/2 at the horizon (a = 0).
    const double a = (0.5 - double(i) / h) * M_PI;
    for(uint32_t j = 0; j < w; ++j) {
      double l = 0;
      if(!usable(size_t(i) * w + j, l) || l < threshold)
        continue;
      // Column 0 gives -pi, which is -y at the horizon; column w/2 gives 0, which is +y.
      const double b = 2 * M_PI * j / w - M_PI;
      x += std::sin(b) * std::cos(a) * l;
      y += std::cos(b) * std::cos(a) * l;
      z += std::sin(a) * l;
    }
  }
  // In a black image every texel passes the threshold of 0 but adds nothing, so the sums stay
  // zero. Straight up stands in, and the negation at the end turns it into (0, 0, -1).
  if(x == 0 && y == 0 && z == 0)
    z = 1;
  const double len = std::sqrt(x * x + y * y + z * z);
  if(len > 0) {
    x /= len;
    y /= len;
    z /= len;
  }
  return {float(-x), float(-y), float(-z)};
}

// The integer division rounds down: a height of 5 goes 5, 2, 1, 0 and counts 3 levels.
uint32_t mipLevelCount(uint32_t height) {
  uint32_t n = 0;
  for(; height > 0; height /= 2)
    ++n;
  return n;
}

uint32_t mipLevelCount(const Texture2d& texture) { return mipLevelCount(texture.h()); }
