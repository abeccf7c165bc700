#pragma once

#include "platform/image/pixmap.h"
#include "platform/ui/sprite.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tempest {

class Device;

// Packs small pictures (interface sprites, icon sizes, glyphs) into RGBA8 pages. Every sprite is
// surrounded by a one-texel border (its edge texels repeated; transparent for glyphs), so linear
// filtering at a sprite's edge never reads its neighbour.
//
// Glyphs live in pages of their own, at most MaxGlyphBytes of them: when a new glyph does not fit,
// the glyph pages are dropped and refilled from scratch (sprites handed out before keep their old
// page alive). Used on the UI thread only.
class TextureAtlas {
  public:
    // A page costs its texels twice (host copy and texture): the interface's sprites and the
    // glyphs of a page or two of text each fit in one of this size, and more pages come as needed.
    static constexpr uint32_t DefaultPageSize = 256;
    static constexpr size_t   MaxGlyphBytes   = size_t(16) << 20;

    explicit TextureAtlas(Device& device, uint32_t pageSize = DefaultPageSize);
    // Without a device: sprites and glyphs are placed and measured, but a page texture asked
    // for throws std::logic_error. For painting that is only recorded, as in widget tests.
    explicit TextureAtlas(uint32_t pageSize = DefaultPageSize);
    ~TextureAtlas();
    TextureAtlas(const TextureAtlas&)            = delete;
    TextureAtlas& operator=(const TextureAtlas&) = delete;

    bool hasDevice() const { return dev != nullptr; }

    // A copy of the picture, converted to 8-bit RGBA. An empty picture gives an empty sprite.
    Sprite load(const Pixmap& p);
    // The picture of a file; throws std::runtime_error naming the file when it cannot be read.
    Sprite load(const std::string& path);

    // The picture as 8-bit RGBA; grey pictures stay grey, a missing alpha is opaque.
    static Pixmap toRgba8(const Pixmap& p);

    // Glyph cache. `face` is the font face's address and `size` its pixel size in 1/64 pixels.
    // Since an address can be reused by a later face, each glyph also remembers its face's
    // lifetime token: a glyph whose face is gone is never handed out.
    struct GlyphKey {
        const void* face                                         = nullptr;
        uint32_t    size                                         = 0;
        char32_t    code                                         = 0;
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    const Sprite* findGlyph(const GlyphKey& key, const std::shared_ptr<const void>& faceToken);
    // Stores a glyph from its 8-bit coverage (w x h, rows of `pitch` bytes) as white with that alpha.
    // A glyph whose page alone would exceed MaxGlyphBytes gets an empty sprite.
    Sprite addGlyph(const GlyphKey& key, const std::shared_ptr<const void>& faceToken, const uint8_t* coverage,
                    uint32_t w, uint32_t h, int pitch);
    size_t glyphBytes() const;
    size_t glyphCount() const { return glyphs.size(); }

    size_t pageCount() const { return pages.size() + glyphPages.size(); }

  private:
    struct KeyHash {
        size_t operator()(const GlyphKey& k) const;
    };
    using PageList = std::vector<std::shared_ptr<Detail::AtlasPage>>;

    // Reserves w x h texels plus the border in one of the pages, adding a page when none has room.
    Sprite place(PageList& list, uint32_t w, uint32_t h);

    Device*  dev;
    uint32_t pageSize;
    PageList pages;
    PageList glyphPages;
    struct Glyph {
        Sprite                    sprite;
        std::weak_ptr<const void> face;
    };
    std::unordered_map<GlyphKey, Glyph, KeyHash> glyphs;
};

}
