/*
 * Writes each tile of a texture set as one Unity package, a gzipped tar in which every asset has a
 * folder named by its GUID with the entries pathname, asset and asset.meta. exportTile first
 * resets the package name and the per-channel GUIDs, then adds the textures, each of which records
 * its GUID, and adds the material last, because its YAML refers to those GUIDs. Metallic and
 * roughness are merged into one metallic-smoothness map. The base class handles waiting,
 * cancelling and putting the finished file in place.
 */
#include "jobs/exportunity.h"

#include "app/foundation/safefile.h"
#include "app/foundation/texturechannel.h"
#include "jobs/targzwriter.h"
#include "platform/core/iodevice.h"
#include "platform/image/pixmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>

namespace {

// Turns a short write into an exception, so that a package is abandoned rather than completed with
// a gap in it.
void writeBytes(Tempest::ODevice& out, std::string_view bytes) {
  if(out.write(bytes.data(), bytes.size()) != bytes.size())
    throw std::runtime_error("unable to write file");
}

// One write of the line's bytes and one of its line feed.
void writeLine(Tempest::ODevice& out, std::string_view line) {
  writeBytes(out, line);
  writeBytes(out, "\n");
}

// The importer settings are split in two around textureType, the one line that depends on the
// channel. The entries are written as they stand, so their leading spaces are the YAML nesting and
// must be kept.
const char* const TextureImporterBody[] = {
    "TextureImporter:",
    "  fileIDToRecycleName: {}",
    "  externalObjects: {}",
    "  serializedVersion: 5",
    "  mipmaps: ",
    "    mipMapMode: 0",
    "    enableMipMap: 1",
    "    sRGBTexture: 1",
    "    linearTexture: 0",
    "    fadeOut: 0",
    "    borderMipMap: 0",
    "    mipMapsPreserveCoverage: 0",
    "    alphaTestReferenceValue: 0.5",
    "    mipMapFadeDistanceStart: 1",
    "    mipMapFadeDistanceEnd: 3",
    "  bumpmap:",
    "    convertToNormalMap: 0",
    "    externalNormalMap: 0",
    "    heightScale: 0.25",
    "    normalMapFilter: 0",
    "  isReadable: 0",
    "  grayScaleToAlpha: 0",
    "  generateCubemap: 6",
    "  cubemapConvolution: 0",
    "  seamlessCubemap: 0",
    "  textureFormat: 1",
    "  maxTextureSize: 2048",
    "  textureSettings:",
    "    serializedVersion: 2",
    "    filterMode: -1",
    "    aniso: 16",
    "    mipBias: -1",
    "    wrapU: -1",
    "    wrapV: -1",
    "    wrapW: -1",
    "  nPOTScale: 1",
    "  lightmap: 0",
    "  compressionQuality: 50",
    "  spriteMode: 0",
    "  spriteExtrude: 1",
    "  spriteMeshType: 1",
    "  alignment: 0",
    "  spritePivot: {x: 0.5, y: 0.5}",
    "  spritePixelsToUnits: 100",
    "  spriteBorder: {x: 0, y: 0, z: 0, w: 0}",
    "  spriteGenerateFallbackPhysicsShape: 1",
    "  alphaUsage: 1",
    "  alphaIsTransparency: 0",
    "  spriteTessellationDetail: -1",
};

const char* const TextureImporterTail[] = {
    "  textureShape: 1",
    "  singleChannelComponent: 0",
    "  maxTextureSizeSet: 0",
    "  compressionQualitySet: 0",
    "  textureFormatSet: 0",
    "  platformSettings:",
    "  - serializedVersion: 2",
    "    buildTarget: DefaultTexturePlatform",
    "    maxTextureSize: 2048",
    "    resizeAlgorithm: 0",
    "    textureFormat: -1",
    "    textureCompression: 1",
    "    compressionQuality: 50",
    "    crunchedCompression: 0",
    "    allowsAlphaSplitting: 0",
    "    overridden: 0",
    "    androidETC2FallbackOverride: 0",
    "  spriteSheet:",
    "    serializedVersion: 2",
    "    sprites: []",
    "    outline: []",
    "    physicsShape: []",
    "    bones: []",
    "    spriteID: ",
    "    vertices: []",
    "    indices:",
    "    edges: []",
    "    weights: []",
    "  spritePackingTag: ",
    "  userData: ",
    "  assetBundleName: ",
    "  assetBundleVariant: ",
};

// The anchor 2100000 is repeated as mainObjectFileID in writeMaterialMeta; change both together.
// The table stops where the material's name is inserted.
const char* const MaterialHead[] = {
    "--- !u!21 &2100000",
    "Material:",
    "  serializedVersion: 6",
    "  m_ObjectHideFlags: 0",
    "  m_PrefabParentObject: {fileID: 0}",
    "  m_PrefabInternal: {fileID: 0}",
};

// Ends by opening m_TexEnvs, so the texture blocks must be the next thing written.
const char* const MaterialShader[] = {
    "  m_Shader: {fileID: 46, guid: 0000000000000000f000000000000000, type: 0}",
    "  m_ShaderKeywords: ",
    "  m_LightmapFlags: 4",
    "  m_EnableInstancingVariants: 0",
    "  m_DoubleSidedGI: 0",
    "  m_CustomRenderQueue: -1",
    "  stringTagMap: {}",
    "  disabledShaderPasses: []",
    "  m_SavedProperties:",
    "    serializedVersion: 3",
    "    m_TexEnvs:",
};

// m_Floats sits at the indentation of m_TexEnvs and thereby ends the list of textures; nothing may
// be written between the last texture block and this table.
const char* const MaterialTail[] = {
    "    m_Floats:",
    "    - _BumpScale: 1",
    "    - _Cutoff: 0.5",
    "    - _DetailNormalMapScale: 1",
    "    - _DstBlend: 0",
    "    - _GlossMapScale: 1",
    "    - _BumpScale: 1",
    "    - _Cutoff: 0.5",
    "    - _DetailNormalMapScale: 1",
    "    - _DstBlend: 0",
    "    - _Glossiness: 0.5",
    "    - _GlossyReflections: 1",
    "    - _Metallic: 0",
    "    - _Mode: 0",
    "    - _OcclusionStrength: 1",
    "    - _Parallax: 0.02",
    "    - _SmoothnessTextureChannel: 0",
    "    - _SrcBlend: 1",
    "    - _UVSec: 0",
    "    - _ZWrite: 1",
    "    m_Colors:",
    "    - _Color: {r: 1, g: 1, b: 1, a: 1}",
    "    - _EmissionColor: {r: 0, g: 0, b: 0, a: 1}",
};

// N is deduced from the table, so lines can be added to one without keeping a count.
template <size_t N>
void writeLines(Tempest::ODevice& out, const char* const (&lines)[N]) {
  for(const char* line : lines)
    writeLine(out, line);
}

// A null guid still writes the whole block, with fileID 0 for the texture, so the property is
// listed but has no map.
void writeTextureBlock(Tempest::ODevice& out, std::string_view property, const UnityGuid* guid) {
  writeLine(out, "    - " + std::string(property) + ":");
  if(guid != nullptr)
    writeLine(out, "        m_Texture: {fileID: 2800000, guid: " + guidToHex(*guid) + ", type: 3}");
  else
    writeLine(out, "        m_Texture: {fileID: 0}");
  writeLine(out, "        m_Scale: {x: 1, y: 1}");
  writeLine(out, "        m_Offset: {x: 0, y: 0}");
}

ExportUnity::GuidSource randomSource() {
  std::random_device device;
  // A std::function copies what it holds. With the engine behind a shared pointer, copies of the
  // source continue one sequence instead of each repeating the same GUIDs.
  auto               engine = std::make_shared<std::mt19937_64>(device());
  return [engine] { return (*engine)(); };
}

// Unlike isExported this ignores the slot, so a channel that is switched off still feeds the
// merged map when the other one is exported.
bool hasTarget(const RenderTarget& t) { return !t.isEmpty() && t.w() > 0 && t.h() > 0; }

// The metallic-smoothness map as the slot's format holds it: grey (metallic) with alpha
// (smoothness) in PNG, spread to RGBA in TGA, and metallic alone in JPEG, which has no alpha.
Tempest::Pixmap metallicForFormat(const Tempest::Pixmap& rg, uint8_t format) {
  if(format == Proj::ExportSlot::Jpeg)
    return withComponents(rg, 1);
  if(format != Proj::ExportSlot::Tga)
    return rg;
  const uint32_t  size = Tempest::Pixmap::bytesPerComponent(rg.format());
  Tempest::Pixmap out(rg.w(), rg.h(), Tempest::Pixmap::formatOf(4, size));
  const auto*     src    = static_cast<const uint8_t*>(rg.data());
  auto*           dst    = static_cast<uint8_t*>(out.data());
  const size_t    pixels = size_t(rg.w()) * rg.h();
  // The input must have exactly two components, as the step of 2 * size assumes. An 8-bit pixel
  // (200, 30) becomes (200, 200, 200, 30); copying `size` bytes at a time makes the same loop work
  // for 16 bits.
  for(size_t p = 0; p < pixels; ++p) {
    const uint8_t* in = src + p * 2 * size;
    uint8_t*       px = dst + p * 4 * size;
    for(int c = 0; c < 3; ++c)
      std::memcpy(px + c * size, in, size);
    std::memcpy(px + 3 * size, in + size, size);
  }
  return out;
}

// Bytes that YAML may read as syntax, such as ':' and '#' or quotes, are left out and force
// quoting. Bytes from 0x80 up pass, so UTF-8 names stay readable.
bool isPlainYamlByte(unsigned char c) {
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         c == '-' || c == '.' || c == ' ' || c == '(' || c == ')' || c == '+';
}

}

