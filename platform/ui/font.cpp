/*
 * Measures text and renders glyphs with FreeType, keeping the results in caches. A Font picks one
 * of four faces by its bold and italic flags and turns its pixel size into an integer key. The
 * face answers from its tables of line and glyph metrics, or loads the glyph and remembers the
 * numbers. Pictures take a second path: they are looked up in the caller's atlas and rendered into
 * it when absent. Copies of a Font share the faces, so each face guards its FreeType state and
 * tables with a mutex.
 */
#include "platform/ui/font.h"

#include "platform/ui/textureatlas.h"
#include "platform/ui/utf8.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace Tempest {
namespace Detail {

namespace {

struct LibraryDeleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};
using LibraryPtr = std::unique_ptr<std::remove_pointer_t<FT_Library>, LibraryDeleter>;

struct FaceDeleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
using FacePtr = std::unique_ptr<std::remove_pointer_t<FT_Face>, FaceDeleter>;

// Pixel sizes beyond this are drawn at it: larger glyphs would not fit an atlas page anyway.
constexpr float MaxPixelSize = 1000.f;

// Sizes are counted in 1/64 pixel, the unit FT_Set_Char_Size takes, so sizes that round to the
// same step share cache entries. 18 px gives 1152, and everything above 1000 px gives 64000.
uint32_t sizeKey(float px) { return uint32_t(std::lround(double(std::min(px, MaxPixelSize)) * 64.0)); }

// Rounds 26.6 fixed point to the nearest whole pixel: 100 (about 1.56 px) gives 132 >> 6 = 2.
int round26_6(FT_Pos v) { return int((v + 32) >> 6); }

}

// One face file with its caches of line metrics per size and glyph metrics per size and code
// point. FreeType faces are not thread-safe, so every use takes the face's lock.
class FontFace {
  public:
    FontFace(FT_Library lib, const std::string& path) : file(path) {
      FT_Face f = nullptr;
      if(FT_New_Face(lib, path.c_str(), 0, &f) != 0 || f == nullptr)
        throw std::runtime_error("unable to read font \"" + path + "\"");
      // The member owns the face from here on, so the throw below still releases it.
      face.reset(f);
      if(FT_Select_Charmap(f, FT_ENCODING_UNICODE) != 0)
        throw std::runtime_error("font \"" + path + "\" has no Unicode character map");
    }

    struct LineMetrics {
        int height = 0;
        int ascent = 0;
    };

    LineMetrics lineMetrics(uint32_t size) {
      std::lock_guard<std::mutex> guard(lock);
      auto                        it = lines.find(size);
      if(it != lines.end())
        return it->second;
      LineMetrics lm;
      // When the size cannot be selected the zero metrics stay, and they are cached like any other
      // result.
      if(selectSize(size)) {
        const auto& m = face->size->metrics;
        lm            = LineMetrics{round26_6(m.height), round26_6(m.ascender)};
      }
      if(lines.size() > 1024)
        lines.clear();
      lines.emplace(size, lm);
      return lm;
    }

    Font::Letter geometry(uint32_t size, char32_t code) {
      std::lock_guard<std::mutex> guard(lock);
      return lockedGeometry(size, code);
    }

    // The sum of the advances, under one lock.
    int textWidth(uint32_t size, std::string_view text) {
      // std::mutex cannot be locked twice by one thread, so the loop calls lockedGeometry() and
      // not geometry().
      std::lock_guard<std::mutex> guard(lock);
      int                         w = 0;
      // The loop has no step of its own: it relies on decodeUtf8 to move pos forward.
      for(size_t pos = 0; pos < text.size();)
        w += lockedGeometry(size, decodeUtf8(text, pos)).advance;
      return w;
    }

    Sprite sprite(TextureAtlas& atlas, uint32_t size, char32_t code);

  private:
    static constexpr size_t MaxLetters = 1 << 16;

