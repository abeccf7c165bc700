#pragma once

#include "platform/ui/font.h"

#include <string>
#include <string_view>
#include <vector>

// The lines a message box shows its text in: wrapped at blanks and line feeds, except within a
// path, whose blanks belong to its folder and file names. A path that does not fit its line
// keeps the file and the folder it lies in and loses the middle of the folders before; where
// even those do not fit one line, the folder goes on one line and the file on the next, each
// broken between characters rather than cut.
class MessageLines {
  public:
    std::vector<std::string> lines;
    // Something of the text is not shown (the middle of a path, lines beyond maxLines): the
    // whole text belongs in a tooltip.
    bool cut = false;

    // At most maxLines lines (at least one); the last line shown ends in "…" when more were needed.
    static MessageLines layout(const Tempest::Font& font, std::string_view text, int width, size_t maxLines);

    // Where a path starts and ends within one line of text (no line feed), or npos: it starts at
    // a word that begins with "/" or "~/", and its file name runs through the first word after
    // its last "/" that has an extension, or to the end of the line.
    struct Span {
        size_t begin = std::string_view::npos;
        size_t end   = std::string_view::npos;
    };
    static Span findPath(std::string_view line);

    // One line of a path shortened to width: the file and the folder it lies in stay whole and
    // the start of the path keeps what room is left. Empty when even those do not fit.
    static std::string fitPath(const Tempest::Font& font, std::string_view path, int width);
};