// Writes each word from its lowest byte up, the high digit of each byte first: a word of
// 0x0123456789abcdef becomes "efcdab8967452301". The text is 32 digits long whatever the value.
std::string guidToHex(const UnityGuid& guid) {
  static const char digits[] = "0123456789abcdef";
  std::string       text;
  text.reserve(32);
  for(uint64_t word : {guid.first, guid.second})
    for(int byte = 0; byte < 8; ++byte) {
      const auto b = uint8_t(word >> (8 * byte));
      text.push_back(digits[b >> 4]);
      text.push_back(digits[b & 15]);
    }
  return text;
}

ExportUnity::ExportUnity(const Proj::ProjectSettings& settings, const ProjectItem& item)
  : ExportUnity(settings, item, randomSource()) {}

ExportUnity::ExportUnity(const Proj::ProjectSettings& settings, const ProjectItem& item, GuidSource source)
  : ExportProvider(settings, item), source(std::move(source)) {}

ExportUnity::~ExportUnity() = default;

// Returns a GUID that is neither zero nor issued before by this provider. The issued list is not
// cleared between tiles, so assets of different packages from one export do not share a GUID
// either.
UnityGuid ExportUnity::newGuid() {
  UnityGuid guid;
  // A zero GUID means "no texture" to the material: never issue one.
  do {
    // The loop repeats until a word is nonzero, so a source passed to the constructor must not
    // return zeros for ever.
    guid.first  = source();
    guid.second = source();
  } while(guid.isZero());
  // A repeated GUID is moved on by one until it is unused. Zero is tested again because the
  // increment can wrap `first` to 0 while `second` is 0.
  while(guid.isZero() || std::find(issued.begin(), issued.end(), guid) != issued.end())
    ++guid.first;
  issued.push_back(guid);
  return guid;
}