    // The caller must hold the lock. A glyph that fails to render is cached too, with zero size
    // and zero advance.
    Font::Letter lockedGeometry(uint32_t size, char32_t code) {
      // The size fills the upper 32 bits and the code point the lower 32, so no two pairs share a
      // key.
      const uint64_t key = (uint64_t(size) << 32) | code;
      auto           it  = letters.find(key);
      if(it != letters.end())
        return it->second;
      Font::Letter l;
      // Control characters have no glyph: they must not show as replacement boxes.
      const bool control = code < 0x20 || (code >= 0x7F && code < 0xA0);
      if(!control && render(size, code)) {
        const FT_GlyphSlot g = face->glyph;
        l.left               = g->bitmap_left;
        // FreeType counts bitmap_top upwards from the baseline while y grows downwards here, hence
        // the sign change.
        l.top                = -g->bitmap_top;
        l.width              = int(g->bitmap.width);
        l.height             = int(g->bitmap.rows);
        // The exact advance (16.16), rounded once: advance.x is already rounded to 1/64.
        l.advance = int((g->linearHoriAdvance + 0x8000) >> 16);
      }
      // Bounded: sizes and code points seen once are forgotten when the table grows large.
      if(letters.size() >= MaxLetters)
        letters.clear();
      letters.emplace(key, l);
      return l;
    }

    bool selectSize(uint32_t size) {
      if(size == currentSize)
        return true;
      // Cleared before the attempt, so that after a failure the old size is not taken for the one
      // the face has.
      currentSize = 0;
      // At 72 dpi a point equals a pixel, so the key can be passed on as it is.
      if(size == 0 || FT_Set_Char_Size(face.get(), 0, FT_F26Dot6(size), 72, 72) != 0)
        return false;
      currentSize = size;
      return true;
    }

    // Code points the face lacks fall back to the replacement character. If that is absent as
    // well, index 0 remains, which is the font's own missing-glyph picture.
    FT_UInt glyphIndex(char32_t code) {
      FT_UInt idx = FT_Get_Char_Index(face.get(), code);
      if(idx == 0)
        idx = FT_Get_Char_Index(face.get(), ReplacementCharacter);
      return idx;
    }

    // Leaves its result in the face's single glyph slot, which the next load overwrites, so
    // callers keep the lock until they have read it.
    bool render(uint32_t size, char32_t code) {
      return selectSize(size) && FT_Load_Glyph(face.get(), glyphIndex(code), FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
    }

    std::string file;
    // Expires with the face, so that atlases never mistake a later face at this address for it.
    const std::shared_ptr<const void>          token = std::make_shared<const char>(0);
    FacePtr                                    face;
    std::mutex                                 lock;
    uint32_t                                   currentSize = 0;
    std::unordered_map<uint32_t, LineMetrics>  lines;
    std::unordered_map<uint64_t, Font::Letter> letters;
};

// The metrics cache holds numbers only, so a glyph not yet in the atlas is rendered again here
// even if its geometry is known.
Sprite FontFace::sprite(TextureAtlas& atlas, uint32_t size, char32_t code) {
  const TextureAtlas::GlyphKey key{this, size, code};
  if(const Sprite* s = atlas.findGlyph(key, token))
    return *s;
  // Held through addGlyph, because the bitmap passed to it lies in memory owned by the face.
  std::lock_guard<std::mutex> guard(lock);
  if(!render(size, code))
    return Sprite();
  const FT_Bitmap& b = face->glyph->bitmap;
  // Only 8-bit grey bitmaps are passed to the atlas. Other pixel modes give an empty sprite.
  if(b.pixel_mode != FT_PIXEL_MODE_GRAY)
    return Sprite();
  return atlas.addGlyph(key, token, b.buffer, b.width, b.rows, b.pitch);
}

// The faces of a font in their four roles; a file named in several roles is loaded once.
class FontFamily {
  public:
    explicit FontFamily(const std::string (&paths)[4]) {
      FT_Library l = nullptr;
      if(FT_Init_FreeType(&l) != 0)
        throw std::runtime_error("unable to initialise FreeType");
      lib.reset(l);
      for(int i = 0; i < 4; ++i) {
        // Looks for the same path among the earlier roles. For {a, b, a, b} two faces are loaded,
        // and roles 2 and 3 point to them.
        for(int k = 0; k < i; ++k)
          if(paths[k] == paths[i])
            roles[i] = roles[k];
        if(roles[i] == nullptr) {
          owned.push_back(std::make_unique<FontFace>(lib.get(), paths[i]));
          roles[i] = owned.back().get();
        }
      }
    }

    FontFace& face(int role) { return *roles[role]; }

  private:
    // Declared before the faces so that it is destroyed after them: FT_Done_FreeType must not run
    // while FT_Done_Face calls are still due.
    LibraryPtr                             lib;
    std::vector<std::unique_ptr<FontFace>> owned;
    FontFace*                              roles[4] = {};
};

}

