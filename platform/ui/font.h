#pragma once

#include "platform/ui/geometry.h"
#include "platform/ui/sprite.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Tempest {

class TextureAtlas;
namespace Detail {
class FontFamily;
}

// A font over FreeType: up to four faces in the roles regular, bold, italic and bold italic, a
// pixel size and a style. The faces are loaded once and shared by every copy, so copies at other
// sizes are cheap. Layout sums the glyph advances: no shaping, no kerning.
//
// Texts are UTF-8; invalid sequences draw U+FFFD. A size of 0 or less measures and draws nothing;
// sizes above 1000 pixels are measured and drawn at 1000.
class Font {
  public:
    // One glyph at the font's size: the offset of its bitmap from the pen position on the
    // baseline (top is negative above the baseline), its size, the advance to the next glyph,
    // and its picture in an atlas (empty for blanks or when no atlas was given).
    struct Letter {
        int    left    = 0;
        int    top     = 0;
        int    width   = 0;
        int    height  = 0;
        int    advance = 0;
        Sprite view;
    };

    Font() = default;
    // One face for every role. Throws std::runtime_error naming the file when it is missing or corrupt.
    explicit Font(const std::string& path);
    Font(const std::string& regular, const std::string& bold, const std::string& italic, const std::string& boldItalic);

    bool  isEmpty() const { return family == nullptr; }
    void  setPixelSize(float size) { px = size; }
    float pixelSize() const { return px; }
    void  setBold(bool b) { bold = b; }
    bool  isBold() const { return bold; }
    void  setItalic(bool i) { italic = i; }
    bool  isItalic() const { return italic; }

    // Line height, and the distance from a line's top to its baseline.
    int lineHeight() const;
    int ascent() const;

    // Width: the sum of the advances; height: the line height.
    Size textSize(std::string_view text) const;
    // The text broken into lines at blanks (and at line feeds) so that each line fits `width`
    // where it can; a word wider than `width` stands alone on its line.
    std::vector<std::string_view> wrap(int width, std::string_view text) const;
    // Height of the wrapped text: its line count times the line height.
    int wrappedHeight(int width, std::string_view text) const;

    Letter letterGeometry(char32_t code) const;
    // With the glyph's picture, placed in the atlas on first use.
    Letter letter(char32_t code, TextureAtlas& atlas) const;

    friend bool operator==(const Font& a, const Font& b) {
      return a.family == b.family && a.px == b.px && a.bold == b.bold && a.italic == b.italic;
    }

  private:
    int faceIndex() const { return (bold ? 1 : 0) + (italic ? 2 : 0); }

    std::shared_ptr<Detail::FontFamily> family;
    float                               px     = 18.f;
    bool                                bold   = false;
    bool                                italic = false;
};

}