// The GUID must be the one that names the asset's folder and that the material refers to;
// writeTexture passes the same value to all three.
void ExportUnity::writeTextureMeta(Tempest::ODevice& out, const UnityGuid& guid, uint8_t channel) {
  writeLine(out, "fileFormatVersion: 2");
  writeLine(out, "guid: " + guidToHex(guid));
  writeLines(out, TextureImporterBody);
  // Only the normal map gets type 1, which separates it from the colour and grey maps.
  writeLine(out, channel == TextureChannel::Normal ? "  textureType: 1" : "  textureType: 0");
  writeLines(out, TextureImporterTail);
}

void ExportUnity::writeMaterialMeta(Tempest::ODevice& out, const UnityGuid& guid) {
  writeLine(out, "fileFormatVersion: 2");
  writeLine(out, "guid: " + guidToHex(guid));
  writeLine(out, "NativeFormatImporter:");
  writeLine(out, "    externalObjects: {}");
  writeLine(out, "    mainObjectFileID: 2100000");
  writeLine(out, "    userData:");
  writeLine(out, "    assetBundleName:");
  writeLine(out, "    assetBundleVariant:");
}

// The pieces form one YAML document and only fit in this order: head, name, shader, texture
// blocks, then floats and colours.
void ExportUnity::writeMaterialYaml(Tempest::ODevice& out, std::string_view name,
                                    const std::array<UnityGuid, TextureChannel::Count>& guids) {
  writeLine(out, "%YAML 1.1");
  writeLine(out, "%TAG !u! " + std::string(TagPrefix));
  writeLines(out, MaterialHead);
  writeLine(out, "  m_Name: " + yamlScalar(name));
  writeLines(out, MaterialShader);
  // Roughness has no block of its own, since it travels in the alpha of the metallic map. A
  // channel that was not exported still has a zero GUID and becomes an empty block.
  for(uint8_t k : {TextureChannel::Albedo, TextureChannel::Normal, TextureChannel::Metallic, TextureChannel::Ambient,
                   TextureChannel::Displacement, TextureChannel::Emission})
    writeTextureBlock(out, PropertyNames[k], guids[k].isZero() ? nullptr : &guids[k]);
  // The export makes no detail maps, so these are listed without a texture.
  for(const char* detail : {"_DetailAlbedoMap", "_DetailMask", "_DetailNormalMap"})
    writeTextureBlock(out, detail, nullptr);
  writeLines(out, MaterialTail);
}

