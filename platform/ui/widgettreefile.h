#pragma once

#include "platform/core/replacedtextfile.h"

#include <filesystem>
#include <string>

namespace Tempest {

class Window;

// The rectangles of a window's widgets in a text file, so that a script driving the program from
// outside finds a widget by what it is instead of by pixel positions that move with the layout.
// One line per widget that has a name or a text (a button's, a label's) and shows at least one
// pixel, in the order they are painted (the topmost last):
//   name <TAB> x y w h <TAB> vx vy vw vh <TAB> text
// in window pixels: the widget's rectangle, then the part of it its ancestors leave visible.
// Tabs and line feeds in a name or text become blanks.
class WidgetTreeFile {
  public:
    explicit WidgetTreeFile(std::filesystem::path path);

    // Rewrites the file when the window's lines differ from those written last. The lines go to
    // a file beside it that is then renamed over it, so that a reader never sees half a tree.
    // A file that cannot be written is tried again at the next update.
    void update(const Window& window);

    static std::string describe(const Window& window);

  private:
    ReplacedTextFile file;
};

}
