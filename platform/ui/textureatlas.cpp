/*
 * Packs pictures and glyphs in shelves on RGBA8 pages kept in host memory. Both load and addGlyph
 * have place reserve a bordered rectangle, write their texels into the page and mark it dirty; the
 * next request for the page's texture uploads the whole page. Sprites share ownership of their
 * page, so one dropped from the atlas's lists lives on while a sprite still refers to it.
 */
#include "platform/ui/textureatlas.h"

#include "platform/gfx/device.h"
#include "platform/gfx/texelconversion.h"
#include "platform/ui/atlaspage.h"

#include <cstring>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace Tempest {

namespace Detail {

// Pages start zeroed; addGlyph relies on this for its transparent border, which it never writes.
AtlasPage::AtlasPage(Device* device, uint32_t w, uint32_t h)
  : dev(device), width(w), height(h), pixels(size_t(w) * h * 4, 0) {}

// Gives the answer allocate would, without closing the current shelf. The two must stay in step,
// because addGlyph decides from this whether a new page is needed.
bool AtlasPage::canAllocate(uint32_t w, uint32_t h) const {
  if(w > width || h > height)
    return false;
  if(shelfX + w > width)
    return shelfY + shelfH + h <= height;
  return shelfY + h <= height;
}

std::optional<Rect> AtlasPage::allocate(uint32_t w, uint32_t h) {
  if(w > width || h > height)
    return std::nullopt;
  // Starts a new shelf below the current one. On a page 256 wide with shelfX 250 and shelfH 20, a
  // request 10 wide moves to x 0, 20 texels further down. The rest of the old shelf is not used
  // again.
  if(shelfX + w > width) {
    shelfY += shelfH;
    shelfX = 0;
    shelfH = 0;
  }
  if(shelfY + h > height)
    return std::nullopt;
  const Rect r{int(shelfX), int(shelfY), int(w), int(h)};
  shelfX += w;
  // A taller picture can still raise the open shelf, as nothing has been placed below it yet.
  shelfH = std::max(shelfH, h);
  return r;
}

const Texture2d& AtlasPage::texture() {
  if(dirty || tex.isEmpty()) {
    if(dev == nullptr)
      throw std::logic_error("texture of an atlas page without a device");
    tex   = dev->texture(TextureFormat::RGBA8, width, height, pixels.data(), false);
    dirty = false;
    ++uploads;
  }
  return tex;
}

}

uint32_t Sprite::pageWidth() const { return page ? page->w() : 0; }

uint32_t Sprite::pageHeight() const { return page ? page->h() : 0; }

const Texture2d& Sprite::pageTexture() const {
  // Gives sprites without a page something to return a reference to.
  static const Texture2d none;
  return page ? page->texture() : none;
}

size_t TextureAtlas::KeyHash::operator()(const GlyphKey& k) const {
  size_t h = std::hash<const void*>()(k.face);
  h ^= (size_t(k.size) << 21) ^ size_t(k.code) ^ (h << 7);
  return h;
}

TextureAtlas::TextureAtlas(Device& device, uint32_t pageSize) : dev(&device), pageSize(std::max(pageSize, 16u)) {}

TextureAtlas::TextureAtlas(uint32_t pageSize) : dev(nullptr), pageSize(std::max(pageSize, 16u)) {}

TextureAtlas::~TextureAtlas() = default;

Sprite TextureAtlas::place(PageList& list, uint32_t w, uint32_t h) {
  // One border texel on each side: a 10 x 10 picture reserves 12 x 12, and if that lands at (0, 0)
  // the sprite's area is (1, 1, 10, 10).
  const uint32_t pw = w + 2, ph = h + 2;
  for(auto& p : list)
    if(auto r = p->allocate(pw, ph))
      return Sprite(p, Rect{r->x + 1, r->y + 1, int(w), int(h)});
  // A picture larger than a page gets a page of its own size.
  auto page = std::make_shared<Detail::AtlasPage>(dev, std::max(pageSize, pw), std::max(pageSize, ph));
  list.push_back(page);
  // Needs no check: the page is empty and at least pw x ph.
  auto r = page->allocate(pw, ph);
  return Sprite(page, Rect{r->x + 1, r->y + 1, int(w), int(h)});
}

