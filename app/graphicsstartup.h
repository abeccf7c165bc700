#pragma once

#include "platform/gfx/abstractgraphicsapi.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// Choosing the graphics interface and the device at start-up.
namespace GraphicsStartup {

// Devices that always render through DirectX 12, compared by their whole exact name.
bool isRedListed(std::string_view deviceName);

// Whether the chosen device must be driven through a new DirectX 12 API object, whatever
// interface was asked for; logs "gpu is in red list - switch to directx12" when it must.
bool switchesToDirectX12(const std::optional<Tempest::AbstractGraphicsApi::Props>& chosen);

// The API object for an interface code: 1 Vulkan; 0 (DirectX 12) does not exist on this
// platform and falls back to Vulkan with a log line; any other code is a fatal error.
std::unique_ptr<Tempest::AbstractGraphicsApi> createApi(int32_t api);

}