// Returns the name bare when YAML reads it back unchanged, otherwise in double quotes with
// escapes. "Rock_01" stays as it is, "a:b" is quoted, and an empty name becomes a pair of quotes.
std::string ExportUnity::yamlScalar(std::string_view name) {
  // The empty test must come first, as front() and back() need a character. Outer spaces would be
  // trimmed from a bare scalar, and a leading '-' or '.' can start YAML syntax.
  bool plain = !name.empty() && name.front() != ' ' && name.back() != ' ' && name.front() != '-' && name.front() != '.';
  for(char c : name)
    plain = plain && isPlainYamlByte(static_cast<unsigned char>(c));
  if(plain)
    return std::string(name);
  std::string quoted = "\"";
  for(char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if(c == '"' || c == '\\') {
      quoted.push_back('\\');
      quoted.push_back(ch);
    } else if(c == '\n') {
      quoted += "\\n";
    } else if(c == '\t') {
      quoted += "\\t";
    } else if(c < 0x20 || c == 0x7F) {
      // The longest result is a backslash, 'x' and two digits, five bytes with the terminator, so
      // the buffer suffices.
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02x", c);
      quoted += code;
    } else {
      quoted.push_back(ch);
    }
  }
  quoted.push_back('"');
  return quoted;
}

// Uses packageName, so it is valid only after exportTile has set it. The name is cleaned first
// because a separator in it would add folder levels.
std::string ExportUnity::assetPath(std::string_view file) const {
  std::string folder = sanitizeFileStem(packageName);
  // "." or ".." as a folder would leave the package's folder in the project.
  if(folder.empty() || folder == "." || folder == "..")
    folder.insert(0, "_");
  return "Assets/" + folder + "/" + std::string(file);
}

