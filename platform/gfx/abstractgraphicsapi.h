#pragma once

#include "platform/gfx/textureformat.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tempest {

namespace Detail {
class VDevice;
}

enum class DeviceType : uint8_t {
  Unknown    = 0,
  Virtual    = 1,
  Cpu        = 2,
  Integrated = 3,
  Discrete   = 4,
};

// A graphics API object: lists the devices it can drive and creates them.
class AbstractGraphicsApi {
  public:
    // What the program may rely on of one device.
    struct Props {
        char       name[256] = {};
        DeviceType type      = DeviceType::Unknown;

        bool tessellationShader = false;
        // Fragment programs may read the primitive number (it needs the geometry-stage feature).
        bool geometryShader = false;
        // Storage writes and atomic operations from fragment programs.
        bool     fragmentStoresAndAtomics = false;
        bool     anisotropy               = false;
        float    maxAnisotropy            = 1.f;
        uint32_t maxTextureSize           = 0;

        struct {
            size_t offsetAlign = 1;
            size_t maxRange    = 0;
        } ubo;
        struct {
            size_t maxRange = 0;
        } push;

        // Format support, answered for the exact format (three-component formats included,
        // even though the layer stores them with four components).
        bool hasSamplerFormat(TextureFormat f) const { return has(samplerFormats, f); }
        bool hasAttachFormat(TextureFormat f) const { return has(attachFormats, f); }
        bool hasStorageFormat(TextureFormat f) const { return has(storageFormats, f); }
        bool hasDepthFormat(TextureFormat f) const { return has(depthFormats, f); }

        uint32_t samplerFormats = 0;
        uint32_t attachFormats  = 0;
        uint32_t storageFormats = 0;
        uint32_t depthFormats   = 0;

        static uint32_t bit(TextureFormat f) { return 1u << uint32_t(f); }

      private:
        static bool has(uint32_t set, TextureFormat f) { return (set & bit(f)) != 0; }
    };

    AbstractGraphicsApi()                                      = default;
    AbstractGraphicsApi(const AbstractGraphicsApi&)            = delete;
    AbstractGraphicsApi& operator=(const AbstractGraphicsApi&) = delete;
    virtual ~AbstractGraphicsApi()                             = default;

    virtual std::vector<Props> devices() const = 0;

    // Logs "device discovered: " with the name of every device in list order and returns
    // the device to use: the first discrete one, else the first one; nothing for an empty list.
    std::optional<Props> chooseDevice() const;
    // The choice rule alone: index into the list, or -1 for an empty list.
    static int pickDevice(const std::vector<Props>& list);

  protected:
    friend class Device;
    // Creates the device of that name (the chosen one when name is null or empty) and logs
    // "device selected: " with its name.
    virtual std::unique_ptr<Detail::VDevice> createDevice(const char* name) = 0;
};

}
