/*
 * Answers size, format and mip count from the shared image, or zeros and Undefined for an empty
 * handle.
 */
#include "platform/gfx/texture2d.h"

#include "platform/gfx/vulkan/vtexture.h"

namespace Tempest {

uint32_t Texture2d::w() const { return impl ? impl->w : 0; }

uint32_t Texture2d::h() const { return impl ? impl->h : 0; }

TextureFormat Texture2d::format() const { return impl ? impl->format : TextureFormat::Undefined; }

uint32_t Texture2d::mipCount() const { return impl ? impl->mips : 0; }

}