Font::Font(const std::string& path) {
  const std::string paths[4] = {path, path, path, path};
  family                     = std::make_shared<Detail::FontFamily>(paths);
}

Font::Font(const std::string& regular, const std::string& bold, const std::string& italic,
           const std::string& boldItalic) {
  // The order must match faceIndex(): bold adds 1 and italic adds 2.
  const std::string paths[4] = {regular, bold, italic, boldItalic};
  family                     = std::make_shared<Detail::FontFamily>(paths);
}

int Font::lineHeight() const {
  if(family == nullptr || px <= 0.f)
    return 0;
  return family->face(faceIndex()).lineMetrics(Detail::sizeKey(px)).height;
}

int Font::ascent() const {
  if(family == nullptr || px <= 0.f)
    return 0;
  return family->face(faceIndex()).lineMetrics(Detail::sizeKey(px)).ascent;
}

Font::Letter Font::letterGeometry(char32_t code) const {
  if(family == nullptr || px <= 0.f)
    return Letter();
  return family->face(faceIndex()).geometry(Detail::sizeKey(px), code);
}

Font::Letter Font::letter(char32_t code, TextureAtlas& atlas) const {
  // Without a family or a positive size the letter comes back with zero width, so the lines below
  // never reach a null family. Blanks skip the atlas the same way.
  Letter l = letterGeometry(code);
  if(l.width > 0 && l.height > 0)
    l.view = family->face(faceIndex()).sprite(atlas, Detail::sizeKey(px), code);
  return l;
}

Size Font::textSize(std::string_view text) const {
  if(family == nullptr || px <= 0.f)
    return Size{0, 0};
  auto&          face = family->face(faceIndex());
  const uint32_t size = Detail::sizeKey(px);
  return Size{face.textWidth(size, text), face.lineMetrics(size).height};
}

// Fills lines greedily, one paragraph at a time. The returned views point into the caller's text,
// which must outlive them. With width 50, a blank of 5 and three words of 20, the second word fits
// (45) and the third would make 70, so it starts a new line.
std::vector<std::string_view> Font::wrap(int width, std::string_view text) const {
  std::vector<std::string_view> lines;
  if(family == nullptr || px <= 0.f)
    return lines;
  const int space     = letterGeometry(U' ').advance;
  size_t    paraStart = 0;
  while(paraStart <= text.size()) {
    size_t paraEnd = text.find('\n', paraStart);
    if(paraEnd == std::string_view::npos)
      paraEnd = text.size();
    const std::string_view para = text.substr(paraStart, paraEnd - paraStart);

    // Offsets within the paragraph: lineStart is the first word's start and lineEnd the last
    // accepted word's end, which keeps blanks at either end out of the line.
    size_t lineStart = 0, lineEnd = 0;
    int    lineW = 0;
    bool   empty = true;
    size_t pos   = 0;
    while(pos < para.size()) {
      while(pos < para.size() && para[pos] == ' ')
        ++pos;
      if(pos >= para.size())
        break;
      size_t wordEnd = para.find(' ', pos);
      if(wordEnd == std::string_view::npos)
        wordEnd = para.size();
      const int wordW = textSize(para.substr(pos, wordEnd - pos)).w;
      if(empty) {
        // The first word is taken without a width check, so a word that is too wide still gets a
        // line.
        lineStart = pos;
        lineW     = wordW;
        empty     = false;
      } else if(lineW + space + wordW <= width)
        lineW += space + wordW;
      else {
        lines.push_back(para.substr(lineStart, lineEnd - lineStart));
        lineStart = pos;
        lineW     = wordW;
      }
      lineEnd = wordEnd;
      pos     = wordEnd;
    }
    if(!empty)
      lines.push_back(para.substr(lineStart, lineEnd - lineStart));
    else if(paraEnd < text.size())
      lines.push_back(para.substr(0, 0)); // an empty line between two line feeds
    // Text that ends in a line feed gets no extra line: "a\n" gives one line, "a\n\nb" three.
    if(paraEnd == text.size())
      break;
    paraStart = paraEnd + 1;
  }
  return lines;
}

int Font::wrappedHeight(int width, std::string_view text) const { return int(wrap(width, text).size()) * lineHeight(); }

}