void ExportUnity::writeTexture(TarGzWriter& archive, const Tempest::Pixmap& image, uint8_t channel,
                               const char* extension) {
  const UnityGuid guid  = newGuid();
  // Recorded for writeMaterial, which finds the textures of this package only through this array.
  channelGuids[channel] = guid;
  const std::string hex = guidToHex(guid);

  // Both files are built in memory first, because a tar entry states its size ahead of its data.
  std::vector<uint8_t> asset;
  {
    Tempest::MemWriter mem(asset);
    image.save(mem, extension);
  }
  std::vector<uint8_t> meta;
  {
    Tempest::MemWriter mem(meta);
    writeTextureMeta(mem, guid, channel);
  }
  archive.addFolder(hex + "/");
  // The texture is named after its material property, not after the export; the folder from
  // assetPath keeps the textures of different packages apart.
  archive.addEntry(hex + "/pathname", assetPath(std::string(PropertyNames[channel]) + "." + extension));
  archive.addEntry(hex + "/asset", asset);
  archive.addEntry(hex + "/asset.meta", meta);
}

// Must follow every writeTexture of the package: a GUID recorded later would be missing from the
// YAML. The material's own GUID is not stored, as nothing else in the package refers to it.
void ExportUnity::writeMaterial(TarGzWriter& archive) {
  const UnityGuid   guid = newGuid();
  const std::string hex  = guidToHex(guid);

  std::vector<uint8_t> asset;
  {
    Tempest::MemWriter mem(asset);
    // The YAML gets the name as it is and yamlScalar quotes it where needed, while the path below
    // uses the cleaned form.
    writeMaterialYaml(mem, packageName, channelGuids);
  }
  std::vector<uint8_t> meta;
  {
    Tempest::MemWriter mem(meta);
    writeMaterialMeta(mem, guid);
  }
  archive.addFolder(hex + "/");
  archive.addEntry(hex + "/pathname", assetPath(sanitizeFileName(packageName, "mat")));
  archive.addEntry(hex + "/asset", asset);
  archive.addEntry(hex + "/asset.meta", meta);
}

// Draws metallic into the first component and smoothness into the second of a new target and reads
// it back.
Tempest::Pixmap ExportUnity::metallicGlossMap(const ChannelTargets& tile) {
  const GpuContext& ctx = gpu.context();
  // A set may hold only one of the two: the other stands in as metallic 0 or roughness 1.
  const RenderTarget&       m         = tile[TextureChannel::Metallic];
  const RenderTarget&       r         = tile[TextureChannel::Roughness];
  const Tempest::Texture2d& metallic  = hasTarget(m) ? m.texture() : ctx.fallbackBlack;
  const Tempest::Texture2d& roughness = hasTarget(r) ? r.texture() : ctx.fallbackWhite;
  const PixelFormat         fm        = PixelFormat::fromTexture(metallic);
  const PixelFormat         fr        = PixelFormat::fromTexture(roughness);

  RenderTarget smoothness(ctx.device, ctx.attachmentFormats, fr);
  gpu.sub(smoothness, GpuExec::Vec4{1.f, 1.f, 1.f, 1.f}, roughness);

  // Starts from both formats together so that the finer input sets the depth, then limits it to
  // what an image file takes: at most 16 bits, unsigned, two components.
  PixelFormat format = PixelFormat::max(fm, fr);
  format.bits        = std::min<uint8_t>(format.bits, 16);
  format.components  = 2;
  format.isFloat     = false;
  RenderTarget map(ctx.device, ctx.attachmentFormats, format);
  gpu.mergeRgba(map, metallic, smoothness.texture(), ctx.fallbackBlack, ctx.fallbackBlack);
  // The device may read back more than two components; metallicForFormat relies on exactly two.
  return withComponents(ctx.device.readPixels(map.texture()), 2);
}

