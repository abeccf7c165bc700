#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Tempest {

class Font;

// Editable UTF-8 text with a caret and a selection. Positions are byte offsets that always lie on
// code point boundaries: the caret moves, and erasing removes, whole code points. Text handed in
// is made valid first (invalid sequences become U+FFFD).
class TextModel {
  public:
    TextModel() = default;
    explicit TextModel(std::string_view utf8) { setText(utf8); }

    // Replaces the whole text; caret at the end, no selection.
    void               setText(std::string_view utf8);
    const std::string& text() const { return str; }
    bool               isEmpty() const { return str.empty(); }
    size_t             size() const { return str.size(); }

    size_t cursor() const { return caret; }
    // The selection runs between the anchor and the caret.
    size_t           anchor() const { return selAnchor; }
    size_t           selectionBegin() const { return caret < selAnchor ? caret : selAnchor; }
    size_t           selectionEnd() const { return caret < selAnchor ? selAnchor : caret; }
    bool             hasSelection() const { return caret != selAnchor; }
    std::string_view selectedText() const;

    // Moves the caret to pos (moved back onto a code point boundary, clamped to the text); with
    // keepAnchor the selection grows from the anchor, otherwise it is dropped.
    void setCursor(size_t pos, bool keepAnchor = false);
    void selectAll();
    // One code point left or right.
    void   moveLeft(bool keepAnchor = false);
    void   moveRight(bool keepAnchor = false);
    size_t previous(size_t pos) const;
    size_t next(size_t pos) const;

    // Replaces the selection (if any) with utf8 and puts the caret after it.
    void insert(std::string_view utf8);
    // Removes the selection, or else the code point before (backspace) or after (delete) the caret.
    // Answers false when there was nothing to remove.
    bool eraseBackward();
    bool eraseForward();
    bool eraseSelection();

    // The byte position nearest to the pixel offset x from the start of the text, in font.
    size_t positionAt(const Font& font, int x) const;
    // The pixel offset of a position from the start of the text.
    int offsetOf(const Font& font, size_t pos) const;

  private:
    std::string str;
    size_t      caret     = 0;
    size_t      selAnchor = 0;
};

// Valid UTF-8: every invalid sequence of text replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view text);

}
