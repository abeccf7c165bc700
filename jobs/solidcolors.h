#pragma once

#include "gpu/attachmentformats.h"
#include "gpu/rendertarget.h"
#include "platform/gfx/device.h"

#include <array>

// A process-wide table of 1x1 targets, each filled with one colour that programs often use as
// a constant texture, so that such constants need no target of their own. It lives from the
// workspace's construction to its destruction; while it exists its entries never change and
// any thread may borrow them (read only).

// UI thread, before the workers exist: builds the table, each target in the format the
// device renders that colour's precision in, and makes it visible.
void createSolidColors(Tempest::Device& device, const AttachmentFormats& formats);
// UI thread, after the workers are gone: hides the table and hands its targets back.
void destroySolidColors();

// The target filled with exactly that colour; null when the table does not hold it (a NaN
// component never matches) or does not exist.
const RenderTarget* solidColorTexture(const std::array<float, 4>& color);
// The target filled with (0, 0, 0, 0); null while the table does not exist.
const RenderTarget* solidColorTransparent();