void ExportUnity::exportTile(const std::vector<ChannelSet>&, const ChannelSet&, size_t setIndex,
                             const ChannelTargets& tile, size_t tileIndex) {
  if(!shouldContinue())
    return;
  // Cleared for every tile, otherwise the material could refer to a texture that lies in the
  // previous tile's package.
  channelGuids          = {};
  packageName           = packageFileStem(exportName(), targetOf(setIndex), tileIndex);
  const GpuContext& ctx = gpu.context();

  // The whole archive is produced inside this one write, so an exception from any step ends the
  // package before it counts as written. A cancel is not looked at inside; a package that was
  // begun is finished.
  writeExportFile(sanitizeFileName(packageName, "unitypackage"), [&](Tempest::ODevice& out) {
    TarGzWriter archive(out);
    // One enabled channel is enough, since metallicGlossMap fills in for the other. The file
    // follows the metallic slot's format even when only roughness is enabled.
    if(isExported(tile, TextureChannel::Metallic) || isExported(tile, TextureChannel::Roughness)) {
      const Proj::ExportSlot* slot      = settings().slot(TextureChannel::Metallic);
      const uint8_t           format    = slot != nullptr ? slot->format : uint8_t(Proj::ExportSlot::Png);
      const char*             extension = slot != nullptr ? slot->formatName() : Proj::ExportSlot{}.formatName();
      writeTexture(archive, metallicForFormat(metallicGlossMap(tile), format), TextureChannel::Metallic, extension);
    }
    // Metallic and roughness are absent because the merged map above already holds them.
    for(uint8_t k : {TextureChannel::Albedo, TextureChannel::Normal, TextureChannel::Ambient,
                     TextureChannel::Displacement, TextureChannel::Emission}) {
      if(!isExported(tile, k))
        continue;
      // isExported has just confirmed that the slot exists.
      const Proj::ExportSlot&   slot   = *settings().slot(k);
      const Tempest::Texture2d& source = tile[k].texture();
      const auto                bits   = uint8_t(slot.bitsPerChannel());
      PixelFormat               format;
      RenderTarget              converted;
      const Tempest::Texture2d* exported = &source;
      // Normals need a pass in any case to flip green, so the depth is reduced in that same pass
      // and forFile is not used.
      if(k == TextureChannel::Normal) {
        // Unity's normal maps have green pointing the other way.
        format         = PixelFormat::fromTexture(source);
        format.bits    = std::min(bits, format.bits);
        format.isFloat = false;
        converted      = RenderTarget(ctx.device, ctx.attachmentFormats, format);
        gpu.flipNormals(converted, source);
        // Alpha is set in a second target because a pass cannot read the texture it draws into.
        // Unlike forFile, this path keeps four components, with alpha 1.
        if(format.components > 3) {
          RenderTarget opaque(ctx.device, ctx.attachmentFormats, format);
          gpu.setAlpha(opaque, converted.texture());
          converted = std::move(opaque);
        }
        // Taken only after the possible move above, so it points at the texture that `converted`
        // finally holds.
        exported = &converted.texture();
      } else {
        exported = &forFile(source, bits, converted, format);
      }
      // `exported` may point into `converted`, which ends with this iteration, so the pixels are
      // read here.
      const Tempest::Pixmap image = withComponents(ctx.device.readPixels(*exported), format.components);
      writeTexture(archive, image, k, slot.formatName());
    }
    // Comes after the last texture, when channelGuids is complete.
    writeMaterial(archive);
    // The archive has to be finished before the lambda returns, as the file is put in place right
    // after it.
    archive.close();
  });
}