Pixmap TextureAtlas::toRgba8(const Pixmap& src) {
  Pixmap out(src.w(), src.h(), Pixmap::Format::RGBA);
  if(src.isEmpty())
    return out;
  const uint32_t comps = Pixmap::componentCount(src.format());
  const size_t   count = size_t(src.w()) * src.h();
  const auto     own   = TextureFormat(uint8_t(src.format()) + 1); // the two enumerations list the same formats
  auto*          rgba  = static_cast<uint8_t*>(out.data());
  if(comps >= 3)
    convertTexels(own, src.data(), TextureFormat::RGBA8, rgba, count);
  else {
    // One- and two-component pictures go through grey and alpha pairs, so that the grey can be
    // copied into all three colour channels below.
    std::vector<uint8_t> ga(count * 2);
    convertTexels(own, src.data(), TextureFormat::RG8, ga.data(), count);
    for(size_t i = 0; i < count; ++i) {
      rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = ga[i * 2];
      rgba[i * 4 + 3]                                 = comps == 2 ? ga[i * 2 + 1] : 255;
    }
  }
  return out;
}

Sprite TextureAtlas::load(const Pixmap& src) {
  if(src.isEmpty())
    return Sprite();
  const Pixmap rgba = toRgba8(src);

  Sprite      s    = place(pages, src.w(), src.h());
  auto&       page = *s.page;
  const Rect  r    = s.area;
  const auto* px   = static_cast<const uint8_t*>(rgba.data());
  // The picture and its border: texel (x, y) of the border repeats the nearest edge texel.
  for(int y = -1; y <= r.h; ++y) {
    const int sy = std::clamp(y, 0, r.h - 1);
    for(int x = -1; x <= r.w; ++x) {
      // For a width of 3, x runs from -1 to 3 and sx is 0, 0, 1, 2, 2; corners repeat the corner
      // texel.
      const int sx = std::clamp(x, 0, r.w - 1);
      std::memcpy(page.texels(r.x + x, r.y + y), px + (size_t(sy) * size_t(r.w) + size_t(sx)) * 4, 4);
    }
  }
  page.markDirty();
  return s;
}

Sprite TextureAtlas::load(const std::string& path) {
  try {
    return load(Pixmap(path));
  } catch(const std::system_error& e) {
    throw std::runtime_error("unable to read image \"" + path + "\": " + e.what());
  }
}

const Sprite* TextureAtlas::findGlyph(const GlyphKey& key, const std::shared_ptr<const void>& faceToken) {
  auto it = glyphs.find(key);
  if(it == glyphs.end())
    return nullptr;
  const auto& owner = it->second.face;
  // Neither token ordering before the other means both share one control block. This also works
  // once the old face is gone, and the stored weak_ptr keeps its control block from being reused.
  if(owner.owner_before(faceToken) || faceToken.owner_before(owner)) {
    // Left by a face that lived at the same address before.
    glyphs.erase(it);
    return nullptr;
  }
  return &it->second.sprite;
}

Sprite TextureAtlas::addGlyph(const GlyphKey& key, const std::shared_ptr<const void>& faceToken,
                              const uint8_t* coverage, uint32_t w, uint32_t h, int pitch) {
  if(w == 0 || h == 0)
    return Sprite();
  // The size of the page place would add: with pages of 256, a glyph 300 x 20 needs 302 x 256 x 4
  // = 309248 bytes.
  const size_t need = size_t(std::max(pageSize, w + 2)) * std::max(pageSize, h + 2) * 4;
  if(need > MaxGlyphBytes)
    return Sprite(); // a single glyph beyond the whole budget is not kept
  // Would this glyph need a new page beyond the budget? Then start the glyph pages afresh.
  bool fits = false;
  for(auto& p : glyphPages) {
    if(p->canAllocate(w + 2, h + 2)) {
      fits = true;
      break;
    }
  }
  if(!fits && glyphBytes() + need > MaxGlyphBytes) {
    // The cached glyphs must go along with the pages, since their sprites would keep the old pages
    // alive. Pointers obtained from findGlyph become invalid here.
    glyphs.clear();
    glyphPages.clear();
  }

  Sprite     s    = place(glyphPages, w, h);
  auto&      page = *s.page;
  const Rect r    = s.area;
  for(uint32_t y = 0; y < h; ++y) {
    // The cast keeps the product signed, so a negative pitch steps backwards through memory.
    const uint8_t* row = coverage + ptrdiff_t(y) * pitch;
    for(uint32_t x = 0; x < w; ++x) {
      uint8_t* t = page.texels(r.x + int(x), r.y + int(y));
      t[0] = t[1] = t[2] = 255;
      t[3]               = row[x];
    }
  }
  page.markDirty();
  glyphs.insert_or_assign(key, Glyph{s, faceToken});
  return s;
}

size_t TextureAtlas::glyphBytes() const {
  size_t n = 0;
  for(auto& p : glyphPages)
    n += p->byteSize();
  return n;
}

}
