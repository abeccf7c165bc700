#pragma once

#include "app/foundation/texturechannel.h"
#include "jobs/exportprovider.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {
class ODevice;
class Pixmap;
}
class TarGzWriter;

// A Unity asset identifier: two 64-bit words; zero means "no texture".
struct UnityGuid {
    uint64_t first  = 0;
    uint64_t second = 0;

    bool        isZero() const { return first == 0 && second == 0; }
    friend bool operator==(const UnityGuid&, const UnityGuid&) = default;
};

// The 32 lowercase hexadecimal digits of a GUID: the 16 bytes of its two words, the first word
// first, each word in little-endian byte order.
std::string guidToHex(const UnityGuid& guid);

// Exports Unity packages instead of image files: one ".unitypackage" (a gzip-compressed tar)
// per texture set and UV tile, holding the set's textures and a material of Unity's standard
// shader that uses them. Shares construction, run() and exportAll() with ExportProvider.
class ExportUnity : public ExportProvider {
  public:
    // Each call is one raw 64-bit draw.
    using GuidSource = std::function<uint64_t()>;

    // Property names of the channels in the material; Roughness has none (it is stored in
    // the metallic map's second component).
    static constexpr std::array<std::string_view, TextureChannel::Count> PropertyNames = {
        "_MainTex", "_BumpMap", "_MetallicGlossMap", "", "_OcclusionMap", "_ParallaxMap", "_EmissionMap"};
    // The tag prefix of Unity's serialisation schema.
    static constexpr std::string_view TagPrefix = "tag:unity3d.com,2011:";

    // GUIDs drawn from a 64-bit Mersenne twister seeded from the system's random device.
    ExportUnity(const Proj::ProjectSettings& settings, const ProjectItem& item);
    // GUIDs drawn from `source` (tests inject a seeded or scripted one).
    ExportUnity(const Proj::ProjectSettings& settings, const ProjectItem& item, GuidSource source);
    ~ExportUnity() override;

    // A GUID never issued before in this export and never zero.
    UnityGuid                     newGuid();
    const std::vector<UnityGuid>& issuedGuids() const { return issued; }

    // The importer and asset texts; `packageName` is the material's name. Each throws
    // std::runtime_error "unable to write file" when the device takes fewer bytes than given.
    static void writeTextureMeta(Tempest::ODevice& out, const UnityGuid& guid, uint8_t channel);
    static void writeMaterialMeta(Tempest::ODevice& out, const UnityGuid& guid);
    static void writeMaterialYaml(Tempest::ODevice& out, std::string_view packageName,
                                  const std::array<UnityGuid, TextureChannel::Count>& channelGuids);

    // The name as it may stand after "m_Name: ": plain when YAML reads it back unchanged,
    // else double-quoted with escapes.
    static std::string yamlScalar(std::string_view name);

  protected:
    void exportTile(const std::vector<ChannelSet>& composed, const ChannelSet& set, size_t setIndex,
                    const ChannelTargets& tile, size_t tileIndex) override;

  private:
    // The entries of a texture under a new GUID recorded for `channel`, named after the
    // channel's material property.
    void writeTexture(TarGzWriter& archive, const Tempest::Pixmap& image, uint8_t channel, const char* extension);
    void writeMaterial(TarGzWriter& archive);
    // Entries below the package's folder in the archive: "Assets/<folder>/<file>".
    std::string assetPath(std::string_view file) const;
    // The metallic-smoothness map of a tile (R metallic, G 1 - roughness), read back.
    Tempest::Pixmap metallicGlossMap(const ChannelTargets& tile);

    GuidSource                                   source;
    std::string                                  packageName;
    std::vector<UnityGuid>                       issued;
    std::array<UnityGuid, TextureChannel::Count> channelGuids{};
};
